// The first-run extraction: which entries land in which catalogue folder, and what the window is told.
#include "archive/extraction.h"

#include <algorithm>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/dirrecord.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/replacebatch.h"
#include "core/textfile.h"
#include "fixture.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace kerb {
namespace {

using namespace kerb::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

class ExtractionTest : public ::testing::Test {
protected:
    ExtractionTest() {
        folders = Folders::For((tmp.path() / "install").string(), (tmp.path() / "game").string());
        for (const char* id : {"cop", "army", "medic"}) WriteBytes(Models() / id / "model.des", "x\r\n");
        for (const char* id : {"army", "mickyh"}) WriteBytes(Heads() / id / "model.des", "x\r\n");
    }
    fs::path Models() const { return fs::path(folders.install.ModelsText()); }
    fs::path Heads() const { return fs::path(folders.install.HeadsText()); }
    fs::path GameFile(const char* name) const { return tmp.path() / "game" / "models" / name; }
    void Game(const std::vector<ArchiveEntry>& entries) {
        WriteArchive(GameFile("gta3.dir"), GameFile("gta3.img"), entries);
    }
    ExtractionResult Run() {
        return RunExtraction(folders.install, *folders.game, [this](const std::string& c) { captions.push_back(c); });
    }
    TempFolder tmp;
    Folders folders;
    std::vector<std::string> captions;
};

TEST_F(ExtractionTest, CopiesMatchingEntriesIntoTheirFoldersUnderTheArchivesSpelling) {
    const std::string copDff = Content("cop.dff", 5000), copTxd = Content("cop.txd", 2048),
                      armyDff = Content("army.dff", 100), mickyTxd = Content("mickyh", 3000);
    Game({{"cop.DFF", copDff},
          {"COP.TXD", copTxd},
          {"army.dff", armyDff},          // a model folder and a head folder: the model wins
          {"MICKYh.TXD", mickyTxd},       // only a head folder
          {"army.col", "collision"},      // other endings: counted, not shown
          {"nobody.dff", "unmatched"}});  // shown, but no folder takes it
    const ExtractionResult r = Run();

    EXPECT_EQ(r.entries, 6);
    EXPECT_EQ(r.filesWritten, 4);
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_THAT(captions, ElementsAre("Extracting : (16%) cop.dff", "Extracting : (33%) cop.txd",
                                      "Extracting : (50%) army.dff", "Extracting : (66%) mickyh.txd",
                                      "Extracting : (100%) nobody.dff"));
    EXPECT_EQ(Bytes(Models() / "cop" / "cop.DFF"), gameview::SectorPadded(copDff));
    EXPECT_EQ(Bytes(Models() / "cop" / "COP.TXD"), copTxd);
    EXPECT_EQ(Bytes(Models() / "army" / "army.dff"), gameview::SectorPadded(armyDff));
    EXPECT_EQ(Bytes(Heads() / "mickyh" / "MICKYh.TXD"), gameview::SectorPadded(mickyTxd));
    EXPECT_FALSE(fs::exists(Heads() / "army" / "army.dff"));
    // What the switch later asks for in lower case is found through the resolver.
    EXPECT_TRUE(FileExists(folders.install.ModelsText() + Sep() + "cop" + Sep() + "cop.txd"));
    EXPECT_TRUE(FileExists(folders.install.ModelsText() + Sep() + "cop" + Sep() + "cop.dff"));
    // Each folder holds its description and the extracted files, nothing half-written.
    EXPECT_EQ(std::distance(fs::directory_iterator(Models() / "cop"), fs::directory_iterator()), 3);
}

TEST_F(ExtractionTest, ARerunReplacesFilesUnderTheirSpellingOnDisk) {
    WriteBytes(Models() / "cop" / "cop.txd", "from an earlier run");
    WriteBytes(Models() / "army" / "army.dff", "older");
    Game({{"COP.TXD", "cop txd"}, {"army.dff", "army dff"}, {"ARMY.DFF", "army again"}});
    EXPECT_EQ(Run().filesWritten, 2);
    // One file per name: the one already there, with the bytes of the record the game loads (the first).
    EXPECT_THAT(Snapshot(Models() / "cop"), ElementsAre(Pair("cop.txd", gameview::SectorPadded("cop txd")),
                                                        Pair("model.des", "x\r\n")));
    EXPECT_THAT(Snapshot(Models() / "army"), ElementsAre(Pair("army.dff", gameview::SectorPadded("army dff")),
                                                         Pair("model.des", "x\r\n")));
}

TEST_F(ExtractionTest, CopiesTheRecordTheGameLoadsForEachName) {
    // Before the record the game takes: records it would skip. After it: later records of the same name.
    std::string dir, img;
    auto add = [&](const std::string& field, const std::string& bytes) {
        dir += dir::EncodeText(static_cast<std::int32_t>(img.size() / 2048),
                               static_cast<std::int32_t>((bytes.size() + 2047) / 2048), field);
        img += gameview::SectorPadded(bytes);
    };
    add("cop.dff", "");                          // no sectors: not live
    add("cop.Dff", "odd ending");                // the game takes only dff/DFF
    add("cop.dff.old", "set aside");             // a renamed original
    add(std::string("cop.dff   "), "padded");   // a space-padded name is "dff   " to the game
    add("COP.DFF", "the one the game loads");
    add("cop.dff", "a later duplicate");
    add(std::string("medic.txd\0old", 13), "cut at the NUL");  // the game reads "medic.txd"
    add("medic.TXD", "later");
    add("army.dff", "");                         // the only army.dff has no sectors
    WriteBytes(GameFile("gta3.dir"), dir);
    WriteBytes(GameFile("gta3.img"), img);

    const ExtractionResult r = Run();
    EXPECT_EQ(r.filesWritten, 2);
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_THAT(Snapshot(Models() / "cop"), ElementsAre(Pair("COP.DFF", gameview::SectorPadded("the one the game loads")),
                                                        Pair("model.des", "x\r\n")));
    EXPECT_THAT(Snapshot(Models() / "medic"), ElementsAre(Pair("medic.txd", gameview::SectorPadded("cut at the NUL")),
                                                          Pair("model.des", "x\r\n")));
    EXPECT_THAT(Snapshot(Models() / "army"), ElementsAre(Pair("model.des", "x\r\n")));
    // What was copied is what the game itself reads.
    const gameview::GameView game(tmp.path() / "game");
    EXPECT_EQ(Bytes(Models() / "cop" / "COP.DFF"), *game.DffBytes("cop"));
    EXPECT_EQ(Bytes(Models() / "medic" / "medic.txd"), *game.TxdBytes("medic"));
    EXPECT_FALSE(game.DffBytes("army"));
    // The captions still follow every record named .dff or .txd once NULs and padding are dropped.
    EXPECT_EQ(captions.size(), 7u);
}

TEST_F(ExtractionTest, ManyRecordsOfOneNameAreCopiedOnce) {
    std::string dir;
    for (int i = 0; i < 5000; ++i) dir += dir::EncodeText(i % 3, 1, i % 2 ? "COP.DFF" : "cop.dff");
    WriteBytes(GameFile("gta3.dir"), dir);
    WriteBytes(GameFile("gta3.img"), Content("img", 3 * 2048));
    int writes = 0;
    faults::ScopedHook hook([&](std::string_view point, const fs::path&) { writes += point == "extract.write"; });
    EXPECT_EQ(Run().filesWritten, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Bytes(Models() / "cop" / "cop.dff"), Content("img", 3 * 2048).substr(0, 2048));
}

TEST_F(ExtractionTest, ACatalogueOfMoreFoldersThanAreHeldOpenGetsEveryFileInItsOwnFolder) {
    // More folders than the extraction holds open, met by the archive in
    // another order than they are listed; every seventh has a file of an
    // earlier run in another letter case, which is replaced, not doubled.
    constexpr int kFolders = 300;
    std::vector<ArchiveEntry> entries;
    for (int k = kFolders - 1; k >= 0; --k) {
        const std::string id = "p" + std::to_string(k);
        WriteBytes((k % 2 ? Models() : Heads()) / id / "model.des", "x\r\n");
        if (k % 7 == 0) WriteBytes((k % 2 ? Models() : Heads()) / id / (ToUpper(id) + ".DFF"), "older");
        entries.push_back({id + ".dff", "dff " + id});
        entries.push_back({id + ".txd", "txd " + id});
    }
    Game(entries);
    const ExtractionResult r = Run();
    EXPECT_EQ(r.filesWritten, 2 * kFolders);
    EXPECT_TRUE(r.skipped.empty());
    for (int k = 0; k < kFolders; ++k) {
        const std::string id = "p" + std::to_string(k);
        const fs::path folder = (k % 2 ? Models() : Heads()) / id;
        const std::string dff = k % 7 == 0 ? ToUpper(id) + ".DFF" : id + ".dff";
        std::vector<std::pair<std::string, std::string>> expected = {
            {dff, gameview::SectorPadded("dff " + id)},
            {"model.des", "x\r\n"},
            {id + ".txd", gameview::SectorPadded("txd " + id)}};
        std::sort(expected.begin(), expected.end());
        ASSERT_TRUE(Snapshot(folder) == expected) << folder;
    }
}

TEST_F(ExtractionTest, FindsFoldersAndArchiveWhateverTheirCase) {
    fs::rename(Models() / "cop", Models() / "Cop");
    WriteArchive(tmp.path() / "game" / "MODELS" / "GTA3.DIR", tmp.path() / "game" / "MODELS" / "GTA3.IMG",
                 {{"cop.dff", "c"}});
    EXPECT_EQ(Run().filesWritten, 1);
    EXPECT_TRUE(fs::exists(Models() / "Cop" / "cop.dff"));
}

TEST_F(ExtractionTest, PercentIsTheWholePartAndOnlyReachesAHundredOnAShownLastEntry) {
    struct Case {
        int entries;
        std::vector<int> shown;  // 1-based positions of .dff entries; the rest are .ifp
        std::vector<std::string> percents;
    };
    const Case cases[] = {
        {7, {1, 2, 3, 4, 5, 6, 7}, {"14", "28", "42", "57", "71", "85", "100"}},
        {100, {29, 57}, {"29", "57"}},  // exact: no float rounding down to 28 or 56
        {4000, {2000, 3999}, {"50", "99"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string dir;
        for (int i = 1; i <= c.entries; ++i) {
            bool dff = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            std::string name = "e";
            name += std::to_string(i);
            name += dff ? ".dff" : ".ifp";
            dir += Record(0, 0, name);
        }
        WriteBytes(GameFile("gta3.dir"), dir);
        WriteBytes(GameFile("gta3.img"), "");
        captions.clear();
        Run();
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < c.shown.size(); ++k)
            expected.push_back("Extracting : (" + c.percents[k] + "%) e" + std::to_string(c.shown[k]) + ".dff");
        EXPECT_EQ(captions, expected);
    }
}

TEST_F(ExtractionTest, UnsafeOrImpossibleEntriesAreSkippedAndReported) {
    Game({{"../cop.dff", "escape"},
          {"cop/../../x.txd", "escape"},
          {"C:cop.dff", "drive"},
          {"co\x01p.txd", "control"},
          {"army.dff", "fine"}});
    // An impossible record among them.
    std::string dir = Bytes(GameFile("gta3.dir")) + Record(-5, 1, "medic.dff") + Record(0, kMaxSectors, "cop.txd");
    WriteBytes(GameFile("gta3.dir"), dir);

    const ExtractionResult r = Run();
    EXPECT_EQ(r.filesWritten, 1);
    ASSERT_EQ(r.skipped.size(), 6u);
    EXPECT_THAT(r.skipped[0].what, HasSubstr("../cop.dff"));
    EXPECT_THAT(r.skipped[3].what, HasSubstr("co?p.txd"));
    EXPECT_THAT(r.skipped[4].what, HasSubstr("medic.dff"));
    EXPECT_THAT(r.skipped[0].file, HasSubstr("gta3.dir"));
    // Nothing landed outside the catalogue folders, nor anywhere but army/.
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(tmp.path()))
        if (e.is_regular_file() && e.path().filename() != "model.des" && e.path() != tmp.path() / "game" / "gta3.exe")
            files.push_back(e.path().filename().string());
    EXPECT_THAT(files, ::testing::UnorderedElementsAre("gta3.dir", "gta3.img", "army.dff"));
}

TEST_F(ExtractionTest, EntriesOfAnArchiveCutShortAreSkippedNotFilledWithZeros) {
    const std::string copDff = Content("cop.dff", 2048), armyDff = Content("army.dff", 3 * 2048);
    Game({{"cop.dff", copDff}, {"army.dff", armyDff}});
    fs::resize_file(GameFile("gta3.img"), 2048 + 100);  // army's record loses two whole sectors

    const ExtractionResult r = Run();
    EXPECT_EQ(r.filesWritten, 1);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_THAT(r.skipped[0].what, HasSubstr("army.dff"));
    EXPECT_THAT(r.skipped[0].what, HasSubstr("gta3.img"));
    EXPECT_EQ(Bytes(Models() / "cop" / "cop.dff"), gameview::SectorPadded(copDff));
    EXPECT_FALSE(fs::exists(Models() / "army" / "army.dff"));
}

TEST_F(ExtractionTest, ArmysTextureDictionaryIsWrittenLastSoACutRunIsOfferedAgain) {
    // Start-up takes models/army/army.txd as the sign of a finished first run.
    Game({{"ARMY.TXD", "army txd"}, {"army.dff", "army dff"}, {"cop.DFF", "cop"}, {"medic.txd", "medic"}});
    std::vector<std::string> order;
    {
        faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
            if (point == "extract.write") order.push_back(file.filename().string());
        });
        EXPECT_EQ(Run().filesWritten, 4);
    }
    EXPECT_THAT(order, ElementsAre("army.dff", "cop.DFF", "medic.txd", "ARMY.TXD"));
    EXPECT_FALSE(folders.install.ExtractionNeeded());
    EXPECT_EQ(std::distance(fs::directory_iterator(Models() / "army"), fs::directory_iterator()), 3);

    // Cut short at any write: either the run looks unfinished, or every file is there.
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        for (const char* id : {"cop", "army", "medic"})
            for (auto& f : fs::directory_iterator(Models() / id))
                if (f.path().filename() != "model.des") fs::remove(f.path());
        std::size_t seen = 0;
        faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
            if (point == "extract.write" && seen++ == k) throw Error("Could not write " + file.string());
        });
        EXPECT_THROW(Run(), Error);
        EXPECT_TRUE(folders.install.ExtractionNeeded());
    }
}

