// The extraction window: runs once, cannot be closed by the user, leaves the
// last caption on screen, reports an error and lets the program go on.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>
#include <optional>

#include "ui/frmextract.h"
#include "uifixture.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace kerb::uitest {
namespace {

// The game part of the result is an optional, which the tests dereference without a check, as the
// fixture always provides a game folder.
Folders FoldersOf(const GameSetup& s) { return Folders::For(s.state.install.Folder().string(), s.GameFolder()); }

TEST(ExtractWindow, ExtractsTheCatalogueAndEndsOnTheLastCaption) {
    // What the core does on the same game: its captions, in order.
    GameSetup reference({}, /*extracted=*/false);
    std::vector<std::string> captions;
    // The callback collects the captions in the order the core reports them; their number and the
    // last one are what the window is measured against.
    const ExtractionResult expected =
        RunExtraction(FoldersOf(reference).install, *FoldersOf(reference).game, [&](const std::string& c) { captions.push_back(c); });
    ASSERT_FALSE(captions.empty());

    // The reference run has already extracted its own game, so the window gets a second setup that
    // still needs it.
    GameSetup s({}, /*extracted=*/false);
    const Folders f = FoldersOf(s);
    ui::frmExtract dlg(f.install, *f.game, s.prompter);
    EXPECT_EQ(dlg.windowTitle(), "Extracting :");
    auto* bar = Find<QProgressBar>(&dlg, "prgExtract");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    // exec() returns once the window has closed itself, so the result and the counters read below
    // are final.
    dlg.exec();

    ASSERT_TRUE(dlg.Result().has_value());
    EXPECT_EQ(dlg.Result()->filesWritten, expected.filesWritten);
    EXPECT_EQ(dlg.CaptionsSet(), static_cast<int>(captions.size()));
    // Not every caption set has to reach the screen, so the number shown may be lower, but at
    // least one must have been seen.
    EXPECT_LE(dlg.CaptionsShown(), dlg.CaptionsSet());
    EXPECT_GE(dlg.CaptionsShown(), 1);
    EXPECT_EQ(ui::S(dlg.windowTitle()), captions.back());
    // The bar ends where the caption left on screen ends.
    EXPECT_EQ(bar->value(), ui::CaptionPercent(dlg.windowTitle()).value_or(-1));
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(fs::exists(CatalogueFile(s, "models", "army", ".txd")));
    EXPECT_FALSE(f.install.ExtractionNeeded());
    EXPECT_TRUE(s.prompter.prompts.empty());
    // A null override cursor means that every wait cursor set during the run was taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ExtractWindow, TheUserCannotCloseIt) {
    GameSetup s({}, /*extracted=*/false);
    const Folders f = FoldersOf(s);
    ui::frmExtract dlg(f.install, *f.game, s.prompter);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    dlg.show();
    dlg.close();  // what Alt+F4 asks for
    EXPECT_TRUE(dlg.isVisible());
    // Escape takes another way than close(): QDialog turns the key into reject() without a close
    // event, so both ways have to be refused.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());

    dlg.exec();  // and it closes itself once done
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Result().has_value());
}

TEST(ExtractWindow, AnErrorIsShownAndTheWindowCloses) {
    GameSetup s({}, /*extracted=*/false);
    // Without the archive's directory file the extraction cannot start on its entries; the message
    // shown must name the file concerned.
    fs::remove(ResolveCase(s.game / "models" / "gta3.dir"));
    const Folders f = FoldersOf(s);
    ui::frmExtract dlg(f.install, *f.game, s.prompter);
    dlg.exec();

    EXPECT_FALSE(dlg.isVisible());
    // An empty result marks a failed run. A run that found nothing to extract still has a result,
    // with 0 entries, as the next test shows.
    EXPECT_FALSE(dlg.Result().has_value());
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Error");
    EXPECT_NE(s.prompter.prompts[0].text.find("gta3"), std::string::npos) << s.prompter.prompts[0].text;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ExtractWindow, AnEmptyArchiveClosesWithoutCaptions) {
    GameSetup s({}, /*extracted=*/false);
    // Opening with trunc and closing at once leaves both files in place with 0 bytes, which is an
    // empty archive and not a missing one.
    for (const char* ext : {".dir", ".img"}) std::ofstream(ResolveCase(s.game / "models" / (std::string("gta3") + ext)), std::ios::trunc);
    const Folders f = FoldersOf(s);
    ui::frmExtract dlg(f.install, *f.game, s.prompter);
    dlg.exec();
    ASSERT_TRUE(dlg.Result().has_value());
    EXPECT_EQ(dlg.Result()->entries, 0);
    EXPECT_EQ(dlg.CaptionsSet(), 0);
    EXPECT_EQ(dlg.windowTitle(), "Extracting :");
    // With no caption set, the bar never moves from the value it had at the start.
    EXPECT_EQ(Find<QProgressBar>(&dlg, "prgExtract")->value(), 0);
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST(ExtractWindow, TheBarTakesThePercentageOfTheCaption) {
    // Both ends of the range, 0 and 100, count, while 101 gives nothing. The number ends at the
    // first "%)", so "(7%) odd%) name.dff" gives 7 whatever the file name holds. The text before
    // the bracket is required: "(50%) army.dff" alone gives nothing.
    const struct {
        const char* caption;
        std::optional<int> percent;
    } cases[] = {
        {"Extracting : (50%) army.dff", 50},  {"Extracting : (0%) a.txd", 0},
        {"Extracting : (100%) b.txd", 100},   {"Extracting : (7%) odd%) name.dff", 7},
        {"Extracting :", std::nullopt},       {"Extracting : (x%) a.dff", std::nullopt},
        {"Extracting : (101%) a.dff", std::nullopt}, {"(50%) army.dff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::CaptionPercent(QString::fromLatin1(c.caption)), c.percent) << c.caption;
}

}  // namespace
}  // namespace kerb::uitest
