// The start-up paths as a user meets them: the real main window, with scripted
// answers and a scripted file chooser.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/detect.h"
#include "core/error.h"
#include "ui/frmoption.h"
#include "ui/tabheader.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Remembers whether the main window was on screen when each prompt came.
class WatchingPrompter : public RecordingPrompter {
public:
    // Null until Make has built the window, so a prompt raised from inside the window's
    // constructor is recorded as "not shown" instead of going through a null pointer.
    QWidget* window = nullptr;
    // Runs in step with the recorded prompts: both overrides push here before they hand over to
    // the base, so windowShown[0] belongs to prompts[0].
    std::vector<bool> windowShown;
    void Message(const std::string& title, const std::string& text) override {
        windowShown.push_back(window && window->isVisible());
        RecordingPrompter::Message(title, text);
    }
    bool Ask(const std::string& title, const std::string& text) override {
        windowShown.push_back(window && window->isVisible());
        return RecordingPrompter::Ask(title, text);
    }
};

// Builds the window with the prompter attached. The prompter gets a plain, non-owning pointer to
// the window, so the tests declare the setup and the prompter before the window; locals are
// destroyed in reverse order, and the window goes first.
struct StartupFixture : ::testing::Test {
    std::unique_ptr<ui::frmMain> Make(GameSetup& s, WatchingPrompter& p) {
        auto w = std::make_unique<ui::frmMain>(s.state, s.store, p, s.Chooser());
        p.window = w.get();
        return w;
    }
};

// The stored folder is valid but the catalogue is not extracted, so Load asks the first-run
// question. The single scripted No leads to one closing message, and Load returns false without
// having shown the window.
TEST_F(StartupFixture, FirstRunAnsweredNoSaysWhatComesAndEndsWithoutWindow) {
    GameSetup s({}, /*extracted=*/false);
    s.StoreGamePath(s.GameFolder());
    WatchingPrompter p;
    p.answers = {false};
    auto w = Make(s, p);

    EXPECT_FALSE(w->Load());
    EXPECT_FALSE(w->isVisible());
    // ASSERT, not EXPECT: the lines below index prompts 0 and 1, which would read past the end if
    // fewer had come.
    ASSERT_EQ(p.prompts.size(), 2u);
    EXPECT_TRUE(p.prompts[0].question);
    EXPECT_EQ(p.prompts[0].title, "Please confirm");
    EXPECT_EQ(p.prompts[0].text, FirstRunQuestion(s.GameFolder()));
    // The No is answered before the program ends.
    EXPECT_FALSE(p.prompts[1].question);
    EXPECT_EQ(p.prompts[1].text, FirstRunDeclinedText());
    EXPECT_EQ(s.Stored(kKeyGTA3Path), s.GameFolder());
    // The test stores no save path itself, yet one is in the store although the start-up was
    // declined.
    EXPECT_EQ(s.Stored(kKeySavePath), "C:\\");
    EXPECT_FALSE(fs::exists(CatalogueFile(s, "models", "army", ".txd")));
}

TEST_F(StartupFixture, NoGameKnownOpensTheOptionsSayingWhyBeforeAnyQuestionAndCancelSaysNeedPath) {
    GameSetup s({}, /*extracted=*/false);
    WatchingPrompter p;
    auto w = Make(s, p);
    bool optionsShown = false;
    std::string note;
    // Must be armed before Load: the dialog is modal and keeps Load from returning until something
    // closes it, here the click on cmdCancel.
    WhenModal([&](QWidget* dlg) {
        optionsShown = dlg->objectName() == "frmOption";
        // If the dialog has no such label, the note stays empty and the comparison with
        // GameNotFoundText below reports it.
        if (auto* l = Find<QLabel>(dlg, "lblOptionNote")) note = ui::S(l->text());
        Find<QPushButton>(dlg, "cmdCancel")->click();
    });

    EXPECT_FALSE(w->Load());
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(note, GameNotFoundText());
    EXPECT_FALSE(w->isVisible());
    // Just one prompt although the catalogue is not extracted either: without a folder, start-up
    // ends before it reaches the first-run question.
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_EQ(p.prompts[0].title, "Need path");
    EXPECT_EQ(p.prompts[0].text, NeedPathText());
    EXPECT_EQ(s.Stored(kKeyGTA3Path), "[NOT FOUND]");
}