TEST_F(ExtractionTest, EmptyDirectoryNeedsNoDataFile) {
    WriteBytes(GameFile("gta3.dir"), "");
    const ExtractionResult r = Run();
    EXPECT_EQ(r.entries, 0);
    EXPECT_TRUE(captions.empty());
}

TEST_F(ExtractionTest, FailuresStopWithAnErrorAndKeepWhatWasExtracted) {
    // No archive at all.
    try {
        Run();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("gta3.dir"));
    }

    // A write that fails on the second file.
    Game({{"cop.dff", "one"}, {"army.dff", "two"}, {"medic.dff", "three"}});
    int writes = 0;
    faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
        if (point == "extract.write" && ++writes == 2) throw Error("Could not write " + file.string());
    });
    EXPECT_THROW(Run(), Error);
    EXPECT_TRUE(fs::exists(Models() / "cop" / "cop.dff"));
    EXPECT_FALSE(fs::exists(Models() / "army" / "army.dff"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Models() / "army"), fs::directory_iterator()), 1);
}

// Replaces staged before the run (the text files' first-run backups) ride on
// its flush: written before the copies, renamed only once the flush has their
// bytes on the disk, their folder flushed, all before the marker; where the
// file system cannot be flushed as one, each file is flushed on its own.
TEST_F(ExtractionTest, StagedReplacesAreRenamedAfterTheFlushAndBeforeTheMarker) {
    Game({{"ARMY.TXD", "army txd"}, {"cop.DFF", "cop"}, {"medic.txd", "medic"}});
    const fs::path data = tmp.path() / "game" / "data";
    fs::create_directories(data);
    for (bool withoutFileSystemFlush : {false, true}) {
        SCOPED_TRACE(withoutFileSystemFlush ? "no flush of the file system" : "one flush of the file system");
        for (const char* id : {"cop", "army", "medic"})
            for (auto& f : fs::directory_iterator(Models() / id))
                if (f.path().filename() != "model.des") fs::remove(f.path());
        for (const char* f : {"ped.dat.old", "pedstats.dat.old"}) fs::remove(data / f);
        ReplaceBatch staged;
        staged.Add(data / "ped.dat.old", "ped bytes");
        staged.Add(data / "pedstats.dat.old", "stats bytes");
        std::mutex m;
        std::vector<std::string> steps;
        ExtractionResult r;
        {
            faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
                {
                    const std::lock_guard lock(m);
                    steps.push_back(std::string(point) + " " + file.filename().string());
                }
                if (point == "flush.filesystem" && withoutFileSystemFlush) throw Error("no such call");
            });
            r = RunExtraction(folders.install, *folders.game, {}, &staged);
        }
        EXPECT_TRUE(r.alongsideFailed.empty());
        EXPECT_TRUE(r.markerWritten);
        EXPECT_EQ(ReadFileBytes(data / "ped.dat.old"), "ped bytes");
        EXPECT_EQ(ReadFileBytes(data / "pedstats.dat.old"), "stats bytes");
        EXPECT_FALSE(folders.install.ExtractionNeeded());
        auto at = [&](const std::string& step) {
            return std::find(steps.begin(), steps.end(), step) - steps.begin();
        };
        const auto renamed = at("replace.rename ped.dat.old"), folder = at("batch.folder data");
        EXPECT_LT(at("extract.write cop.DFF"), at("extract.sync cop"));
        EXPECT_LT(at("extract.sync cop"), renamed);
        EXPECT_LT(renamed, at("replace.rename pedstats.dat.old"));
        EXPECT_LT(at("replace.rename pedstats.dat.old"), folder);
        EXPECT_LT(folder, at("extract.write ARMY.TXD"));
        // The backups' work files are flushed with the copies: by the one flush
        // of their file system, else each on its own, as every copy then is.
        int eachFile = 0, backups = 0;
        for (const std::string& s : steps) {
            eachFile += s.starts_with("flush.file ");
            backups += s.starts_with("flush.file TEMPped");
        }
        const bool oneFlush = std::count_if(steps.begin(), steps.end(), [](const std::string& s) {
                                  return s.starts_with("flush.filesystem");
                              }) == 1;
