// What the four game text files share: line ends, the first-run backup, the
// rewrite in one step, failures that leave the file as it was, the game-folder
// guard and missing files.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/faults.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gamefixture.h"
#include "peddata/conventions.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "support/folders.h"

using kerb::testing::Folders;

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

// Holds what the loads of all four files fill, so that every format can share one function
// signature. Each load touches its own collection and, where it has one, the list of names that
// goes with it.
struct Collections {
    PedStatCollection stats;
    TextCollection threatAvoidNames;
    PedBehaviorCollection behaviors;
    TextCollection groupPedNames;
    PedGroupCollection groups;
    TextCollection walkStyles;
    PedDefaultCollection defaults;
};

// One game file described as data and functions, so that each shared rule is written once and run
// against every file. `lines` and `edited` carry no line ends; each test joins them with the
// ending it wants to try.
struct Format {
    const char* file;
    std::vector<std::string> lines;
    // Counts what the load keeps as records, not lines: the ped.dat sample has seven lines but two
    // ped types, and default.ide four lines but two peds.
    std::size_t records;
    std::function<std::size_t(const Folders&, Collections&, Problems&)> load;
    std::function<void(const Folders&, const Collections&)> save;
    // Edits that the file cannot hold: each would shift fields or names when read back.
    std::vector<std::function<void(Collections&)>> spoil;
    // One edit it can hold, and the lines after it is saved.
    std::function<void(Collections&)> edit;
    // The whole file again and not just the changed line, so a save that disturbs a comment, an
    // indent or a separator elsewhere is noticed.
    std::vector<std::string> edited;
};

// Every line gets `end`, the last one too. Tests that want a file without a final line end cut it
// off afterwards.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

// The table is built on the first call and lives until the program ends, so the references that
// the tests keep into it stay valid. Its order matters: the tests are numbered by position.
const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"pedstats.dat",
         {"# stats", "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1", "STAT_B 2.0 2.0 2 2 2 2 2.0 2.0 2"},
         2,
         [](const Folders& f, Collections& c, Problems& p) {
             LoadPedStats(f.game, c.stats, p);
             return c.stats.Count();
         },
         [](const Folders& f, const Collections& c) { SavePedStats(f.game, c.stats); },
         {[](Collections& c) { c.stats.Get("STAT_B").rFleeDist = ""; },
          [](Collections& c) { c.stats.Get("STAT_B").rAtkStr = "1 2"; },
          // The game reads a comma as a space: "1,5" would be two values.
          [](Collections& c) { c.stats.Get("STAT_B").rFleeDist = "1,5"; },
          [](Collections& c) { c.stats.Get("STAT_A").sId = "STAT A"; },
          // A real the game would misread.
          [](Collections& c) { c.stats.Get("STAT_A").rDefWeak = "abcd"; },
          [](Collections& c) { c.stats.Get("STAT_A").rHeadingRate = "-"; }},
         [](Collections& c) { c.stats.Get("STAT_B").rFleeDist = "25.5"; },
         {"# stats", "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1", "STAT_B 25.5 2.0 2 2 2 2 2.0 2.0 2"}},
        {"ped.dat",
         {"# behaviours", "COP 1.0 1.0 1.0 1.0 1.0", "    Threat GUN", "\tAvoid", "GANG1 1.0 1.0 1.0 1.0 1.0",
          "    Threat COP", "\tAvoid GUN"},
         2,
         [](const Folders& f, Collections& c, Problems& p) {
             LoadPedBehaviors(f.install, f.game, c.threatAvoidNames, c.behaviors, p);
             return c.behaviors.Count();
         },
         [](const Folders& f, const Collections& c) { SavePedBehaviors(f.game, c.behaviors); },
         {[](Collections& c) { c.behaviors.Get("COP").Threats.Add("FAST CAR", "FAST CAR"); },
          [](Collections& c) { c.behaviors.Get("GANG1").Avoids.Add("", ""); }},
         [](Collections& c) { c.behaviors.Get("COP").Threats.Add("GANG1", "GANG1"); },
         {"# behaviours", "COP 1.0 1.0 1.0 1.0 1.0", "    Threat GUN GANG1", "\tAvoid", "GANG1 1.0 1.0 1.0 1.0 1.0",
          "    Threat COP", "\tAvoid GUN"}},
        {"pedgrp.dat",
         {"# groups", "male01,\t\tmale02,\t\tmale03,\t\tb_man1,\t\tb_man2,\t\tb_man3,\t\tb_wom1,\t\tb_wom2,\t\t\t# default",
          "b_wom3,\t\tp_man1,\t\tp_man2,\t\tp_wom1,\t\tp_wom2,\t\tct_man1,\tct_man2,\tct_wom1,\t\t\t# redlight"},
         2,
         [](const Folders& f, Collections& c, Problems& p) {
             LoadPedGroups(f.install, f.game, c.groupPedNames, c.groups, p);
             return c.groups.Count();
         },
         [](const Folders& f, const Collections& c) { SavePedGroups(f.game, c.groups); },
         {[](Collections& c) { c.groups.Get("default").sPeds[3] = ""; },
          [](Collections& c) { c.groups.Get("redlight").sPeds[7] = "b_wom3,male01"; }},
         [](Collections& c) { c.groups.Get("default").sPeds[1] = "male03"; },
         {"# groups", "male01,\t\tmale03,\t\tmale03,\t\tb_man1,\t\tb_man2,\t\tb_man3,\t\tb_wom1,\t\tb_wom2,\t\t\t# default",
          "b_wom3,\t\tp_man1,\t\tp_man2,\t\tp_wom1,\t\tp_wom2,\t\tct_man1,\tct_man2,\tct_wom1,\t\t\t# redlight"}},
        {"default.ide",
         {"peds", "1, cop, cop, COP, STAT_COP, man, 7f", "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 1f", "end"},
         2,
         [](const Folders& f, Collections& c, Problems& p) {
             LoadPedDefaults(f.install, f.game, c.walkStyles, c.defaults, p);
             return c.defaults.Count();
         },
         [](const Folders& f, const Collections& c) { SavePedDefaults(f.game, c.defaults); },
         {[](Collections& c) { c.defaults.Get("cop").sAnim = ""; },
          [](Collections& c) { c.defaults.Get("male01").sStat = "STAT_A,STAT_B"; },
          [](Collections& c) { c.defaults.Get("male01").sAnim = "walk fast"; }},
         [](Collections& c) { c.defaults.Get("male01").sAnim = "woman"; },
         {"peds", "1, cop, cop, COP, STAT_COP, man, 7f", "7, male01, male01, CIVMALE, STAT_STREET_GUY, woman, 1f", "end"}},
    };
    return formats;
}

