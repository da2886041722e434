// A downloaded pack installed from the window: chosen with "Install from
// files…" or dropped on the window, its models listed and each drawn, its
// read-me shown; judged by what the game itself would load.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gameview.h"
#include "packwriter.h"
#include "rwwriter.h"
#include "ui/frminstall.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// The texture name is the only thing that differs between two of these models. It is enough to
// make their bytes differ, which tells the tests which one was installed.
std::string Dff(const char* texture) {
    rw::Material m;
    m.texture = texture;
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(m, 0, 0.4f, 0, 1.8f));
    return rwtest::WriteModel({clump});
}
// A 16 x 16 texture in one opaque colour with blue fixed at 40. The tests use 230 and 20 for red
// and green, one way round or the other, which falls clearly on either side of the limits in
// Greenness().
std::string Txd(const char* texture, std::uint8_t red, std::uint8_t green) {
    std::vector<std::uint8_t> px(16 * 16 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = red, px[i + 1] = green, px[i + 2] = 40, px[i + 3] = 255;
    return rwtest::WriteTextureDictionary({rwtest::EncodeTexture(texture, rw::kFormat8888, 16, 16, px)});
}

struct InstallPack : ::testing::Test {
    InstallPack() {
        s.StoreGamePath(s.GameFolder());
        fs::create_directories(s.temp.path() / "dl");
        // Each model shares a folder with its own dictionary, and the texture names differ between
        // the pairs, so a mixed-up pair would show. The read-me carries a terminal escape that the
        // dialog must drop.
        packtest::WriteArchive(Pack(), "zip",
                               {{"red/redguy.dff", Dff("body"), false},
                                {"red/redguy.txd", Txd("body", 230, 20), false},
                                {"green/greenguy.dff", Dff("skin"), false},
                                {"green/greenguy.txd", Txd("skin", 20, 230), false},
                                {"Read Me.txt", "Two peds.\r\nBy nobody.\x1b[31m\r\n", false}});
        // One result only: a pack has to be enough by itself.
        s.chooserResults = {Pack().string()};
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        s.prompter.prompts.clear();
        for (const auto& item : s.state.colModels)
            if (item.value.sId == "cop") cop = item.value.sFullName;
        Choose(Find<QComboBox>(w.get(), "cmbToReplace"), cop);
    }
    fs::path Pack() const { return s.temp.path() / "dl" / "Two Peds.zip"; }
    // The drawn own model's mostly green pixels against its mostly red ones.
    static int Greenness(QWidget* d) {
        const QImage img = Find<QLabel>(d, "picInstallOwn")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
        int score = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Net count over the picture: a pixel of (20, 230, 40) adds one and (230, 20, 40)
                // takes one away. A grey background counts for neither, as equal channels cannot
                // be above 120 and below 80 at once, so the sign tells which model was drawn.
                if (c.green() > 120 && c.red() < 80) ++score;
                if (c.red() > 120 && c.green() < 80) --score;
            }
        return score;
    }
    // Opens a fresh view at each call so that it sees the archives after the install, and checks
    // the cop entry, the one the fixture chose.
    void ExpectGameLoads(const std::string& dff, const std::string& txd) {
        gameview::GameView view(s.game);
        EXPECT_EQ(view.DffBytes("cop"), gameview::SectorPadded(dff));
        EXPECT_EQ(view.TxdBytes("cop"), gameview::SectorPadded(txd));
    }

    // Has to outlive the window made from it, so it is declared first and destroyed last.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
    std::string cop;
};

TEST_F(InstallPack, ThePacksModelsAreListedEachDrawnAndTheChosenOneInstalled) {
    int red = 0, green = 0;
    std::string readme, name;
    WhenModal([&](QWidget* d) {
        auto* models = Find<QListWidget>(d, "lstPackModels");
        ASSERT_EQ(models->count(), 2);
        EXPECT_EQ(models->item(0)->text(), "red/redguy.dff");
        // The first model is selected on opening, so the picture read next is the red one without
        // anything being clicked.
        EXPECT_EQ(models->currentRow(), 0);
        red = Greenness(d);
        // The picture and the name are read straight after this without running events, so both
        // have to follow the selection at once. The name read below is then that of the second
        // model.
        models->setCurrentRow(1);
        green = Greenness(d);
        name = ui::S(Find<QLineEdit>(d, "txtOwnName")->text());
        readme = ui::S(Find<QPlainTextEdit>(d, "txtPackReadme")->toPlainText());
        Find<QPushButton>(d, "cmdInstallOK")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    EXPECT_LT(red, 0);
    EXPECT_GT(green, 0);
    EXPECT_EQ(name, "greenguy");
    EXPECT_NE(readme.find("Two peds."), std::string::npos) << readme;
    EXPECT_EQ(readme.find('\x1b'), std::string::npos);  // no terminal control from a stranger's text
    EXPECT_EQ(s.chooserTitles.size(), 1u);  // a pack needs no second file
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].text, "Switch successfull");
    // Only the second model's pair may be in the archive: the row selected at OK decides, not the
    // first in the pack.
    ExpectGameLoads(Dff("skin"), Txd("skin", 20, 230));
}

TEST_F(InstallPack, FilesDroppedOnTheWindowOpenTheSameDialog) {
    const fs::path dff = s.temp.path() / "dl" / "loose.dff", txd = s.temp.path() / "dl" / "loose.txd";
    kerb::testing::WriteFile(dff, Dff("body"));
    kerb::testing::WriteFile(txd, Txd("body", 230, 20));
    EXPECT_TRUE(w->acceptDrops());
    // Starts as true so that the check below also fails if the dialog never opened and the handler
    // never ran.
    bool listed = true;
    WhenModal([&](QWidget* d) {
        // findChild() is used because absence is the expected outcome here and it reports that as
        // null.
        listed = d->findChild<QListWidget*>("lstPackModels") != nullptr;
        Find<QPushButton>(d, "cmdInstallOK")->click();
    });
    // What the window's drop handler does with the dropped files (an event sent
    // by hand does not reach it without a drag under way).
    w->InstallDropped({dff, txd});
    EXPECT_FALSE(listed);  // one model: nothing to choose
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].text, "Switch successfull");
    ExpectGameLoads(Dff("body"), Txd("body", 230, 20));
}

TEST_F(InstallPack, AHostilePackIsRefusedWithItsReasonAndNothingChanges) {
    // Replaces the fixture's pack with one whose only entry has a path that climbs two folders up.
    packtest::WriteArchive(Pack(), "zip", {{"../../x.dff", Dff("body"), false}});
    const gameview::GameView before(s.game);
    // The bytes are read before the click, as the archive on disk is what the install would
    // change.
    const auto was = before.DffBytes("cop");
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Error");
    EXPECT_NE(s.prompter.prompts[0].text.find("names a folder above its own"), std::string::npos);
    // A new view is opened for the comparison, so it is the archive after the attempt that is
    // read.
    EXPECT_EQ(gameview::GameView(s.game).DffBytes("cop"), was);
    EXPECT_FALSE(fs::exists(s.temp.path() / "x.dff"));
}

}  // namespace
}  // namespace kerb::uitest
