// The operations both front ends call: their refusals, the state read after
// them, and what each leaves in the game and the catalogue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/faults.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gameview.h"
#include "rwwriter.h"
#include "samplegame/samplegame.h"
#include "session/asinstalled.h"
#include "session/operations.h"
#include "support/extracted.h"
#include "support/sessiongame.h"
#include "support/samplecopy.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kerb;
using ::testing::HasSubstr;

namespace {

class Operations : public kerb::testing::SessionGame<Operations> {
public:
    static constexpr const char* kFolder = "kerb-operations";
    void SetUp() override {
        kerb::testing::SessionGame<Operations>::SetUp();
        if (HasFatalFailure()) return;
    }

    const EntryState& StateOf(const std::string& id) const {
        const EntryState* e = state.game.Find(false, Model(id).sFullName);
        if (!e) throw std::runtime_error("no state of " + id);
        return *e;
    }
    std::string Archives() const {
        const fs::path models = dir_ / "game" / "models";
        return ReadFileBytes(models / "gta3.dir") + ReadFileBytes(models / "gta3.img") +
               ReadFileBytes(models / "txd.dir") + ReadFileBytes(models / "txd.img");
    }

    RecordingPrompter prompter;
};


// A model and texture dictionary the readers and the painter accept.
void WriteDrawable(const fs::path& dff, const fs::path& txd) {
    rwtest::ClumpSpec clump;
    clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, "skin", ""})};
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {200, 40, 40, 255});
    fs::create_directories(dff.parent_path());
    WriteWholeOrNothing(dff, rwtest::WriteModel({clump}));
    WriteWholeOrNothing(txd, rwtest::WriteTextureDictionary({rwtest::EncodeTexture("skin", rw::kFormat8888, 4, 4, px)}));
}

// Every operation that changes the game refuses before it reads anything, and
// says why: the front ends word the reason.
TEST_F(Operations, RefuseBeforeAnythingIsReadOrWritten) {
    struct Case {
        const char* name;
        std::function<void(Operations&)> setUp;
        std::function<void(Operations&)> run;
        Refusal why;
    };
    auto noGame = [](Operations& t) { t.state.gameFolder.reset(); };
    auto notExtracted = [](Operations& t) { fs::remove(t.state.install.FirstRunMarker()); };
    auto noLibrary = [](Operations& t) { t.state.ownLibrary.clear(); };
    auto doSwitch = [](Operations& t) { SwitchEntry(t.state, t.Model("cop"), t.Model("army"), false, t.prompter); };
    auto restoreAll = [](Operations& t) { RestoreAllEntries(t.state); };
    auto install = [](Operations& t) { InstallOwn(t.state, "Mine", OwnFileCheck{}, {t.Model("cop")}, false, t.prompter); };
    auto preview = [](Operations& t) { DrawPreviewOf(t.state, t.Model("cop")); };
    auto readState = [](Operations& t) { ReadStateOrThrow(t.state); };
    const Case cases[] = {
        {"switch without a game", noGame, doSwitch, Refusal::NoGameFolder},
        {"switch before the extraction", notExtracted, doSwitch, Refusal::NotExtracted},
        {"restore all without a game", noGame, restoreAll, Refusal::NoGameFolder},
        {"restore all before the extraction", notExtracted, restoreAll, Refusal::NotExtracted},
        {"state before the extraction", notExtracted, readState, Refusal::NotExtracted},
        {"install without a game", noGame, install, Refusal::NoGameFolder},
        {"install without a library", noLibrary, install, Refusal::NoOwnLibrary},
        {"preview before the extraction", notExtracted, preview, Refusal::NotExtracted},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setUp(*this);
        const std::string before = Archives();
        try {
            c.run(*this);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const Refused& e) {
            EXPECT_EQ(e.why, c.why) << c.name;
            EXPECT_NE(std::string(e.what()), "") << c.name;
        }
        EXPECT_EQ(Archives(), before) << c.name;
        EXPECT_FALSE(state.game.read) << c.name << ": the state was read";
        EXPECT_TRUE(prompter.prompts.empty()) << c.name;
        TearDown();
    }
}