// The lists hold the threat names and animation groups that the sample lines use, but just three
// model folders, although the pedgrp.dat sample names many more peds. A name without a folder is
// therefore no problem when groups are loaded.
void WriteListFiles(const GameFixture& game) {
    game.WriteInstall("threatavoid.kwf", "COP\r\nGANG1\r\nGUN\r\n");
    game.WriteInstall("WalkStyles.kwf", "man\r\nwoman\r\n");
    for (const char* m : {"male01", "male02", "b_man1"}) game.AddModelFolder(m);
}

// The parameter is an index into Formats(). A new object is made for each test and each format, so
// the game folder and the collections start out fresh every time.
class EveryFormat : public ::testing::TestWithParam<std::size_t> {
protected:
    const Format& format = Formats()[GetParam()];
    GameFixture game;
    Collections c;
    Problems problems;

    void SetUp() override { WriteListFiles(game); }
    std::string Crlf() const { return Join(format.lines, "\r\n"); }
};

// googletest accepts letters, digits and underscores in a test name, so the dot has to go:
// "ped.dat" becomes "ped_dat".
std::string FormatName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string n = Formats()[info.param].file;
    for (char& ch : n)
        if (ch == '.') ch = '_';
    return n;
}

TEST_P(EveryFormat, LinesMayEndAtLfOrCrAlone) {
    for (const char* end : {"\n", "\r", "\r\n"}) {
        // A game of its own for each line end, since a backup or saved file from the round before
        // would mix with this one. SetUp prepared the member `game` alone, so the list files are
        // written again here.
        GameFixture g;
        WriteListFiles(g);
        g.WriteGame(format.file, Join(format.lines, end));
        Collections fresh;
        Problems p;
        EXPECT_EQ(format.load(g.folders, fresh, p), format.records) << FormatProblems(p);
        EXPECT_TRUE(p.empty()) << FormatProblems(p);
        // The saved file keeps its line ends: only the edited field changes.
        format.edit(fresh);
        format.save(g.folders, fresh);
        // The line end is printed as a number, because a raw CR or LF would garble the message.
        EXPECT_EQ(g.ReadGame(format.file), Join(format.edited, end)) << "line end " << int(end[0]);
    }
}