#ifdef _WIN32
        // No flush of a whole file system there: every file is flushed on its own.
        EXPECT_FALSE(oneFlush);
        if (true) {
#else
        EXPECT_TRUE(oneFlush);
        if (withoutFileSystemFlush) {
#endif
            EXPECT_EQ(eachFile, 4);
            EXPECT_EQ(backups, 2);
        }
    }
}

// Staged replaces and nothing else to flush: no file system is flushed for
// them; each is flushed on its own.
TEST_F(ExtractionTest, StagedReplacesAloneAreFlushedOneByOne) {
    Game({{"nothing.dff", "not in the catalogue"}});
    const fs::path data = tmp.path() / "game" / "data";
    fs::create_directories(data);
    ReplaceBatch staged;
    staged.Add(data / "ped.dat.old", "ped bytes");
    std::vector<std::string> steps;
    ExtractionResult r;
    {
        faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
            if (point.starts_with("flush.")) steps.push_back(std::string(point) + " " + file.filename().string());
        });
        r = RunExtraction(folders.install, *folders.game, {}, &staged);
    }
    EXPECT_EQ(r.filesWritten, 0);
    EXPECT_TRUE(r.alongsideFailed.empty());
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].starts_with("flush.file TEMPped.dat.old")) << steps[0];
    EXPECT_EQ(ReadFileBytes(data / "ped.dat.old"), "ped bytes");
}