// A switch and a restore leave what the game loads read again, so neither
// front end reads it itself.
TEST_F(Operations, ASwitchAndARestoreReadTheStateAfterwards) {
    const SwitchResult r = SwitchEntry(state, Model("cop"), Model("army"), false, prompter);
    ASSERT_TRUE(r.Complete()) << r.Describe();
    ASSERT_TRUE(state.game.read) << state.gameStateError;
    EXPECT_FALSE(StateOf("cop").IsOwn());
    EXPECT_EQ(StateOf("cop").model.entryId, "army");

    const SwitchResult back = SwitchEntry(state, Model("cop"), Model("cop"), false, prompter);
    ASSERT_TRUE(back.Complete()) << back.Describe();
    EXPECT_TRUE(StateOf("cop").IsOwn());
}

// A front end that ends with the switch skips the read: the switch is made
// all the same and what was read before stays as it was.
TEST_F(Operations, ASwitchWhoseStateIsNotNeededLeavesTheStateUnread) {
    ASSERT_FALSE(state.game.read);
    const SwitchResult r =
        SwitchEntry(state, Model("cop"), Model("army"), false, prompter, StateAfter::NotNeeded);
    ASSERT_TRUE(r.Complete()) << r.Describe();
    EXPECT_FALSE(state.game.read);
    ReadState(state);
    ASSERT_TRUE(state.game.read) << state.gameStateError;
    EXPECT_EQ(StateOf("cop").model.entryId, "army");
}

// Whatever the switch managed is what the state shows: a replacement whose
// catalogue files are gone switches nothing, and the state is read all the same.
TEST_F(Operations, AFailedSwitchStillReadsTheState) {
    // Not army's: its texture dictionary marks the extraction as done.
    const EntryFilePaths files = Installation::EntryFiles(Model("cop"));
    ASSERT_TRUE(fs::remove(ResolveCase(files.dff)));
    ASSERT_TRUE(fs::remove(ResolveCase(files.txd)));
    const SwitchResult r = SwitchEntry(state, Model("army"), Model("cop"), false, prompter);
    EXPECT_FALSE(r.Complete());
    EXPECT_FALSE(prompter.prompts.empty()) << "the missing files are told";
    ASSERT_TRUE(state.game.read) << state.gameStateError;
    EXPECT_TRUE(StateOf("army").IsOwn());
}

TEST_F(Operations, RestoreAllGivesEveryEntryItsOwnFilesAndReadsTheState) {
    ASSERT_TRUE(SwitchEntry(state, Model("cop"), Model("army"), false, prompter).Complete());
    ASSERT_TRUE(SwitchEntry(state, Model("army"), Model("cop"), false, prompter).Complete());
    ASSERT_EQ(EntriesToRestore(state.game).size(), 2u);
    const BatchResult r = RestoreAllEntries(state);
    EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
    EXPECT_EQ(r.items.size(), 2u);
    EXPECT_TRUE(EntriesToRestore(state.game).empty());
}

// An install adds the files to the library, switches the targets to them,
// and leaves the library's entries and the state read again.
TEST_F(Operations, AnInstallReloadsTheLibraryAndTheState) {
    const fs::path dff = dir_ / "download" / "mine.dff", txd = dir_ / "download" / "mine.txd";
    WriteDrawable(dff, txd);
    const OwnFileCheck check = CheckOwnFilesFor(state, dff, txd);
    ASSERT_FALSE(check.Refused()) << check.Describe();
    EXPECT_GT(DrawOwnPreview(check).width, 0);

    const OwnInstallResult r = InstallOwn(state, "Mine", check, {Model("cop")}, false, prompter);
    ASSERT_TRUE(r.Complete()) << r.targets.Describe("Installed", "Not installed");
    ASSERT_EQ(state.colOwnModels.Count(), 1u);
    EXPECT_EQ(state.colOwnModels.At(0).sName, "Mine");
    EXPECT_TRUE(StateOf("cop").model.entryIsOwnModel);
}

