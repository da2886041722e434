/*
 * Runs RunStartup against a scripted UI, an in-memory settings store and a fresh copy of a sample
 * game, then checks the outcome, the exact order of the UI steps and the data left in AppState. A
 * test decides what the start meets: whether a game folder is stored, whether the catalogue counts
 * as extracted, and what the user answers. Callbacks on the scripted UI play the user and the
 * extraction, changing state, store or files in the middle of a run. Settings, install path and
 * callbacks therefore have to be in place before the start. Two tests call LoadAllData directly,
 * and the last two hand the start a load begun beforehand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "archive/archive.h"
#include "archive/extraction.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "gameview.h"
#include "samplegame/samplegame.h"
#include "support/archives.h"
#include "session/appstate.h"
#include "support/samplecopy.h"

using namespace kerb;
namespace fs = std::filesystem;

namespace {

class Sandbox {
public:
    // This one file is enough for the start to take the catalogue as extracted and skip the
    // first-run question. The temporary stream closes at the end of the statement, so the file is
    // on disk when the method returns.
    void MarkExtracted() {
        std::ofstream(root / "install" / "data" / "models" / "army" / "army.txd") << "x";
    }
    // Must stay the first member: members are initialised in declaration order, and root and
    // gameFolder are both read from it.
    kerb::testing::SampleCopy copy{"kerb-startup"};
    const fs::path root = copy.root();
    // Compared character by character with GameFolder::Text() and with the stored setting, so its
    // spelling has to match theirs.
    const std::string gameFolder = copy.GameText();
};

// Records the order of the UI steps and answers from a script.
class ScriptedUi : public IStartupUi {
public:
    bool ConfirmFirstRun(const std::string& title, const std::string& text) override {
        steps.push_back("confirm:" + title);
        lastText = text;
        // Kept apart from lastText, which the next prompt or message overwrites.
        firstRunText = text;
        return firstRunAnswer;
    }
    void ShowOptions() override {
        steps.push_back("options");
        // Calling an empty std::function throws, hence the test. With no callback the dialog
        // changes nothing, which is how a test plays a user who cancels.
        if (onOptions) onOptions();
    }
    std::vector<std::string> FindGameFolders() override {
        steps.push_back("find");
        return found;
    }
    bool ProposeFolder(const std::string& title, const std::string& text) override {
        steps.push_back("propose:" + title);
        lastText = text;
        return proposeAnswer;
    }
    void ShowOptionsWith(const std::vector<std::string>& folders, bool showFirst) override {
        // The flag is visible to the tests only through these two labels, so a change to either
        // text must be made in the expected step lists too.
        steps.push_back(showFirst ? "options:first shown" : "options:as today");
        optionsFound = folders;
        // Shares onOptions with ShowOptions, so one callback serves whichever of the two dialogs
        // the start opens.
        if (onOptions) onOptions();
    }
    void Message(const std::string& title, const std::string& text) override {
        steps.push_back("message:" + title);
        lastText = text;
    }
    // Adds no step, so the step lists cannot show that this was called; a test has to look at
    // notFoundText.
    void TellGameNotFound(const std::string& text) override {
        notFoundText = text;
    }
    void FillLists() override { steps.push_back("fill"); }
    void ShowWindow() override { steps.push_back("show"); }
    void RunExtraction() override {
        steps.push_back("extract");
        if (onExtract) onExtract();
    }
    void DisableSwitching() override { steps.push_back("disable"); }
    void ShowProblems(const std::string& text) override {
        steps.push_back("problems");
        problemText = text;
    }
    // Declines every offer, so a test that expects one can still inspect the unrepaired state
    // after the start.
    bool OfferRepair(const std::string& title, const std::string& text) override {
        steps.push_back("repair:" + title);
        lastText = text;
        return false;
    }
    // The defaults accept the first run and decline a proposed folder; a test sets only the
    // answers that differ.
    bool firstRunAnswer = true;
    std::vector<std::string> found;  // what the search for the game finds
    std::vector<std::string> optionsFound;
    bool proposeAnswer = false;
    std::function<void()> onOptions;
    // Left empty, the extraction step is recorded but writes no file, so the catalogue stays
    // incomplete.
    std::function<void()> onExtract;
    std::vector<std::string> steps;
    std::string lastText, problemText, firstRunText, notFoundText;
};

using Steps = std::vector<std::string>;

}  // namespace

TEST(Startup, FirstRunAnsweredNoSaysWhatComesAndEndsBeforeAnyWindow) {
    Sandbox box;
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    ui.firstRunAnswer = false;
    // The folder is stored but MarkExtracted was not called, so the first-run question is the
    // first thing the user meets.
    EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::EndedAtFirstRun);
    EXPECT_EQ(ui.steps, (Steps{"confirm:Please confirm", "message:Please confirm"}));
    EXPECT_EQ(ui.lastText, FirstRunDeclinedText());
    SaveSavePath(store, state.sSavePath);  // what the window's unload does
    SaveGTA3Path(store, state.gameFolder);
    // A declined first run must not lose the user's folder: the state written back still holds the
    // stored one. The save path was never stored and comes out as its default.
    EXPECT_EQ(store.Read(kAppName, kSection, kKeyGTA3Path, ""), box.gameFolder);
    EXPECT_EQ(store.Read(kAppName, kSection, kKeySavePath, ""), "C:\\");
}

// The game is found (or asked for) first; only then does the first run ask,
// naming the folder it extracts from.
TEST(Startup, TheGameComesBeforeTheFirstRunQuestion) {
    struct Case {
        const char* name;
        bool stored;
        bool chosenInOptions;
        Steps steps;
    };
    // In the first row the search finds nothing and the options dialog has no callback, so there
    // is still no folder and the start ends before the first-run question. The other two rows end
    // in "disable" because no onExtract is set and the extraction leaves nothing behind.
    const Case cases[] = {
        {"nothing stored, options cancelled", false, false, {"find", "options", "message:Need path"}},
        {"nothing stored, a folder chosen", false, true, {"find", "options", "confirm:Please confirm", "fill", "show", "extract", "disable"}},
        {"a folder stored", true, false, {"confirm:Please confirm", "fill", "show", "extract", "disable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        MemorySettingsStore store;
        if (c.stored) store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
        AppState state;
        state.install = Installation(box.root / "install");
        ScriptedUi ui;
        if (c.chosenInOptions) ui.onOptions = [&] {
            state.gameFolder = GameFolder::Open(box.gameFolder);
            // The choice has to reach the store as well as the state, because a load takes the
            // folder from the store again and would drop one held only in memory.
            SaveGTA3Path(store, state.gameFolder);
        };
        RunStartup(state, store, ui);
        EXPECT_EQ(ui.steps, c.steps);
        // The notice is expected whenever nothing was stored, even in the row where the user then
        // picks a folder.
        EXPECT_EQ(ui.notFoundText, c.stored ? "" : GameNotFoundText());
        // Only the rows that got past the question end in "disable"; in the cancelled row it was
        // not asked and firstRunText is empty.
        if (c.steps.back() == "disable") {
            EXPECT_EQ(ui.firstRunText, FirstRunQuestion(box.gameFolder));
        }
    }
}

TEST(Startup, AStoredFolderWithoutTheGameOpensTheOptionsAndReloadsAfterAChoice) {
    Sandbox box;
    box.MarkExtracted();
    MemorySettingsStore store;
    // Names a folder the test never creates, so a setting is present but cannot be opened as a
    // game.
    store.Write(kAppName, kSection, kKeyGTA3Path, (box.root / "gone").string() + Sep());
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    // Runs inside the options step, so its checks see the state between the failed first load and
    // the reload that follows the choice.
    ui.onOptions = [&] {
        EXPECT_FALSE(state.gameFolder);
        EXPECT_TRUE(state.colPedStats.Empty());  // nothing of the game loaded yet
        state.gameFolder = GameFolder::Open(box.gameFolder);
        SaveGTA3Path(store, state.gameFolder);
    };
    EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
    EXPECT_EQ(ui.steps, (Steps{"find", "options", "fill", "show"}));
    // These counts belong to the sample game; reaching them shows that the data was loaded again
    // after the dialog closed.
    EXPECT_EQ(state.colPedStats.Count(), 35u);
    EXPECT_EQ(state.colPedGroups.Count(), 31u);
    ASSERT_TRUE(state.dataGameFolder);
    EXPECT_EQ(state.dataGameFolder->Text(), box.gameFolder);
}

TEST(Startup, AnExtractedCatalogueAndAValidFolderAskNothing) {
    Sandbox box;
    box.MarkExtracted();
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
    EXPECT_EQ(ui.steps, (Steps{"fill", "show"}));
    EXPECT_EQ(state.colModels.Count(), 92u);
    EXPECT_EQ(state.colHeads.Count(), 18u);
    EXPECT_FALSE(state.colPedDefaults.Empty());
    EXPECT_FALSE(state.colWalkStyles.Empty());
    EXPECT_TRUE(state.problems.empty()) << FormatProblems(state.problems);
}

TEST(Startup, AFirstRunExtractsAfterTheWindowIsShownWithOrWithoutTxdImg) {
    // The extraction reads gta3 alone: a game never started (no txd.img) is no reason to stop.
    for (bool withTxd : {true, false}) {
        SCOPED_TRACE(withTxd ? "txd.img present" : "game never started");
        Sandbox box;
        if (!withTxd) fs::remove(GameFolder::Open(box.gameFolder)->Path(GameFile::TexturesImg));
        MemorySettingsStore store;
        store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
        AppState state;
        state.install = Installation(box.root / "install");
        ScriptedUi ui;
        // Completes the catalogue during the extract step, so the check that follows finds it and
        // no "disable" step is added.
        ui.onExtract = [&] { box.MarkExtracted(); };
        EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
        EXPECT_EQ(ui.steps, (Steps{"confirm:Please confirm", "fill", "show", "extract"}));
    }
}

TEST(Startup, LoaderProblemsAreShownOnceAfterTheWindowAppears) {
    Sandbox box;
    box.MarkExtracted();
    // One file is taken from the install and one from the game, so the single problems step has to
    // report both sources.
    fs::remove(box.root / "install" / "data" / "WalkStyles.kwf");
    fs::remove(GameFolder::Open(box.gameFolder)->Path(GameFile::PedBehaviors));
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    RunStartup(state, store, ui);
    EXPECT_EQ(ui.steps, (Steps{"fill", "show", "problems"}));
    EXPECT_NE(ui.problemText.find("WalkStyles.kwf"), std::string::npos);
    EXPECT_NE(ui.problemText.find("ped.dat"), std::string::npos);
    EXPECT_TRUE(state.colPedBehaviors.Empty());
    EXPECT_EQ(state.colPedStats.Count(), 35u);  // the other files still load
}

TEST(Startup, AFirstRunThatDidNotFinishLeavesSwitchingDisabled) {
    Sandbox box;
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;  // the extraction stops before the catalogue is complete
    // An unfinished extraction does not end the program: the window stays open and only switching
    // is turned off.
    EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
    EXPECT_EQ(ui.steps, (Steps{"confirm:Please confirm", "fill", "show", "extract", "disable"}));
}

TEST(Startup, ALoadReplacesTheGameFolderChangedInMemory) {
    Sandbox box;
    MemorySettingsStore store;
    AppState state;
    state.install = Installation(box.root / "install");
    // Set in memory only. The store is empty, so the load finds no folder and must leave
    // gameFolder empty instead of keeping this one.
    state.gameFolder = GameFolder::Open(box.gameFolder);
    LoadAllData(state, store);
    EXPECT_FALSE(state.gameFolder);
    EXPECT_FALSE(state.dataGameFolder);
}

TEST(Startup, TheDataTabsKeepTheFolderTheyWereLoadedFrom) {
    Sandbox box;
    box.MarkExtracted();
    sample::WriteSampleGame(box.root / "other");
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    LoadAllData(state, store);
    // The options choose another game while the program runs: switches use
    // it at once, the data tabs stay with the one they read.
    state.gameFolder = GameFolder::Open((box.root / "other").string());
    // No load has run since the assignment above, so this fails if dataGameFolder is ever made to
    // follow gameFolder.
    ASSERT_TRUE(state.gameFolder && state.dataGameFolder);
    EXPECT_EQ(state.dataGameFolder->Root(), box.root / "game");
    EXPECT_EQ(state.gameFolder->Root(), box.root / "other");
}

TEST(Startup, CopiesOfTheGameFoundAreProposedOrOfferedWhenNoUsableFolderIsStored) {
    struct Case {
        const char* name;
        int found;  // copies found
        bool yes;   // the answer to the proposal
        Steps steps;
    } cases[] = {
        {"one, Yes", 1, true, {"find", "propose:GTA3 found", "fill", "show"}},
        {"one, No", 1, false, {"find", "propose:GTA3 found", "options:as today", "fill", "show"}},
        {"several", 2, false, {"find", "options:first shown", "fill", "show"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.MarkExtracted();
        sample::WriteSampleGame(box.root / "second");
        // The separator is added because the text is later compared with GameFolder::Text(), which
        // ends in one.
        const std::string second = (box.root / "second").string() + Sep();
        MemorySettingsStore store;
        AppState state;
        state.install = Installation(box.root / "install");
        ScriptedUi ui;
        ui.found = {box.gameFolder, second};
        // Cuts the list to the row's number of copies: 1 leaves only box.gameFolder, 2 keeps both.
        ui.found.resize(static_cast<std::size_t>(c.found));
        ui.proposeAnswer = c.yes;
        ui.onOptions = [&] {  // the user accepts the second copy
            EXPECT_FALSE(state.gameFolder) << c.name;
            state.gameFolder = GameFolder::Open(second);
            SaveGTA3Path(store, state.gameFolder);
        };
        EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running) << c.name;
        EXPECT_EQ(ui.steps, c.steps) << c.name;
        const std::string chosen = c.yes ? box.gameFolder : second;
        // In the Yes row no options dialog opens and the callback never runs, so RunStartup itself
        // must have stored the proposed folder. In the other rows the callback stored the second
        // copy.
        EXPECT_EQ(store.Read(kAppName, kSection, kKeyGTA3Path, ""), chosen) << c.name;
        ASSERT_TRUE(state.gameFolder) << c.name;
        EXPECT_EQ(state.gameFolder->Text(), chosen) << c.name;
        EXPECT_EQ(state.colPedStats.Count(), 35u) << c.name;  // loaded again from the chosen game
        if (c.found == 1) {
            EXPECT_EQ(ui.lastText, "GTA3 was found in this folder:\r\n" + box.gameFolder + "\r\n\r\nDo you want to use it?");
        }
        if (!c.yes) {
            // The dialog receives the whole list, including a single copy the user has just
            // declined.
            EXPECT_EQ(ui.optionsFound, ui.found) << c.name;
        }
    }
}

TEST(Startup, AUsableStoredFolderWinsOverAnythingFound) {
    Sandbox box;
    box.MarkExtracted();
    MemorySettingsStore store;
    store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    // Would show up as a "find" step if the start searched at all; a usable stored folder makes
    // the search unnecessary.
    ui.found = {(box.root / "elsewhere").string() + Sep()};
    EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
    EXPECT_EQ(ui.steps, (Steps{"fill", "show"}));
    ASSERT_TRUE(state.gameFolder);
    EXPECT_EQ(state.gameFolder->Text(), box.gameFolder);
}

TEST(Startup, AFirstStartOnAGameThatWroteItsTextureCacheAnewOffersNoRepair) {
    // The game builds txd.img by writing each dictionary of gta3 anew: other
    // bytes, the same textures. Only a real difference is offered for repair.
    using kerb::gameview::Rebuild;
    for (bool halfUndone : {false, true}) {
        for (Rebuild how : {Rebuild::WrittenAnew, Rebuild::WrittenAnewWithoutDxt}) {
            SCOPED_TRACE(::testing::Message() << (how == Rebuild::WrittenAnew ? "with DXT" : "DXT decoded")
                                            << (halfUndone ? ", a switch the game half undid" : ""));
            Sandbox box;
            // Done before the start, so the rebuilt archive is what the first read of the game's
            // state meets.
            kerb::gameview::RebuildTxdArchive(box.copy.game, how);
            MemorySettingsStore store;
            store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
            AppState state;
            state.install = Installation(box.root / "install");
            ScriptedUi ui;
            ui.onExtract = [&] {
                // A real extraction, not MarkExtracted, because the game is compared with the
                // catalogue and that needs the files' true contents.
                RunExtraction(state.install, *state.gameFolder, {});
                if (!halfUndone) return;
                // army's model into gta3 under cop's name, as a switch of models alone would.
                modArchive gta3;
                gta3.ReadDirectory(state.gameFolder->Archive(GameArchive::Models));
                kerb::testing::AppendFile(gta3, ResolveCase(box.root / "install" / "data" / "models" / "army" / "army.dff"),
                                          "cop.dff");
                // Sets the old record aside, so that cop.dff names the bytes just appended.
                gta3.RenameEntry("cop.dff", "cop.dff.old");
            };
            EXPECT_EQ(RunStartup(state, store, ui), StartupOutcome::Running);
            Steps want = {"confirm:Please confirm", "fill", "show", "extract"};
            if (halfUndone) want.push_back("repair:Repair");
            EXPECT_EQ(ui.steps, want);
            EXPECT_TRUE(state.gameStateError.empty()) << state.gameStateError;
            // Asserted first, because empty lists from a state that was never read would pass the
            // next two checks for the wrong reason.
            ASSERT_TRUE(state.game.read);
            // In the half-undone case one entry, cop, is counted in both lists: its model is
            // army's while its textures are still its own. A rebuild alone gives 0 in both.
            EXPECT_EQ(state.game.NotOwn().size(), halfUndone ? 1u : 0u);
            EXPECT_EQ(state.game.Drifted().size(), halfUndone ? 1u : 0u);
        }
    }
}

// The window's start begins the load before the window is built: the start
// goes on from it as from a load of its own, the questions included.
TEST(Startup, ALoadMadeAsideGoesOnAsTheStartsOwnLoad) {
    struct Case {
        const char* name;
        bool extracted;
        bool storeGame;
        bool walkStylesThere;
        Steps steps;
    };
    const Case cases[] = {
        {"extracted, nothing to ask", true, true, true, {"fill", "show"}},
        {"a first run", false, true, true, {"confirm:Please confirm", "fill", "show", "extract"}},
        {"no folder stored", true, false, true, {"find", "options", "message:Need path"}},
        {"a loader's problem", true, true, false, {"fill", "show", "problems"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (c.extracted) box.MarkExtracted();
        if (!c.walkStylesThere) fs::remove(box.root / "install" / "data" / "WalkStyles.kwf");
        MemorySettingsStore store;
        if (c.storeGame) store.Write(kAppName, kSection, kKeyGTA3Path, box.gameFolder);
        AppState state;
        state.install = Installation(box.root / "install");
        ScriptedUi ui;
        ui.onExtract = [&] { box.MarkExtracted(); };
        // Declared outside the block so that it outlives the load object, which is destroyed
        // before the state is checked.
        StartupOutcome outcome;
        {
            // Takes the state and the store as they are now, so the install path, the stored
            // folder and any removed file must be settled before this line.
            DataLoadAside loading(state, store);
            outcome = RunStartup(state, store, ui, &loading);
        }
        EXPECT_EQ(outcome, c.storeGame ? StartupOutcome::Running : StartupOutcome::EndedWithoutFolder);
        EXPECT_EQ(ui.steps, c.steps);
        // Without a folder the start ended early, so there is no loaded game data to check.
        if (!c.storeGame) continue;
        EXPECT_EQ(state.colModels.Count(), 92u);
        EXPECT_EQ(state.colPedStats.Count(), 35u);
        EXPECT_EQ(state.colWalkStyles.Empty(), !c.walkStylesThere);
        EXPECT_EQ(state.problems.empty(), c.walkStylesThere) << FormatProblems(state.problems);
        ASSERT_TRUE(state.gameFolder);
        EXPECT_EQ(state.gameFolder->Text(), box.gameFolder);
    }
}

// What the load aside lets out reaches the start where its own load would have thrown it.
TEST(Startup, AFailedLoadMadeAsideThrowsAtTheStart) {
    struct FailingStore : MemorySettingsStore {
        std::string Read(const std::string&, const std::string&, const std::string&, const std::string&) override {
            throw Error("The settings cannot be read.");
        }
    };
    Sandbox box;
    FailingStore store;
    AppState state;
    state.install = Installation(box.root / "install");
    ScriptedUi ui;
    // The failing read must not escape from here: EXPECT_THROW covers only the next call, so an
    // exception from the constructor would fail the test.
    DataLoadAside loading(state, store);
    EXPECT_THROW(RunStartup(state, store, ui, &loading), Error);
    // The error arrives before any UI step, so the user has seen neither a question nor a window.
    EXPECT_TRUE(ui.steps.empty());
}