TEST_P(EveryFormat, TheFirstLoadKeepsABackupThatIsNeverReplaced) {
    const std::string original = Join(format.lines, "\n");
    game.WriteGame(format.file, original);
    // The load itself makes the backup, before anything is saved.
    format.load(game.folders, c, problems);
    const std::string backup = std::string(format.file) + ".old";
    ASSERT_TRUE(game.GameHas(backup));
    EXPECT_EQ(game.ReadGame(backup), original);

    format.save(game.folders, c);
    Collections again;
    format.load(game.folders, again, problems);
    EXPECT_EQ(game.ReadGame(backup), original);
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
}

TEST_P(EveryFormat, AFailedBackupIsReportedAndTheFileStillLoads) {
    game.WriteGame(format.file, Crlf());
    {
        // Throws at the rename of the .old file alone, so the backup fails while every other step
        // goes on. The block ends the hook before the results are looked at.
        faults::ScopedHook hook([](std::string_view point, const std::filesystem::path& file) {
            if (point == "replace.rename" && file.extension() == ".old") throw Error("injected failure");
        });
        EXPECT_EQ(format.load(game.folders, c, problems), format.records);
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(FormatProblem(problems[0]).find(format.file), std::string::npos) << FormatProblem(problems[0]);
    EXPECT_FALSE(game.GameHas(std::string(format.file) + ".old"));
}

TEST_P(EveryFormat, ABackupInOtherLetterCaseCountsAsTheBackup) {
    game.WriteGame(format.file, Crlf());
    const std::string backup = ToUpper(format.file) + ".OLD";
    game.WriteGame(backup, "older");
    format.load(game.folders, c, problems);
    EXPECT_EQ(game.ReadGame(backup), "older");
    // Two files: the game file and the backup in capitals. Where letter case tells files apart, a
    // load that looked for the exact name would have added a third.
    EXPECT_EQ(game.Snapshot().size(), 2u);
}

TEST_P(EveryFormat, ASaveReplacesTheFileInOneStepAndLeavesNoWorkFile) {
    // No line end after the last line: the saved file has none either.
    std::string content = Crlf();
    content.resize(content.size() - 2);
    game.WriteGame(format.file, content);
    format.load(game.folders, c, problems);
    format.edit(c);

    std::vector<std::pair<std::string, std::string>> steps;
    {
        // Records each step with its file name and lets it go on, so the save does its real work
        // while it is watched.
        faults::ScopedHook hook([&](std::string_view point, const std::filesystem::path& file) {
            steps.emplace_back(std::string(point), file.filename().string());
        });
        format.save(game.folders, c);
    }
    const std::string file = format.file;
    EXPECT_NE(std::find(steps.begin(), steps.end(), std::make_pair(std::string("replace.rename"), file)), steps.end());
    // Copying onto the game file would leave it half written if the copy stopped midway; the
    // rename looked for above swaps it in one step.
    for (const auto& [point, name] : steps) EXPECT_FALSE(point == "copy" && name == file) << "copied over " << name;

    EXPECT_FALSE(game.WorkFileLeft(file));
    std::string expected = Join(format.edited, "\r\n");
    expected.resize(expected.size() - 2);
    EXPECT_EQ(game.ReadGame(format.file), expected);
}

TEST_P(EveryFormat, ASaveWithoutAChangeWritesNothing) {
    const std::string original = Join(format.lines, "\n");
    game.WriteGame(format.file, original);
    format.load(game.folders, c, problems);
    const auto path = game.GameData() / format.file;
    // Whole seconds: every file system keeps those exactly.
    const std::filesystem::file_time_type stamp = std::chrono::time_point_cast<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Set back by an hour after the load, so that a rewrite with the very same bytes would still
    // show as a newer time.
    std::filesystem::last_write_time(path, stamp);
    std::vector<std::string> steps;
    {
        faults::ScopedHook hook([&](std::string_view point, const std::filesystem::path&) {
            steps.emplace_back(point);
        });
        format.save(game.folders, c);
        // A second round with the backup already there: neither this load nor the save after it
        // may write anything.
        Collections again;
        Problems p;
        format.load(game.folders, again, p);
        format.save(game.folders, again);
    }
    // front() is reached on failure alone, when `steps` has an entry, so it is not called on an
    // empty vector.
    EXPECT_TRUE(steps.empty()) << steps.front();
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
    EXPECT_EQ(game.ReadGame(format.file), original);
    EXPECT_FALSE(game.WorkFileLeft(format.file));
}

TEST_P(EveryFormat, AFailedSaveLeavesTheFileAsItWas) {
    const std::string original = Join(format.lines, "\n");
    game.WriteGame(format.file, original);
    format.load(game.folders, c, problems);
    format.edit(c);
    // One failure each at opening, writing and renaming. The same edited collection is saved every
    // time, so a failed save must not mark the edit as written, or the next round would find
    // nothing to do and raise no error.
    for (const char* at : {"replace.open", "replace.write", "replace.rename"}) {
        faults::ScopedHook hook([&](std::string_view point, const std::filesystem::path&) {
            if (point == at) throw Error("injected failure");
        });
        try {
            format.save(game.folders, c);
            // Reached if the save did not throw. ADD_FAILURE records the failure without throwing,
            // so the handler below is not entered by it.
            ADD_FAILURE() << "no error at " << at;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(format.file), std::string::npos) << e.what();
        }
        EXPECT_EQ(game.ReadGame(format.file), original) << at;
        EXPECT_FALSE(game.WorkFileLeft(format.file)) << at;
    }
}