// ---------------------------------------------------------------- flushed together

// The new files of a run, flushed either way: nothing is refused while all
// are there; a file that cannot be flushed on its own is named, the first in
// the order they were added, however many threads flush them.
TEST(FlushTogether, EitherWayFlushesAllAndAFailureNamesTheFirstFileAdded) {
    TempFolder tmp;
    for (const char* f : {"cop", "army"}) fs::create_directories(tmp.path() / f);
    const platform::OpenFolder cop(tmp.path() / "cop"), army(tmp.path() / "army");
    auto fill = [&](FlushTogether& flush) {
        for (int i = 0; i < 60; ++i) {
            const std::string name = "f" + std::to_string(i) + ".dff";
            const platform::OpenFolder& folder = i % 2 ? army : cop;
            WriteBytes(folder.Path() / name, std::string(2048, static_cast<char>(i)));
            flush.Add(folder, name);
        }
    };
    for (auto way : {FlushTogether::Way::FileSystem, FlushTogether::Way::EachFile}) {
        SCOPED_TRACE(way == FlushTogether::Way::EachFile ? "each file" : "the file system");
        FlushTogether flush;
        fill(flush);
        EXPECT_EQ(flush.First(), cop.Path());
        EXPECT_NO_THROW(flush.Flush(way));
        // The folders stay: they are held open.
        for (int i = 0; i < 60; ++i) fs::remove((i % 2 ? army : cop).Path() / ("f" + std::to_string(i) + ".dff"));
    }

    FlushTogether flush;
    fill(flush);
    fs::remove(army.Path() / "f45.dff");
    fs::remove(cop.Path() / "f12.dff");
    try {
        flush.Flush(FlushTogether::Way::EachFile);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("Could not flush " + PathText(cop.Path() / "f12.dff") + " to the disk: "));
    }

    // Dropped unflushed (a run stopped by an error): it goes without waiting on anything.
    FlushTogether dropped;
    fill(dropped);
}

}  // namespace
}  // namespace kerb