// An own model installed once is an entry like the catalogue's: put on more
// targets by the switch, renamed, and removed only once the game no longer
// loads it anywhere.
TEST_F(Operations, AnOwnModelIsAnEntryPutOnMoreTargetsRenamedAndRemoved) {
    const fs::path dff = dir_ / "download" / "mine.dff", txd = dir_ / "download" / "mine.txd";
    WriteDrawable(dff, txd);
    const OwnFileCheck check = CheckOwnFilesFor(state, dff, txd);
    ASSERT_TRUE(InstallOwn(state, "Mine", check, {Model("cop")}, false, prompter).Complete());
    const std::string libraryBefore = state.colOwnModels.At(0).sPath.string();

    for (const char* id : {"army", "medic"}) {
        const clsModel mine = FindOwn(state, "own:Mine");
        ASSERT_TRUE(SwitchEntry(state, Model(id), mine, false, prompter).Complete()) << id;
    }
    ASSERT_EQ(state.colOwnModels.Count(), 1u) << "put on, not installed again";
    const gameview::GameView game(dir_ / "game");
    for (const char* id : {"cop", "army", "medic"}) {
        EXPECT_EQ(game.DffBytes(id), gameview::SectorPadded(ReadFileBytes(dff))) << id;
        EXPECT_EQ(game.TxdBytes(id), gameview::SectorPadded(ReadFileBytes(txd))) << id;
        EXPECT_EQ(SourceName(StateOf(id).model), "Mine (own model)") << id;
    }

    // In use: refused, with the entries named, and the library keeps it.
    try {
        RemoveOwn(state, FindOwn(state, "mine"));
        ADD_FAILURE() << "removed while the game loads it";
    } catch (const Error& e) {
        for (const char* id : {"cop", "army", "medic"})
            EXPECT_THAT(e.what(), HasSubstr(Model(id).sFullName));
        EXPECT_THAT(e.what(), HasSubstr("Restore those first"));
    }
    ASSERT_EQ(state.colOwnModels.Count(), 1u);

    // Renamed: the folder and the switches stay, the name follows everywhere.
    RenameOwn(state, FindOwn(state, "Mine"), "  Yours\t ");
    ASSERT_EQ(state.colOwnModels.Count(), 1u);
    EXPECT_EQ(state.colOwnModels.At(0).sName, "Yours");
    EXPECT_EQ(state.colOwnModels.At(0).sPath.string(), libraryBefore);
    EXPECT_EQ(SourceName(StateOf("army").model), "Yours (own model)");
    EXPECT_EQ(FindOwn(state, "mine").sName, "Yours") << "its id, the folder's name, stays";
    EXPECT_THROW(RenameOwn(state, FindOwn(state, "Yours"), " \t"), Error);

    // Restored everywhere, it goes; its folder with it.
    for (const char* id : {"cop", "army", "medic"})
        ASSERT_TRUE(SwitchEntry(state, Model(id), Model(id), false, prompter).Complete()) << id;
    RemoveOwn(state, FindOwn(state, "yours"));
    EXPECT_EQ(state.colOwnModels.Count(), 0u);
    EXPECT_FALSE(fs::exists(libraryBefore));
    ASSERT_TRUE(fs::is_directory(state.ownLibrary));
    EXPECT_TRUE(fs::is_empty(state.ownLibrary)) << "no work folder left behind";
    EXPECT_THROW(FindOwn(state, "yours"), Error);
}

