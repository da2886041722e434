// The options dialog and its file chooser.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QFileSystemModel>

#include "ui/frmoption.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Drives the options dialog with its outside contacts replaced: the file chooser is a lambda that
// records what it was asked and returns a preset path, and settings and messages land in members a
// test can read. A test opens the dialog, clicks widgets found by object name, then checks the
// label, the chosen folder, the store and the prompts. Browsing changes only the label; chosen and
// the store change once the dialog is accepted. Tests without the fixture check how a path is cut
// to its folder and what Qt's own file dialog lists and offers.
struct OptionsFixture : ::testing::Test {
    OptionsFixture() {
        App();
        game = temp.path() / "Game";
        fs::create_directories(game);
        // The temporary stream closes at the end of the statement, so the one-byte file is on disk
        // before a test browses to it.
        std::ofstream(game / "gta3.exe") << "x";
    }
    std::unique_ptr<ui::frmOption> Open() {
        // The dialog writes its result into chosen and store, so it must not outlive the fixture;
        // tests keep it in a local variable.
        auto dlg = std::make_unique<ui::frmOption>(chosen, store, prompter, Chooser());
        dlg->show();
        return dlg;
    }
    ui::FileChooser Chooser() {
        return [this](const std::string& title, const std::string& fileName, QWidget* owner,
                      const ui::BrowsePlaces& places) {
            chooserPlaces.push_back(places);
            chooserCalls.push_back(title + "|" + fileName + "|" + (owner ? owner->objectName().toStdString() : ""));
            return chooserResult;
        };
    }
    std::string Shown(ui::frmOption& dlg) { return ui::S(Find<QLabel>(&dlg, "lblGTA3Path")->text()); }
    void Browse(ui::frmOption& dlg, const fs::path& file) {
        // Set before the click: click() runs the chooser inside the call, and the label is up to
        // date when it returns.
        chooserResult = file.string();
        Find<QPushButton>(&dlg, "cmdGTA3Browse")->click();
    }
    bool StoreWritten() const { return store.Has(kAppName, kSection, kKeyGTA3Path); }

    TempFolder temp;
    fs::path game;
    std::optional<GameFolder> chosen;  // none: the sentinel
    MemorySettingsStore store;
    RecordingPrompter prompter;
    std::string chooserResult;
    std::vector<std::string> chooserCalls;
    std::vector<ui::BrowsePlaces> chooserPlaces;
};

TEST_F(OptionsFixture, OpensEmptyWithTheSentinelAndWithTheFolderOtherwise) {
    EXPECT_EQ(Shown(*Open()), "");
    chosen = GameFolder::Open(WithTrailingSep(game.string()));
    EXPECT_EQ(Shown(*Open()), chosen->Text());
}

TEST_F(OptionsFixture, BrowseAsksForGta3ExeAndShowsTheFolderWithItsSeparator) {
    auto dlg = Open();
    Browse(*dlg, game / "gta3.exe");
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0], "Please locate GTA3.exe|Gta3.exe|frmOption");
    EXPECT_EQ(Shown(*dlg), WithTrailingSep(game.string()));
    EXPECT_FALSE(StoreWritten());
}

TEST_F(OptionsFixture, BrowseKeepsTheLabelWhenCancelledOrTheFolderIsGone) {
    chosen = GameFolder::Open(WithTrailingSep(game.string()));
    auto dlg = Open();
    // Cancel gives an empty string; the other two are a blank name and a folder that was never
    // created. One dialog takes the three in turn, so the label must survive each.
    for (const std::string& result : {std::string(), std::string("   "), (temp.path() / "gone" / "gta3.exe").string()}) {
        SCOPED_TRACE(result);
        chooserResult = result;
        Find<QPushButton>(dlg.get(), "cmdGTA3Browse")->click();
        EXPECT_EQ(Shown(*dlg), chosen->Text());
    }
}

TEST_F(OptionsFixture, ATypedNameThatDoesNotExistStillShowsItsFolder) {
    auto dlg = Open();
    // Only the folder exists here; the file is never created, so the label depends on the folder
    // alone.
    Browse(*dlg, game / "typed-name.exe");
    EXPECT_EQ(Shown(*dlg), WithTrailingSep(game.string()));
}

struct AcceptCase {
    const char* name;
    void (*press)(ui::frmOption&);
};

