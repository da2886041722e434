// Previews drawn from the catalogue entries' own files on the Models and Heads
// tabs: shown once drawn, never blocking the selection, the fallback picture
// when the files cannot be read, and an entry's own preview.bmp first.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QtTest/QTest>

#include "rw/png.h"
#include "models/entrypreview.h"
#include "rw/preview.h"
#include "rwwriter.h"
#include "ui/controls.h"
#include "ui/previews.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Checks previews from an entry's files to the screen. Tests write small model and texture files
// into a sample catalogue, open the main window and choose the entry, then compare the label's
// picture with one drawn directly. The window draws in the background, so a test polls until the
// expected picture is up, or lets the event loop run and checks that nothing has replaced it.
// Label pictures are converted to RGB888 first, because QImage equality also takes in the format.
// Separate tests cover the PNG encoder and the cache that queues the drawing.
QImage Shown(QLabel* box) { return box->pixmap().toImage().convertToFormat(QImage::Format_RGB888); }

// A quad in one colour of texture: what the painter draws is known exactly.
void WriteDrawable(const GameSetup& s, const char* kind, const std::string& id, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b) {
    rwtest::ClumpSpec clump;
    // The material is white so that it does not tint the texture, and its texture name must match
    // the one written into the .txd below.
    clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, id + "_skin", ""})};
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {r, g, b, 255});
    std::ofstream(CatalogueFile(s, kind, id, ".dff"), std::ios::binary | std::ios::trunc) << rwtest::WriteModel({clump});
    std::ofstream(CatalogueFile(s, kind, id, ".txd"), std::ios::binary | std::ios::trunc)
        << rwtest::WriteTextureDictionary({rwtest::EncodeTexture(id + "_skin", rw::kFormat8888, 4, 4, px)});
}

QImage Drawn(const GameSetup& s, const char* kind, const std::string& id) {
    // Draws on the spot, without window or cache, from the files as they are at the time of the
    // call.
    return ui::ToQImage(DrawEntryPreview(clsModel{CatalogueFile(s, kind, id, ".dff").parent_path().string(), "", "", id}));
}

struct Previews : ::testing::Test {
    Previews() { s.StoreGamePath(s.GameFolder()); }
    void Up() {
        w = s.MakeMain();
        // An exception and not an ASSERT, which would only leave this helper and let the test go
        // on with a window that never loaded.
        if (!w->Load()) throw std::runtime_error("start-up ended");
    }
    const std::string& FullName(const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value.sFullName;
        throw std::runtime_error("no entry " + id);
    }
    QImage DataPicture() {
        // Read from disk on each call, so it follows a data/preview.bmp that a test has replaced.
        return QImage(QString::fromStdString((s.install / "data/preview.bmp").string())).convertToFormat(QImage::Format_RGB888);
    }
    // Lets the background drawing run for a while.
    static void Settle(int ms = 300) {
        // qWait handles events while it waits, so a finished drawing can reach the window; a plain
        // sleep would hold it back.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QTest::qWait(20);
    }
    // Declared before the window: members are destroyed in reverse order, so the window goes while
    // the setup it was made from still exists.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(Previews, ModelsTabShowsTheDrawnPictureOfAnEntryWithReadableFiles) {
    WriteDrawable(s, "models", "cop", 200, 30, 40);
    const QImage drawn = Drawn(s, "models", "cop");
    Up();
    auto* pic = Find<QLabel>(w.get(), "picReplaceWith");
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "cop"));
    QTRY_COMPARE_WITH_TIMEOUT(Shown(pic), drawn, 5000);
    // Were the two alike, the wait above would have passed on the fallback without anything being
    // drawn.
    EXPECT_NE(drawn, DataPicture());
    // The box takes its size from the picture: 75 x 150 plus 4 each way is 79 x 154.
    EXPECT_EQ(pic->size(), QSize(75 + 4, 150 + 4));
    // The drawn quad's colour, on the white ground.
    EXPECT_EQ(drawn.pixelColor(37, 75).red() > 150 && drawn.pixelColor(37, 75).green() < 60, true);
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(Qt::white));

    // The sample's own files are no models: the fallback stays.
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "medic"));
    // There is no change to poll for, as the fallback is the expected picture; the wait gives a
    // wrong one time to appear.
    Settle();
    EXPECT_EQ(Shown(pic), DataPicture());
    // Back to the drawn one: kept, shown at once.
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "cop"));
    EXPECT_EQ(Shown(pic), drawn);
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST(PreviewPng, ReadsBackAsThePicture) {
    App();
    // One deflate block and several (a large picture).
    for (auto [w, h] : {std::pair{75, 150}, std::pair{1, 1}, std::pair{260, 190}}) {
        rw::RgbImage img;
        img.width = w;
        img.height = h;
        // Three bytes a pixel: 75 x 150 comes to 33750 bytes, 260 x 190 to 148200, more than the
        // 65535 a stored deflate block can hold.
        img.pixels.resize(static_cast<std::size_t>(w) * h * 3);
        // The cast keeps the low byte, so the pattern wraps and varies: i = 100 gives 700 + 33 =
        // 733, stored as 221.
        for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
        const std::string png = rw::EncodePng(img);
        const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
        ASSERT_FALSE(back.isNull()) << w << "x" << h;
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), ui::ToQImage(img)) << w << "x" << h;
    }
}