// Two own models keep two names: a rename to the other's is refused, and a
// name shared by two (made outside the tool) is told, not guessed.
TEST_F(Operations, OwnModelNamesStayApart) {
    const fs::path dir = dir_ / "download";
    WriteDrawable(dir / "a.dff", dir / "a.txd");
    rwtest::ClumpSpec clump;
    clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, "other", ""})};
    WriteWholeOrNothing(dir / "b.dff", rwtest::WriteModel({clump}));
    std::vector<std::uint8_t> px(64, 90);
    WriteWholeOrNothing(dir / "b.txd",
                        rwtest::WriteTextureDictionary({rwtest::EncodeTexture("other", rw::kFormat8888, 4, 4, px)}));
    ASSERT_TRUE(InstallOwn(state, "First", CheckOwnFilesFor(state, dir / "a.dff", dir / "a.txd"), {Model("cop")},
                           false, prompter).Complete());
    ASSERT_TRUE(InstallOwn(state, "Second", CheckOwnFilesFor(state, dir / "b.dff", dir / "b.txd"), {Model("army")},
                           false, prompter).Complete());
    ASSERT_EQ(state.colOwnModels.Count(), 2u);
    EXPECT_THROW(RenameOwn(state, FindOwn(state, "Second"), "FIRST"), Error);
    EXPECT_EQ(FindOwn(state, "Second").sName, "Second");

    WriteWholeOrNothing(fs::path(FindOwn(state, "Second").sPath) / "model.des", "\"First\"\r\n");
    Problems ignored;
    state.colOwnModels = {};
    LoadOwnModels(state.ownLibrary, state.colOwnModels, ignored);
    try {
        FindOwn(state, "first");
        ADD_FAILURE() << "an ambiguous name was taken";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Several own models"));
    }
    EXPECT_EQ(FindOwn(state, "second").sName, "First") << "the id still names one";
}

// A save comes back with what it broke, and only that: a line that broke a
// rule before is no news the second time.
TEST_F(Operations, ASaveReturnsOnlyTheRulesItBroke) {
    clsPedGroup group = state.colPedGroups.At(0);
    const std::string name = group.sId;
    group.sPeds[0] = "ghost";
    const Problems first = SaveEdit(state, name, group);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_THAT(FormatProblem(first[0]), HasSubstr("names ghost, which is not a ped of default.ide"));
    EXPECT_EQ(state.colPedGroups.Find(name)->sPeds[0], "ghost");

    group.sPeds[1] = "ghost";
    EXPECT_TRUE(SaveEdit(state, name, group).empty());
}

TEST_F(Operations, ASaveThatFailsChangesNothing) {
    const fs::path file = state.dataGameFolder->Path(GameFile::PedStats);
    fs::remove(file);
    clsPedStat stat = state.colPedStats.At(0);
    const clsPedStat held = stat;
    stat.nFear = static_cast<std::int16_t>(stat.nFear == 5 ? 6 : 5);
    EXPECT_THROW(SaveEdit(state, stat.sId, stat), Error);
    EXPECT_EQ(state.colPedStats.Find(held.sId)->nFear, held.nFear);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Operations, APreviewIsWrittenAsAPngPicture) {
    const EntryFilePaths cop = Installation::EntryFiles(Model("cop"));
    fs::remove(ResolveCase(cop.dff));
    fs::remove(ResolveCase(cop.txd));
    WriteDrawable(cop.dff, cop.txd);
    const fs::path png = dir_ / "cop.png";
    WritePreviewPng(state, Model("cop"), png);
    const std::string bytes = ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // An entry without its files names the file it lacks, and writes nothing.
    ASSERT_TRUE(fs::remove(ResolveCase(Installation::EntryFiles(Model("army")).dff)));
    const fs::path none = dir_ / "army.png";
    try {
        WritePreviewPng(state, Model("army"), none);
        ADD_FAILURE() << "drawn without its model file";
    } catch (const Error& e) {
        EXPECT_THAT(FoldCase(e.what()), HasSubstr("army.dff"));
    }
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(Operations, ArchiveRecordsAreTheDirectoryInItsOrder) {
    const std::vector<ArchiveRecord> records = ReadArchiveRecords(state, GameArchive::Models);
    ASSERT_FALSE(records.empty());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].index, std::to_string(i));
    bool cop = false;
    for (const ArchiveRecord& r : records) cop = cop || EqualsNoCase(r.fileName, "cop.dff");
    EXPECT_TRUE(cop);
}