class OptionsAccept : public OptionsFixture, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(OptionsAccept, ANewFolderWithGta3ExeIsSetSavedAndClosesTheDialog) {
    auto dlg = Open();
    Browse(*dlg, game / "gta3.exe");
    GetParam().press(*dlg);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(chosen->Text(), WithTrailingSep(game.string()));
    EXPECT_EQ(store.Read(kAppName, kSection, kKeyGTA3Path, ""), WithTrailingSep(game.string()));
    EXPECT_TRUE(prompter.prompts.empty());
}

// Each way gets a fresh fixture, and its name ends the test's name, so names must be unique.
// Escape stands among the accepting ways: with a changed folder it saves just as OK does.
INSTANTIATE_TEST_SUITE_P(
    Ways, OptionsAccept,
    ::testing::Values(AcceptCase{"OkButton", [](ui::frmOption& d) { Find<QPushButton>(&d, "cmdDone")->click(); }},
                      AcceptCase{"Enter", [](ui::frmOption& d) { QTest::keyClick(&d, Qt::Key_Return); }},
                      AcceptCase{"Escape", [](ui::frmOption& d) { QTest::keyClick(&d, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsFixture, Gta3ExeIsFoundInAnyLetterCase) {
    // The fixture's lower-case file goes first, or it could satisfy the check whatever happened to
    // the other spelling.
    fs::remove(game / "gta3.exe");
    std::ofstream(game / "GTA3.EXE") << "x";
    auto dlg = Open();
    Browse(*dlg, game / "GTA3.EXE");
    Find<QPushButton>(dlg.get(), "cmdDone")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(chosen->Text(), WithTrailingSep(game.string()));
}

TEST_F(OptionsFixture, AFolderNamedOutsideLatin1IsShownAndAccepted) {
    // File names are UTF-8 bytes here: a Latin-1 round trip would lose them.
    const fs::path named = temp.path() / "j\xC3\xB6s\xC3\xA9 \xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0";
    fs::create_directories(named);
    std::ofstream(named / "gta3.exe") << "x";
    auto dlg = Open();
    Browse(*dlg, named / "gta3.exe");
    // Read straight from the label, not through Shown, so the displayed characters are compared
    // without being converted back to bytes.
    EXPECT_EQ(Find<QLabel>(dlg.get(), "lblGTA3Path")->text(),
              QString::fromUtf8((named.string() + Sep()).c_str()));
    Find<QPushButton>(dlg.get(), "cmdDone")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(chosen->Text(), named.string() + Sep());
    EXPECT_EQ(store.Read(kAppName, kSection, kKeyGTA3Path, ""), named.string() + Sep());
}

TEST_F(OptionsFixture, CancelAndTheTitleBarChangeNothing) {
    for (bool titleBar : {false, true}) {
        SCOPED_TRACE(titleBar ? "title bar" : "Cancel");
        auto dlg = Open();
        Browse(*dlg, game / "gta3.exe");
        if (titleBar) dlg->close();
        else Find<QPushButton>(dlg.get(), "cmdCancel")->click();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_FALSE(chosen);
        EXPECT_FALSE(StoreWritten());
    }
}

TEST_F(OptionsFixture, OkWithTheFolderUnchangedClosesAndSavesNothing) {
    // Even a folder that lost its gta3.exe: nothing was changed, nothing is checked.
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "gta3.exe") << "x";
    chosen = GameFolder::Open(WithTrailingSep(elsewhere.string()));
    // Removed only after chosen was opened: the folder is now one that OK refuses when newly
    // browsed to, yet it passes when unchanged.
    fs::remove(elsewhere / "gta3.exe");
    auto dlg = Open();
    Find<QPushButton>(dlg.get(), "cmdDone")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(StoreWritten());
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(OptionsFixture, RefusesAFolderWithoutGta3ExeAndNoFolderAtAll) {
    const fs::path empty = temp.path() / "NoGame";
    fs::create_directories(empty);
    for (bool browse : {true, false}) {
        SCOPED_TRACE(browse ? "folder without gta3.exe" : "sentinel, never browsed");
        // The prompter outlives a turn, and the check below counts exactly one prompt for this
        // turn.
        prompter.prompts.clear();
        auto dlg = Open();
        // The working folder holds a gta3.exe: an empty label must not find it there.
        const fs::path cwd = fs::current_path();
        fs::current_path(game);
        if (browse) Browse(*dlg, empty / "gta3.exe");
        Find<QPushButton>(dlg.get(), "cmdDone")->click();
        // Put back before the ASSERT, which leaves the test on failure and would otherwise strand
        // later tests in a temporary folder.
        fs::current_path(cwd);
        ASSERT_EQ(prompter.prompts.size(), 1u);
        EXPECT_EQ(prompter.prompts[0].title, "Error");
        EXPECT_EQ(prompter.prompts[0].text, "Please select your GTA3 directory");
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(chosen);
        EXPECT_FALSE(StoreWritten());
    }
}

// Both slash and backslash end a folder whatever the platform, and the separator itself is kept. A
// bare file name has no folder part, so it gives an empty string.
TEST(FolderPart, KeepsEverythingUpToTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"/games/GTA3/gta3.exe", "/games/GTA3/"},
        {"C:\\Games\\GTA3\\gta3.exe", "C:\\Games\\GTA3\\"},
        {"/games/GTA3/", "/games/GTA3/"},
        {"gta3.exe", ""},
        {"", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(ui::FolderPart(path), folder) << path;
}

// The real chooser's dialog lists gta3.exe in any letter case, also here where
// the file system tells cases apart, and nothing else.
TEST(BrowseDialog, ListsGta3ExeInAnyLetterCaseOnly) {
    App();
    TempFolder temp;
    for (const char* name : {"GTA3.EXE", "gta3.exe", "Gta3.Exe", "gta3.exe.bak", "other.exe", "readme.txt"})
        std::ofstream(temp.path() / name) << "x";
    std::unique_ptr<QFileDialog> dlg(ui::MakeBrowseDialog("Please locate GTA3.exe", "Gta3.exe", nullptr, temp.Folder()));
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dlg->windowTitle(), "Please locate GTA3.exe");
    // Canonical paths ignore a trailing separator and resolve links, which a temporary folder's
    // path may contain.
    EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(QString::fromStdString(temp.path().string())).canonicalPath());
    dlg->show();

    // Qt's own dialog names its file list this way; a native one would have no such child, hence
    // the option checked above.
    auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    QStringList listed;
    // The file system model fills in the background, so the list is read afresh after each 10 ms
    // of event handling until three names are in, giving up after 400 tries, about 4 seconds.
    for (int tries = 0; tries < 400 && listed.size() < 3; ++tries) {
        QTest::qWait(10);
        listed.clear();
        QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            listed << model->index(r, 0, view->rootIndex()).data().toString();
    }
    // The sort goes by character code, capitals first: GTA3.EXE before Gta3.Exe because T (84)
    // precedes t (116), and gta3.exe last because g follows G.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"GTA3.EXE", "Gta3.Exe", "gta3.exe"}));
}

}  // namespace
}  // namespace kerb::uitest