TEST_P(EveryFormat, TheDataFolderAndFileAreFoundInAnyLetterCase) {
    // The folder is "data" here and the file name is put in capitals below, so neither can be
    // found by one fixed spelling on a file system that tells letter case apart.
    GameFixture lower("data");
    WriteListFiles(lower);
    std::string upper = ToUpper(format.file);
    lower.WriteGame(upper, Crlf());
    EXPECT_EQ(format.load(lower.folders, c, problems), format.records) << FormatProblems(problems);
    format.edit(c);
    format.save(lower.folders, c);
    EXPECT_EQ(lower.ReadGame(upper), Join(format.edited, "\r\n"));
    auto files = lower.Snapshot();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    // The map keeps the names sorted, so the file comes before its backup. The backup takes the
    // spelling found on disk and adds ".old", and a save under the usual spelling would show up
    // here as a further name.
    EXPECT_EQ(names, (std::vector<std::string>{"data/" + upper, "data/" + upper + ".old"}));
}

TEST_P(EveryFormat, WithoutAGameFolderNoGameFileIsTouched) {
    game.WriteGame(format.file, Crlf());
    const auto before = game.Snapshot();
    game.UnsetGame();
    EXPECT_EQ(format.load(game.folders, c, problems), 0u);
    // Must return without an error: having no game folder is a normal state, unlike a missing file
    // in a folder that is set, for which a save throws.
    format.save(game.folders, c);
    EXPECT_EQ(game.Snapshot(), before);
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
}

TEST_P(EveryFormat, AMissingFileIsReportedAndNeverCreated) {
    EXPECT_EQ(format.load(game.folders, c, problems), 0u);
    ASSERT_FALSE(problems.empty());
    bool named = false;
    // One problem that names the file is enough; the load may report others beside it.
    for (const auto& p : problems) named = named || FormatProblem(p).find(format.file) != std::string::npos;
    EXPECT_TRUE(named) << FormatProblems(problems);

    try {
        format.save(game.folders, c);
        ADD_FAILURE() << "saved a file that was never loaded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(format.file), std::string::npos) << e.what();
    }
    // The snapshot lists regular files, so the empty data folder does not count, while a new game
    // file or backup would.
    EXPECT_TRUE(game.Snapshot().empty());
}