TEST_F(StartupFixture, StoredFolderGoneOpensOptionsDirectlyAndLoadsTheGameDataBeforeShowing) {
    GameSetup s;
    s.StoreGamePath((s.temp.path() / "moved-away").string() + Sep());
    // The scripted file chooser answers with the path of the program file; what ends up stored is
    // the folder around it, with a trailing separator.
    s.chooserResult = (s.game / "gta3.exe").string();
    WatchingPrompter p;
    auto w = Make(s, p);
    // Starts as true so that the EXPECT_FALSE below also fails when the dialog never comes and the
    // callback never runs.
    bool windowShownDuringOptions = true;
    WhenModal([&](QWidget* dlg) {
        windowShownDuringOptions = w->isVisible();
        Find<QPushButton>(dlg, "cmdGTA3Browse")->click();
        Find<QPushButton>(dlg, "cmdDone")->click();
    });

    ASSERT_TRUE(w->Load());
    // The streamed text is evaluated only when the check fails, that is, when there is a prompt 0
    // to read.
    EXPECT_TRUE(p.prompts.empty()) << p.prompts[0].title << ": " << p.prompts[0].text;
    EXPECT_FALSE(windowShownDuringOptions);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(s.Stored(kKeyGTA3Path), s.GameFolder());
    // The first load ran without a game folder; only the second one read the game's files.
    ASSERT_GT(s.state.colPedStats.Count(), 1u);
    // Compares the lists on screen with the loaded collections, which shows that the tabs were
    // filled again after the folder was chosen. The ASSERT_GT before it keeps a nearly empty
    // collection from satisfying this.
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbPedStat")->count(), static_cast<int>(s.state.colPedStats.Count()));
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbPedDefault")->count(), static_cast<int>(s.state.colPedDefaults.Count()));
}

// With a usable folder and an extracted catalogue there is nothing to ask: no prompt, the first
// tab in front, the model list filled from the catalogue and both switch buttons ready.
TEST_F(StartupFixture, ValidFolderAndExtractedCatalogueStartsSilentlyOnTheModelsTab) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    WatchingPrompter p;
    auto w = Make(s, p);

    ASSERT_TRUE(w->Load());
    EXPECT_TRUE(p.prompts.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Tabs()->CurrentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbToReplace")->count(), static_cast<int>(s.state.colModels.Count()));
    EXPECT_TRUE(Find<QPushButton>(w.get(), "cmdKerbmix")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(w.get(), "cmdHeadKerbmix")->isEnabled());
}

TEST_F(StartupFixture, FirstRunYesExtractsAfterTheWindowAppears) {
    GameSetup s({}, /*extracted=*/false);
    s.StoreGamePath(s.GameFolder());
    // No answer is scripted, yet the extraction goes ahead: a question with no answer left in the
    // queue counts as Yes.
    WatchingPrompter p;
    auto w = Make(s, p);
    bool windowShownDuringExtraction = false;
    // The callback clicks nothing. The extraction dialog closes by itself when it is done,
    // otherwise Load would not return.
    WhenModal([&](QWidget* dlg) {
        EXPECT_EQ(dlg->objectName(), "frmExtract");
        windowShownDuringExtraction = w->isVisible();
    });

    ASSERT_TRUE(w->Load());
    EXPECT_TRUE(windowShownDuringExtraction);
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_EQ(p.prompts[0].title, "Please confirm");
    // The army texture dictionary stands for the whole catalogue here; the declined first run
    // above checks that the same file is absent.
    EXPECT_TRUE(fs::exists(CatalogueFile(s, "models", "army", ".txd")));
    EXPECT_TRUE(Find<QPushButton>(w.get(), "cmdKerbmix")->isEnabled());
}

TEST_F(StartupFixture, FirstRunWithoutTxdArchiveExtractsAndKeepsSwitching) {
    // A game never started has no txd.img; the extraction reads gta3 alone.
    sample::Options o;
    o.withTxdImg = false;
    GameSetup s(o, /*extracted=*/false);
    s.StoreGamePath(s.GameFolder());
    WatchingPrompter p;
    auto w = Make(s, p);
    bool extracted = false;
    // Records the name instead of checking it inside the callback, so the test also fails when no
    // dialog appears at all.
    WhenModal([&](QWidget* dlg) { extracted = dlg->objectName() == "frmExtract"; });

    ASSERT_TRUE(w->Load());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(extracted);
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_EQ(p.prompts[0].title, "Please confirm");
    EXPECT_TRUE(fs::exists(CatalogueFile(s, "models", "army", ".txd")));
    EXPECT_TRUE(Find<QPushButton>(w.get(), "cmdKerbmix")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(w.get(), "cmdHeadKerbmix")->isEnabled());
}