namespace kerb::uitest {
namespace {

// Copies of the game found at start-up: the dialog opens in the first, and its
// sidebar offers the others after the usual places.
TEST(BrowseDialog, OpensInTheStartFolderWithTheOthersInTheSidebar) {
    App();
    TempFolder temp;
    const fs::path a = temp.path() / "Steam copy", b = temp.path() / "Wine copy";
    fs::create_directories(a);
    fs::create_directories(b);
    std::unique_ptr<QFileDialog> dlg(ui::MakeBrowseDialog("Please locate GTA3.exe", "Gta3.exe", nullptr,
                                                          WithTrailingSep(a.string()),
                                                          {WithTrailingSep(a.string()), WithTrailingSep(b.string())}));
    EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(QString::fromStdString(a.string())).canonicalPath());
    const QList<QUrl> urls = dlg->sidebarUrls();
    // Stops here on a shorter list, where size() - 2 would index below zero.
    ASSERT_GE(urls.size(), 2);
    // The given folders follow the usual places in their given order, so the first is last but one
    // and the second is last.
    EXPECT_EQ(QDir(urls[urls.size() - 2].toLocalFile()).canonicalPath(), QDir(ui::PathQ(a.string())).canonicalPath());
    EXPECT_EQ(QDir(urls.back().toLocalFile()).canonicalPath(), QDir(ui::PathQ(b.string())).canonicalPath());
    EXPECT_GT(urls.size(), 2);  // the usual places stay
}

}  // namespace
}  // namespace kerb::uitest