TEST_P(EveryFormat, AFileThatFailedToLoadIsNotRewritten) {
    // The file appears after the load found it missing.
    format.load(game.folders, c, problems);
    const std::string late = Join(format.lines, "\n");
    game.WriteGame(format.file, late);
    // The collection holds nothing of the file that turned up later, so writing it out would wipe
    // that file's records.
    EXPECT_THROW(format.save(game.folders, c), Error);
    EXPECT_EQ(game.ReadGame(format.file), late);
}

TEST_P(EveryFormat, AnEditTheFileCannotHoldIsRefused) {
    const std::string original = Crlf();
    game.WriteGame(format.file, original);
    format.load(game.folders, c, problems);
    for (std::size_t i = 0; i < format.spoil.size(); ++i) {
        // Loaded anew for each edit. With a shared collection the refusal could come from an
        // earlier edit and hide that the present one was let through.
        Collections spoilt;
        Problems p;
        format.load(game.folders, spoilt, p);
        format.spoil[i](spoilt);
        try {
            format.save(game.folders, spoilt);
            ADD_FAILURE() << "edit " << i << " was written";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(format.file), std::string::npos) << e.what();
        }
        EXPECT_EQ(game.ReadGame(format.file), original) << "edit " << i;
    }
}

// Range leaves out its upper bound and gives 0 to 3. The 4 must be kept equal to the number of
// entries in Formats(): a smaller number skips formats, and a larger one indexes past the end of
// the table.
INSTANTIATE_TEST_SUITE_P(Files, EveryFormat, ::testing::Range<std::size_t>(0, 4), FormatName);

TEST(ListFiles, LoadWithoutAGameFolderWhereTheyShould) {
    GameFixture game;
    WriteListFiles(game);
    game.UnsetGame();
    Collections c;
    Problems problems;
    LoadPedBehaviors(game.folders.install, game.folders.game, c.threatAvoidNames, c.behaviors, problems);
    LoadPedGroups(game.folders.install, game.folders.game, c.groupPedNames, c.groups, problems);
    LoadPedDefaults(game.folders.install, game.folders.game, c.walkStyles, c.defaults, problems);
    // The three names of threatavoid.kwf, and below them the three model folders: both lists come
    // from the installation folder and load without a game.
    EXPECT_EQ(c.threatAvoidNames.Count(), 3u);
    EXPECT_EQ(c.groupPedNames.Count(), 3u);
    EXPECT_EQ(c.walkStyles.Count(), 0u);  // the animation groups need the game folder
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
}

TEST(ListFiles, AMissingListFileIsReportedAndTheRestLoads) {
    GameFixture game;
    game.WriteGame("ped.dat", "COP 1 1 1 1 1\r\n    Threat GUN\r\n\tAvoid\r\n");
    game.WriteGame("default.ide", "peds\r\n1, cop, cop, COP, STAT_COP, man, 7f\r\nend\r\n");
    game.WriteGame("pedgrp.dat", "a,b,c,d,e,f,g,h # one\r\n");
    // The fixture's constructor makes this folder, so it has to be removed to count as missing.
    // The two .kwf files are missing simply because WriteListFiles is not called.
    std::filesystem::remove_all(game.InstallData() / "models");
    Collections c;
    Problems problems;
    LoadPedBehaviors(game.folders.install, game.folders.game, c.threatAvoidNames, c.behaviors, problems);
    LoadPedGroups(game.folders.install, game.folders.game, c.groupPedNames, c.groups, problems);
    LoadPedDefaults(game.folders.install, game.folders.game, c.walkStyles, c.defaults, problems);
    // An ASSERT, because the lines below index the problems. Their order is the order of the three
    // loads above, one problem from each.
    ASSERT_EQ(problems.size(), 3u) << FormatProblems(problems);
    EXPECT_NE(FormatProblem(problems[0]).find("threatavoid.kwf"), std::string::npos);
    EXPECT_NE(FormatProblem(problems[1]).find("models"), std::string::npos);
    EXPECT_NE(FormatProblem(problems[2]).find("WalkStyles.kwf"), std::string::npos);
    // Without the names no ped type is editable; the other files load as usual.
    EXPECT_EQ(c.behaviors.Count(), 0u);
    EXPECT_EQ(c.groups.Count(), 1u);
    EXPECT_EQ(c.defaults.Count(), 1u);
}

}  // namespace