TEST(PreviewCache, AnswersAtOnceDrawsTheAskedEntryAheadOfTheRestAndKeepsThePictures) {
    TempFolder temp;
    std::vector<clsModel> entries;
    // Enough entries to make a queue: the last would come at index 11 if nothing moved it forward.
    for (int i = 0; i < 12; ++i) {
        clsModel m;
        m.sId = "ped" + std::to_string(i);
        m.sPath = WithTrailingSep((temp.path() / m.sId).string());
        fs::create_directories(m.sPath);
        rwtest::ClumpSpec clump;
        clump.geometries = {rwtest::PedShape(2000, "skin")};
        std::ofstream(fs::path(m.sPath) / (m.sId + ".dff"), std::ios::binary) << rwtest::WriteModel({clump});
        std::ofstream(fs::path(m.sPath) / (m.sId + ".txd"), std::ios::binary)
            << rwtest::WriteTextureDictionary({rwtest::PedTexture("skin", 128)});
        entries.push_back(m);
    }
    clsModel missing;
    missing.sId = "nobody";
    // Its folder is never created, and it is left out of DrawAll, so only Get can start it.
    missing.sPath = WithTrailingSep((temp.path() / "nobody").string());
    App();
    ui::PreviewCache cache;
    std::vector<QString> order;
    QObject::connect(&cache, &ui::PreviewCache::EntryDrawn, [&](const QString& f) { order.push_back(f); });
    cache.DrawAll(entries);
    // Not drawn yet: the answer comes at once, and the entry goes ahead of the rest.
    EXPECT_FALSE(cache.Get(entries.back()).done);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), entries.size(), 10000);
    // At most the one entry under way when it was asked for comes before it.
    const auto at = std::find(order.begin(), order.end(), ui::Q(PathText(entries.back().sPath))) - order.begin();
    // Index 0 if drawing had not begun, 1 if another entry was under way. An entry missing from
    // order would give 12 and fail too.
    EXPECT_LE(at, 1);
    for (const clsModel& m : entries) {
        const auto d = cache.Get(m);
        EXPECT_TRUE(d.done);
        EXPECT_EQ(d.picture.size(), QSize(75, 150)) << d.reason;
    }
    // Files that cannot be read: done, no picture, the reason kept.
    EXPECT_FALSE(cache.Get(missing).done);
    QTRY_VERIFY_WITH_TIMEOUT(cache.Get(missing).done, 5000);
    EXPECT_TRUE(cache.Get(missing).picture.isNull());
    EXPECT_NE(cache.Get(missing).reason.find("nobody.dff"), std::string::npos) << cache.Get(missing).reason;
    // Forgotten pictures are drawn again when asked.
    cache.Clear();
    EXPECT_FALSE(cache.Get(entries[0]).done);
    QTRY_VERIFY_WITH_TIMEOUT(cache.Get(entries[0]).done, 5000);
}

TEST_F(Previews, AnEntrysOwnPreviewComesBeforeItsDrawnOne) {
    WriteDrawable(s, "models", "swat", 20, 30, 220);
    WriteDrawable(s, "models", "army", 20, 220, 30);
    // Another size than the 75 x 150 of a drawn picture, so the two can't be taken for each other.
    QImage own(40, 90, QImage::Format_RGB888);
    own.fill(QColor(10, 200, 30));
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/army/preview.bmp").string()), "BMP"));
    Up();
    auto* pic = Find<QLabel>(w.get(), "picToReplace");
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), FullName(s.state.colModels, "swat"));
    // Shows first that drawing works in this box, so the check on army does not pass merely
    // because nothing is drawn.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(pic), Drawn(s, "models", "swat"), 5000);

    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), FullName(s.state.colModels, "army"));
    // Time for a drawn army picture to arrive; it must not displace the entry's own.
    Settle();
    EXPECT_EQ(Shown(pic), own);
}