// The extraction runs once: asked again it writes nothing; and an entry the
// archive does not hold is named as missing.
TEST(Extraction, RunsOnceAndNamesWhatTheArchiveLacks) {
    kerb::testing::SampleCopy copy("kerb-extract-op");
    AppState state;
    state.install = Installation(copy.install);
    state.gameFolder = GameFolder::Open(copy.GameText());
    fs::create_directories(state.install.ModelsFolder() / "nosuch");
    WriteWholeOrNothing(state.install.ModelsFolder() / "nosuch" / "model.des", "Nobody, at all\r\n");
    LoadCollections(state);
    ASSERT_TRUE(state.install.ExtractionNeeded());

    std::size_t captions = 0;
    const ExtractOutcome first = ExtractCatalogue(state, [&](const std::string&) { ++captions; });
    EXPECT_FALSE(first.alreadyExtracted);
    EXPECT_GT(first.extraction.filesWritten, 0);
    EXPECT_GT(captions, 0u);
    EXPECT_FALSE(first.Complete());
    ASSERT_EQ(first.missing.size(), 2u);
    EXPECT_EQ(first.missing[0].filename(), "nosuch.dff");
    EXPECT_EQ(first.missing[1].filename(), "nosuch.txd");
    EXPECT_FALSE(state.install.ExtractionNeeded());

    const ExtractOutcome again = ExtractCatalogue(state, {});
    EXPECT_TRUE(again.alreadyExtracted);
    EXPECT_TRUE(again.Complete());
    EXPECT_EQ(again.extraction.filesWritten, 0);

    state.gameFolder.reset();
    EXPECT_THROW(ExtractCatalogue(state, {}), Refused);
}

}  // namespace

namespace kerb {
namespace {

const char* const kTextFiles[] = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};

struct FirstRun {
    FirstRun() : copy("kerb-extract-backups") {
        state.install = Installation(copy.install);
        state.gameFolder = GameFolder::Open(copy.GameText());
        for (const char* f : kTextFiles) original.push_back(ReadFileBytes(copy.game / "data" / f));
    }
    // The first run as the extract command makes it: the backups staged at the load.
    ExtractOutcome Extract() {
        LoadCollections(state, kAllData | kBackupsWithExtraction);
        return ExtractCatalogue(state, {});
    }
    // Each backup is whole, or (`orNone`) not there at all; never torn.
    void ExpectBackups(bool orNone) const {
        for (std::size_t i = 0; i < 4; ++i) {
            const fs::path backup = copy.game / "data" / (std::string(kTextFiles[i]) + ".old");
            if (orNone && !fs::exists(backup)) continue;
            ASSERT_TRUE(fs::exists(backup)) << backup;
            EXPECT_EQ(ReadFileBytes(backup), original[i]) << backup;
        }
    }
    bool WorkFileLeft() const {
        for (const auto& e : fs::directory_iterator(copy.game / "data"))
            if (e.path().filename().string().starts_with("TEMP")) return true;
        return false;
    }
    kerb::testing::SampleCopy copy;
    AppState state;
    std::vector<std::string> original;
};

// The backups the extract command's load stages are made by the extraction:
// written before the copies, renamed after their flush and before the marker;
// where no extraction runs they are made by themselves.
TEST(Extraction, TheBackupsStagedAtTheLoadAreMadeWithTheExtraction) {
    FirstRun run;
    LoadCollections(run.state, kAllData | kBackupsWithExtraction);
    ASSERT_TRUE(run.state.stagedBackups);
    EXPECT_EQ(run.state.stagedBackups->WorkFiles().size(), 4u);
    EXPECT_FALSE(fs::exists(run.copy.game / "data" / "ped.dat.old")) << "made before the extraction";
    std::vector<std::string> order;
    ExtractOutcome r;
    {
        faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
            if (point == "replace.rename" || point == "extract.sync" || point == "extract.write")
                order.push_back(std::string(point) + " " + file.filename().string());
        });
        r = ExtractCatalogue(run.state, {});
    }
    EXPECT_TRUE(r.Complete());
    EXPECT_TRUE(r.backups.empty()) << FormatProblems(r.backups);
    EXPECT_TRUE(r.recorded) << r.record;
    run.ExpectBackups(false);
    EXPECT_FALSE(run.WorkFileLeft());
    const auto at = [&](const std::string& s) {
        return std::find_if(order.begin(), order.end(), [&](const std::string& o) { return EqualsNoCase(o, s); }) -
               order.begin();
    };
    const auto sync = std::find_if(order.begin(), order.end(), [](const std::string& s) {
                          return s.starts_with("extract.sync");
                      }) - order.begin();
    EXPECT_LT(sync, at("replace.rename ped.dat.old"));
    EXPECT_LT(at("replace.rename default.ide.old"), at("extract.write army.txd"));

    // Extracted already: a backup staged again is made by itself.
    fs::remove(run.copy.game / "data" / "ped.dat.old");
    const ExtractOutcome again = run.Extract();
    EXPECT_TRUE(again.alreadyExtracted);
    EXPECT_TRUE(again.backups.empty()) << FormatProblems(again.backups);
    run.ExpectBackups(false);
    EXPECT_FALSE(run.WorkFileLeft());
}