namespace kerb {
namespace {

// Counts the writes that reach it.
class CountingBuf : public std::streambuf {
public:
    std::string text;
    int writes = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        ++writes;
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int overflow(int c) override {
        ++writes;
        if (c != EOF) text.push_back(static_cast<char>(c));
        return c;
    }
};

TEST(Captions, ThePaceShowsTheFirstAtOnceHoldsTheRestAndEndsOnTheLast) {
    std::vector<std::string> shown;
    PacedProgress pace([&](const std::string& c) { shown.push_back(c); }, std::chrono::hours(1));
    for (int i = 0; i < 1000; ++i) pace("caption " + std::to_string(i));
    EXPECT_THAT(shown, ElementsAre("caption 0"));
    pace.Finish();
    EXPECT_THAT(shown, ElementsAre("caption 0", "caption 999"));
    pace.Finish();  // nothing held back: nothing shown twice
    EXPECT_EQ(shown.size(), 2u);

    PacedProgress every([&](const std::string& c) { shown.push_back(c); }, std::chrono::seconds(0));
    shown.clear();
    for (int i = 0; i < 3; ++i) every(std::to_string(i));
    every.Finish();
    EXPECT_THAT(shown, ElementsAre("0", "1", "2"));
}

TEST(Captions, TheLogKeepsEveryCaptionInAFewWrites) {
    CountingBuf buf;
    std::ostream out(&buf);
    std::string expected;
    {
        CaptionLog log(out, std::chrono::hours(1));
        for (int i = 0; i < 3856; ++i) {
            const std::string c = "Extracting : (" + std::to_string(i * 100 / 3856) + "%) e" + std::to_string(i) + ".dff";
            log(c);
            expected += c + "\n";
        }
    }
    EXPECT_EQ(buf.text, expected);
    EXPECT_LE(buf.writes, 2);
}

}  // namespace
}  // namespace kerb