TEST_F(StartupFixture, LoaderProblemsAreShownOnceInOneMessageAfterTheWindowAppears) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    // Two lines no reader can make sense of, in two files.
    for (const char* file : {"pedstats.dat", "pedgrp.dat"}) {
        // Append mode keeps the sample's own records, and the leading line break keeps the junk
        // from running on from an unfinished last line. The temporary stream is closed at the end
        // of the statement, so the text is on disk before Load reads it.
        std::ofstream(ResolveCase(s.game / "data" / file), std::ios::app) << "\r\n!!! ### not a record line\r\n";
    }
    WatchingPrompter p;
    auto w = Make(s, p);

    ASSERT_TRUE(w->Load());
    // Two damaged files, still one message: the problems are gathered during loading and shown
    // together.
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_TRUE(p.windowShown[0]);
    // Without this an empty problem list would make the loop below pass without checking anything.
    ASSERT_FALSE(s.state.problems.empty());
    for (const Problem& problem : s.state.problems)
        EXPECT_NE(p.prompts[0].text.find(FormatProblem(problem)), std::string::npos) << FormatProblem(problem);
}

// One way to end the program. The lambdas given below capture nothing, so they convert to the
// plain function pointer; the name becomes the test's suffix and must therefore be unique and made
// of letters, digits or underscores.
struct EndCase {
    const char* name;
    void (*end)(ui::frmMain&);
};

class ShutDown : public ::testing::TestWithParam<EndCase> {};

TEST_P(ShutDown, SavesBothSettings) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    auto w = s.MakeMain();
    ASSERT_TRUE(w->Load());
    // Empties the store after start-up, so the values checked below can come only from the
    // shutdown and not from StoreGamePath or Load.
    s.store.values.clear();

    GetParam().end(*w);

    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(s.Stored(kKeyGTA3Path), s.GameFolder());
    EXPECT_EQ(s.Stored(kKeySavePath), "C:\\");
}