TEST(Extraction, ABackupThatCannotBeMadeWithTheExtractionIsReportedAndTheRestIsMade) {
    FirstRun run;
    faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
        if (point == "replace.rename" && file.filename() == "ped.dat.old") throw Error("injected failure");
    });
    const ExtractOutcome r = run.Extract();
    EXPECT_TRUE(r.Complete());
    ASSERT_EQ(r.backups.size(), 1u);
    EXPECT_THAT(FormatProblem(r.backups[0]), HasSubstr("ped.dat"));
    EXPECT_THAT(FormatProblem(r.backups[0]), HasSubstr("the first-run backup could not be made"));
    EXPECT_FALSE(fs::exists(run.copy.game / "data" / "ped.dat.old"));
    EXPECT_TRUE(fs::exists(run.copy.game / "data" / "pedstats.dat.old"));
    EXPECT_FALSE(run.WorkFileLeft());
}

// The archives' digests the record takes while the extraction copies are
// the ones it would take after it: the same record as one made on its own.
TEST(Extraction, TheRecordTakenWhileTheExtractionCopiesIsTheRecordTakenAfterIt) {
    FirstRun withExtraction, alone;
    ASSERT_TRUE(withExtraction.Extract().recorded);
    const RecordOutcome r = RecordGameAsInstalled(alone.state.install, *alone.state.gameFolder);
    ASSERT_TRUE(r.recorded) << r.text;
    auto record = [](const FirstRun& run) {
        const fs::path folder = run.state.install.DataFolder() / kRecordFolderName;
        std::string text = ReadFileBytes(folder / "record.txt");
        text.erase(0, text.find('\n'));  // the game's folder differs
        for (int i = 0; i < 6; ++i) text += ReadFileBytes(folder / ("copy-" + std::to_string(i)));
        return text;
    };
    const std::string made = record(withExtraction);
    EXPECT_THAT(made, HasSubstr("archive\tmodels\t"));
    EXPECT_EQ(made, record(alone));
}

#ifndef _WIN32
// Killed between the steps of the first run: each backup whole or not there,
// never torn; the next run makes every one and leaves no work file.
TEST(Extraction, KilledBetweenTheStepsEachBackupIsWholeOrNotThere) {
    struct Case {
        const char* point;
        const char* file;  // the point's file name, or any when null
    } cases[] = {{"extract.sync", nullptr},
                 {"replace.rename", "pedgrp.dat.old"},
                 {"batch.folder", nullptr},
                 {"extract.write", "army.txd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        FirstRun run;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            faults::SetHook([&](std::string_view point, const fs::path& file) {
                if (point == c.point && (!c.file || EqualsNoCase(file.filename().string(), c.file))) ::_exit(3);
            });
            run.Extract();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the kill was never reached";
        run.ExpectBackups(true);
        ASSERT_TRUE(run.state.install.ExtractionNeeded());
        const ExtractOutcome r = run.Extract();
        EXPECT_TRUE(r.Complete());
        run.ExpectBackups(false);
        EXPECT_FALSE(run.WorkFileLeft());
    }
}
#endif

}  // namespace
}  // namespace kerb