TEST_F(Previews, AnEntrysOwnPreviewNamedBmpIsReadByItsContents) {
    WriteDrawable(s, "models", "army", 20, 220, 30);
    QImage own(40, 90, QImage::Format_RGB888);
    own.fill(QColor(200, 20, 130));
    // A picture saved as PNG under the name the tool looks for.
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/army/preview.bmp").string()), "PNG"));
    Up();
    auto* pic = Find<QLabel>(w.get(), "picToReplace");
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), FullName(s.state.colModels, "army"));
    Settle();
    // Matches only if the loader goes by content; a BMP reader picked from the file name would
    // reject PNG bytes.
    EXPECT_EQ(Shown(pic), own);
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(Previews, AnEntrysFilesAreFoundInAnotherLetterCaseThanTheCatalogueSpells) {
    WriteDrawable(s, "models", "swat", 20, 30, 220);
    WriteDrawable(s, "models", "army", 20, 220, 30);
    // Drawn before the renames, so the expected picture does not itself depend on finding the
    // respelled files.
    const QImage swat = Drawn(s, "models", "swat");
    QImage own(40, 90, QImage::Format_RGB888);
    own.fill(QColor(10, 200, 30));
    const fs::path army = s.install / "data/models/army";
    ASSERT_TRUE(own.save(QString::fromStdString((army / "PREVIEW.BMP").string()), "BMP"));
    // Through a third name: a rename that changes only the case is not one everywhere.
    auto respell = [](const fs::path& from, const fs::path& to) {
        fs::rename(from, to.string() + ".respell");
        fs::rename(to.string() + ".respell", to);
    };
    respell(CatalogueFile(s, "models", "swat", ".dff"), s.install / "data/models/swat/SWAT.DFF");
    respell(CatalogueFile(s, "models", "swat", ".txd"), s.install / "data/models/swat/Swat.Txd");
    Up();
    auto* pic = Find<QLabel>(w.get(), "picToReplace");
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), FullName(s.state.colModels, "swat"));
    QTRY_COMPARE_WITH_TIMEOUT(Shown(pic), swat, 5000);
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), FullName(s.state.colModels, "army"));
    EXPECT_EQ(Shown(pic), own);
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(Previews, TheDataFoldersPictureChangedMeanwhileIsTheOneShown) {
    Up();
    auto* pic = Find<QLabel>(w.get(), "picReplaceWith");
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "medic"));
    EXPECT_EQ(Shown(pic), DataPicture());
    QImage other(60, 120, QImage::Format_RGB888);
    other.fill(QColor(250, 120, 0));
    // Overwritten while the window is open; the check after the next choice fails if the fallback
    // was kept from an earlier read.
    ASSERT_TRUE(other.save(QString::fromStdString((s.install / "data/preview.bmp").string()), "BMP"));
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "cop"));
    EXPECT_EQ(Shown(pic), other);
    EXPECT_EQ(pic->size(), QSize(60 + 4, 120 + 4));
}

TEST_F(Previews, HeadsTabHasPictureBoxesThatShowTheDrawnHeads) {
    WriteDrawable(s, "heads", "mickyh", 240, 200, 20);
    Up();
    auto* to = Find<QLabel>(w.get(), "picHeadToReplace");
    auto* with = Find<QLabel>(w.get(), "picHeadReplaceWith");
    ASSERT_NE(to, nullptr);
    ASSERT_NE(with, nullptr);
    Choose(Find<QComboBox>(w.get(), "cmbHeadReplaceWith"), FullName(s.state.colHeads, "mickyh"));
    QTRY_COMPARE_WITH_TIMEOUT(Shown(with), Drawn(s, "heads", "mickyh"), 5000);
    Settle();
    // The other list's head has no readable files.
    EXPECT_EQ(Shown(to), DataPicture());
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(Previews, DamagedFilesShowTheFallbackWithoutAMessage) {
    WriteDrawable(s, "models", "cop", 200, 30, 40);
    // Cut short in its middle: cannot be read.
    const fs::path dff = CatalogueFile(s, "models", "cop", ".dff");
    // Read in full first: opening the stream below empties the file at once.
    const std::string bytes = ReadBytes(dff);
    // The .txd stays whole, so the half-length .dff alone makes the entry unreadable.
    std::ofstream(dff, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    Up();
    auto* pic = Find<QLabel>(w.get(), "picReplaceWith");
    Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), FullName(s.state.colModels, "cop"));
    Settle();
    EXPECT_EQ(Shown(pic), DataPicture());
    EXPECT_TRUE(s.prompter.prompts.empty());
}

}  // namespace
}  // namespace kerb::uitest