// The last argument names the cases, which gives for example
// Ends/ShutDown.SavesBothSettings/QuitMenu. One case goes through the menu action, the other
// closes the window directly.
INSTANTIATE_TEST_SUITE_P(Ends, ShutDown,
                         ::testing::Values(EndCase{"QuitMenu",
                                                   [](ui::frmMain& w) {
                                                       Find<QAction>(&w, "mnuQuit")->trigger();
                                                   }},
                                           EndCase{"CloseButton", [](ui::frmMain& w) { w.close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A home folder of a fake user with copies of the game in Wine prefixes, and
// the window's search for the game looking there (never in the real home).
struct FakeHome {
    explicit FakeHome(GameSetup& s) : home(s.temp.path() / "home") { fs::create_directories(home); }
    // Writes a sample game below .wine/drive_c and the given folder name. The result carries a
    // trailing separator, as the stored path does, so the tests can compare the two directly.
    std::string AddCopy(const char* programFiles) {
        fs::path folder = home / ".wine" / "drive_c" / programFiles / "Rockstar Games" / "GTAIII";
        sample::WriteSampleGame(folder);
        return WithTrailingSep(folder.string());
    }
    void Attach(ui::frmMain& w) const {
        // The closure holds its own copy of the path and does not depend on this object's
        // lifetime. The search runs anew at each call. Attach has to come after Make and before
        // Load, since it is Load that looks for the game.
        w.SetGameDetector([home = home] {
            UserEnvironment env;
            env.home = home;
            std::vector<std::string> out;
            for (const auto& f : DetectGameFolders(env).Usable()) out.push_back(WithTrailingSep(f.string()));
            return out;
        });
    }
    fs::path home;
};

// Answers the options dialog if it comes; stops looking when the test ends.
struct OptionsWatch {
    // Polls every 5 ms. The timer fires only while an event loop runs, and during Load that is the
    // loop of an open dialog. When no dialog comes, the watch stays idle and opened remains false,
    // which lets a test check that the options were not shown.
    explicit OptionsWatch(std::function<void(QWidget*)> step) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, step] {
            if (QWidget* dlg = QApplication::activeModalWidget()) {
                // Stopped before the step, because a click in the step may run another event loop
                // in which the timer would fire again.
                timer.stop();
                opened = dlg->objectName() == "frmOption";
                // Read before the step runs, since browsing changes the folder shown.
                shown = ui::S(Find<QLabel>(dlg, "lblGTA3Path")->text());
                step(dlg);
            }
        });
        timer.start();
    }
    QTimer timer;
    bool opened = false;
    std::string shown;
};

// The copy in the fake home is a different folder from the setup's own game, which is not stored
// here. The path found in the store at the end can therefore only come from the proposal. The
// watch cancels the options should they open, so a wrong turn ends the test instead of blocking
// it.
TEST_F(StartupFixture, OneCopyFoundIsProposedAndYesStoresIt) {
    GameSetup s;
    FakeHome h(s);
    const std::string found = h.AddCopy("Program Files (x86)");
    WatchingPrompter p;
    p.answers = {true};
    auto w = Make(s, p);
    h.Attach(*w);
    OptionsWatch watch([](QWidget* dlg) { Find<QPushButton>(dlg, "cmdCancel")->click(); });

    ASSERT_TRUE(w->Load());
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_TRUE(p.prompts[0].question);
    EXPECT_EQ(p.prompts[0].title, "GTA3 found");
    EXPECT_EQ(p.prompts[0].text, FolderFoundText(found));
    EXPECT_FALSE(watch.opened);
    EXPECT_EQ(s.Stored(kKeyGTA3Path), found);
    ASSERT_TRUE(s.state.dataGameFolder);
    // Storing the path is not enough: the game data must have been read from the same folder.
    EXPECT_EQ(s.state.dataGameFolder->Text(), found);
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbPedStat")->count(), static_cast<int>(s.state.colPedStats.Count()));
}

// No settings at all: the copy found is proposed first, then the first-run
// question names the folder it extracts from.
TEST_F(StartupFixture, AFirstStartProposesTheGameFoundThenAsksToExtractFromIt) {
    GameSetup s({}, /*extracted=*/false);
    FakeHome h(s);
    const std::string found = h.AddCopy("Program Files (x86)");
    WatchingPrompter p;
    // Taken in order: the first Yes accepts the copy found, the second agrees to extract from it.
    p.answers = {true, true};
    auto w = Make(s, p);
    h.Attach(*w);
    WhenModal([](QWidget* dlg) { EXPECT_EQ(dlg->objectName(), "frmExtract"); });

    ASSERT_TRUE(w->Load());
    ASSERT_GE(p.prompts.size(), 2u);
    EXPECT_EQ(p.prompts[0].title, "GTA3 found");
    EXPECT_EQ(p.prompts[1].title, "Please confirm");
    EXPECT_EQ(p.prompts[1].text, FirstRunQuestion(found));
    EXPECT_EQ(s.Stored(kKeyGTA3Path), found);
}

TEST_F(StartupFixture, OneCopyFoundAndNoLeavesTheOptionsDialogAsTodayBrowsingFromTheCopy) {
    GameSetup s;
    FakeHome h(s);
    const std::string found = h.AddCopy("Program Files");
    // The user refuses the copy found and browses to the setup's own game instead, so the two
    // paths stay distinguishable in the checks.
    s.chooserResult = (s.game / "gta3.exe").string();
    WatchingPrompter p;
    p.answers = {false};
    auto w = Make(s, p);
    h.Attach(*w);
    OptionsWatch watch([](QWidget* dlg) {
        Find<QPushButton>(dlg, "cmdGTA3Browse")->click();
        Find<QPushButton>(dlg, "cmdDone")->click();
    });

    ASSERT_TRUE(w->Load());
    ASSERT_EQ(p.prompts.size(), 1u);
    EXPECT_EQ(p.prompts[0].title, "GTA3 found");
    EXPECT_TRUE(watch.opened);
    EXPECT_EQ(watch.shown, "");  // nothing shown, as without a copy found
    ASSERT_EQ(s.chooserPlaces.size(), 1u);
    EXPECT_EQ(s.chooserPlaces[0].startFolder, found);
    // The refused copy is not shown in the dialog, but it is offered in the sidebar and as the
    // folder to start browsing from.
    EXPECT_EQ(s.chooserPlaces[0].sidebar, std::vector<std::string>{found});
    EXPECT_EQ(s.Stored(kKeyGTA3Path), s.GameFolder());
}

// With more than one copy there is no proposal to answer, hence no prompt. The copy shown in the
// dialog is left out of the sidebar, unlike the single refused copy above. The test relies on the
// search listing the "(x86)" folder first.
TEST_F(StartupFixture, SeveralCopiesFoundOpenTheOptionsWithTheFirstShownAndTheOthersInTheSidebar) {
    GameSetup s;
    s.StoreGamePath((s.temp.path() / "moved-away").string() + Sep());
    FakeHome h(s);
    const std::string first = h.AddCopy("Program Files (x86)");
    const std::string second = h.AddCopy("Program Files");
    s.chooserResult = "";  // the user looks and cancels the file dialog
    WatchingPrompter p;
    auto w = Make(s, p);
    h.Attach(*w);
    OptionsWatch watch([](QWidget* dlg) {
        Find<QPushButton>(dlg, "cmdGTA3Browse")->click();
        Find<QPushButton>(dlg, "cmdDone")->click();
    });

    ASSERT_TRUE(w->Load());
    EXPECT_TRUE(p.prompts.empty());
    EXPECT_TRUE(watch.opened);
    EXPECT_EQ(watch.shown, first);
    ASSERT_EQ(s.chooserPlaces.size(), 1u);
    EXPECT_EQ(s.chooserPlaces[0].startFolder, first);
    EXPECT_EQ(s.chooserPlaces[0].sidebar, std::vector<std::string>{second});
    EXPECT_EQ(s.Stored(kKeyGTA3Path), first);  // OK accepted the folder shown
}

// A folder chosen in the options is read by every tab at once: a ped tab
// never shows, nor writes, the files of the game the user left.
TEST(OptionsMenu, OpensTheDialogModallyAndEveryTabReadsTheFolderChosen) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    auto w = s.MakeMain();
    ASSERT_TRUE(w->Load());
    // The model list comes from the catalogue and not from the game, so its length must be the
    // same after the folder changes.
    const int listed = Find<QComboBox>(w.get(), "cmbToReplace")->count();

    // A second copy of the game, one ped statistics type fewer, chosen through the menu.
    const fs::path other = s.temp.path() / "Other";
    sample::WriteSampleGame(other);
    const fs::path stats = ResolveCase(other / "data" / "pedstats.dat");
    std::string bytes = ReadBytes(stats);
    const std::size_t last = bytes.rfind("STAT_OLDSHOPPER");
    ASSERT_NE(last, std::string::npos);
    // Cuts the file at the last mention of that type, dropping its record and whatever follows.
    // The content was read beforehand because opening with trunc empties the file.
    std::ofstream(stats, std::ios::binary | std::ios::trunc) << bytes.substr(0, last);
    s.chooserResult = (other / "gta3.exe").string();
    bool wasModal = false;
    WhenModal([&](QWidget* dlg) {
        wasModal = dlg->objectName() == "frmOption" && dlg->isModal();
        Find<QPushButton>(dlg, "cmdGTA3Browse")->click();
        Find<QPushButton>(dlg, "cmdDone")->click();
    });
    const int statsBefore = Find<QComboBox>(w.get(), "cmbPedStat")->count();
    // Returns only after the modal dialog has been closed by the callback, so the results can be
    // checked right away.
    Find<QAction>(w.get(), "mnuOptions")->trigger();

    EXPECT_TRUE(wasModal);
    EXPECT_EQ(s.state.gameFolder->Text(), WithTrailingSep(other.string()));
    EXPECT_EQ(s.Stored(kKeyGTA3Path), WithTrailingSep(other.string()));
    ASSERT_TRUE(s.state.dataGameFolder);
    // The folder to write to and the folder the data was read from are kept separately and must
    // change together, or a tab would show one game and write to another.
    EXPECT_EQ(s.state.dataGameFolder->Root(), s.state.gameFolder->Root());
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbPedStat")->count(), statsBefore - 1);
    EXPECT_EQ(Find<QComboBox>(w.get(), "cmbToReplace")->count(), listed);
}

}  // namespace
}  // namespace kerb::uitest
