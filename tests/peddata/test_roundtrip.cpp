// A load and a save without an edit change no byte of stock-shaped files.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/text.h"
#include "core/textfile.h"
#include "gamefixture.h"
#include "peddata/conventions.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#ifdef KERB_HAVE_SAMPLEGAME
#include "samplegame.h"
#include "support/folders.h"

using kerb::testing::Folders;
#endif

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

// One object holds everything the four loads produce. A new one starts empty, which the second
// pass of a round trip depends on. All loads add to the same problem list, so one check covers the
// four files.
struct Loaded {
    PedStatCollection stats;
    TextCollection threatAvoidNames, groupPedNames, walkStyles;
    PedBehaviorCollection behaviors;
    PedGroupCollection groups;
    PedDefaultCollection defaults;
    Problems problems;
};

// Apart from the ped statistics, the loads also take the tool's own folder and fill a list of
// names besides their records.
void LoadAll(const Folders& f, Loaded& l) {
    LoadPedStats(f.game, l.stats, l.problems);
    LoadPedBehaviors(f.install, f.game, l.threatAvoidNames, l.behaviors, l.problems);
    LoadPedGroups(f.install, f.game, l.groupPedNames, l.groups, l.problems);
    LoadPedDefaults(f.install, f.game, l.walkStyles, l.defaults, l.problems);
}
// The collections are const here: a save of a whole file changes the file and not the records.
// SavePedStat differs, since it updates the record it saves.
void SaveAll(const Folders& f, const Loaded& l) {
    SavePedStats(f.game, l.stats);
    SavePedBehaviors(f.game, l.behaviors);
    SavePedGroups(f.game, l.groups);
    SavePedDefaults(f.game, l.defaults);
}

// The files that SaveAll writes. An edit case has to name one of these, because the tests pick the
// load and save by comparing this text.
const char* const kFiles[] = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};

// Loads and saves without an edit: every file keeps every byte, twice over.
void ExpectRoundTrip(const Folders& folders, const std::filesystem::path& dataFolder, Loaded& loaded) {
    // The bytes are taken before anything is loaded, and both passes are compared with this first
    // copy. A small change made by the first save therefore cannot become the standard for the
    // second.
    std::map<std::string, std::string> before;
    for (const char* f : kFiles) before[f] = GameFixture::Read(dataFolder / f);
    LoadAll(folders, loaded);
    // A line that could not be read would also be kept byte for byte. Equal bytes alone do not
    // show that the lines were understood, so the load must report nothing.
    EXPECT_TRUE(loaded.problems.empty()) << FormatProblems(loaded.problems);
    SaveAll(folders, loaded);
    for (const char* f : kFiles) EXPECT_EQ(GameFixture::Read(dataFolder / f), before[f]) << f;
    // The second pass reads what the first save left on disk, into new collections, so nothing is
    // carried over in memory.
    Loaded again;
    LoadAll(folders, again);
    SaveAll(folders, again);
    for (const char* f : kFiles) EXPECT_EQ(GameFixture::Read(dataFolder / f), before[f]) << f;
}

// Points the tool's folder at the source tree, where its shipped lists are, such as the list of
// threat and avoid names. It has to run before a load, since the loads read the lists through this
// folder.
void UseShippedLists(GameFixture& game) {
    game.folders.install = Installation(KERB_SOURCE_DIR);
}

// The files mix the layouts a save must respect: columns made of blanks, columns made of tabs,
// commas with and without tabs, indented comments and CR LF line ends.
TEST(RoundTrip, StockShapedFilesKeepEveryByte) {
    GameFixture game;
    UseShippedLists(game);
    game.WriteGame("pedstats.dat",
                   "# Ped statistics\r\n"
                   "#\r\n"
                   "# Name            FleeDist  HeadRate  Fear  Temper  Lawful  Sexy  Attack  Defend  Flags\r\n"
                   "STAT_PLAYER       15.0      10.0      50    50      50      50    1.0     1.0     15\r\n"
                   "STAT_COP          15.0      12.0      5     60      100     40    1.4     0.8     13\r\n"
                   "  # the emergency services\r\n"
                   "STAT_MEDIC\t\t20.0\t10.0\t60\t20\t90\t50\t0.8\t1.2\t1\r\n");
    game.WriteGame("ped.dat",
                   "# Ped types\r\n"
                   "PLAYER1      1.0  1.0  1.0  1.0  1.0\r\n"
                   "\tThreat\r\n"
                   "\tAvoid\r\n"
                   "CIVMALE      0.5  0.8  0.6  1.0  0.4\r\n"
                   "\tThreat GUN EXPLOSION DEADPEDS\r\n"
                   "\tAvoid PLAYER1 GANG1 GANG2\r\n"
                   "COP          0.9  1.0  1.0  0.5  0.8\r\n"
                   "    Threat  GUN CRIMINAL\r\n"
                   "    Avoid\r\n"
                   "SPECIAL      1.0  1.0  1.0  1.0  1.0\r\n"
                   "\tThreat\r\n"
                   "\tAvoid\r\n");
    game.WriteGame("pedgrp.dat",
                   "# Ped groups\r\n"
                   "male01,\t\tmale02,\t\tmale03,\t\tfatmale01,\tfemale01,\tfemale02,\tb_man1,\t\tb_wom1,\t\t\t# default\r\n"
                   "p_man1, p_man2, p_wom1, p_wom2, scum_man, scum_wom, docker1, docker2   # docks\r\n");
    game.WriteGame("default.ide",
                   "# Object types\r\n"
                   "objs\r\n"
                   "160, wheel_rim, generic, 1, 20, 0\r\n"
                   "end\r\n"
                   "peds\r\n"
                   "0, null, null, PLAYER1, STAT_PLAYER, player, 0\r\n"
                   "1,\tcop,\tcop,\tCOP,\tSTAT_COP,\tman,\t0\r\n"
                   "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 1F # the first civilian\r\n"
                   "#83, busker1, busker1, CIVMALE, STAT_BUSKER, man, 0\r\n"
                   "end\r\n");
    Loaded loaded;
    ExpectRoundTrip(game.folders, game.GameData(), loaded);
    // The counts show which lines became records. PLAYER1 and SPECIAL are no behaviors, which
    // leaves CIVMALE and COP. In default.ide the objs line, the player's line and the line
    // commented out with "#" do not count, which leaves cop and male01.
    EXPECT_EQ(loaded.stats.Count(), 3u);
    EXPECT_EQ(loaded.behaviors.Count(), 2u);
    EXPECT_EQ(loaded.groups.Count(), 2u);
    EXPECT_EQ(loaded.defaults.Count(), 2u);
}

// Line shapes of each file: one field changed, and the file differs from what
// it was only in that field's bytes and the blanks next to it.
struct EditCase {
    const char* file;
    std::string before;
    // Changes the loaded records in memory; the text after it is what the whole file must then
    // hold.
    std::function<void(Loaded&)> edit;
    std::string after;
};
// The list is built at the first call and shared by the test on files and the test on bytes, so
// both have to produce the same results. The returned reference stays valid because the list is
// static.
const std::vector<EditCase>& EditCases() {
    // Blanks before a comment absorb a change in length. Fear 1 to 10 leaves two of the three
    // blanks before "# commas". Emptying the Avoid list turns 2 blanks, the 5 letters of GANG1 and
    // 3 blanks into 10 blanks, so the comment stays in its column. A tab before a comment is left
    // as it is, as with COP_CAR. Some cases end without a line end, and the last has no peds
    // header, yet its line is read as a ped.
    static const std::vector<EditCase> cases = {
        {"pedstats.dat", "STAT_A\t1.0\t1.0\t1\t1\t1\t1\t1.0\t1.0\t1\t# tabbed\r\n",
         [](Loaded& l) { l.stats.Get("STAT_A").nFear = 5; },
         "STAT_A\t1.0\t1.0\t5\t1\t1\t1\t1.0\t1.0\t1\t# tabbed\r\n"},
        {"pedstats.dat", "STAT_A, 1.0, 1.0, 1, 1, 1, 1, 1.0, 1.0, 1   # commas  \n",
         [](Loaded& l) { l.stats.Get("STAT_A").nFear = 10; },
         "STAT_A, 1.0, 1.0, 10, 1, 1, 1, 1.0, 1.0, 1  # commas  \n"},
        {"pedstats.dat", "# no line end after the record\nSTAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1",
         [](Loaded& l) { l.stats.Get("STAT_A").rDefWeak = "2.5"; },
         "# no line end after the record\nSTAT_A 1.0 1.0 1 1 1 1 1.0 2.5 1"},
        {"ped.dat", "COP 1.0 1.0 1.0 1.0 1.0\n\tThreat GUN\t# guns\n\tAvoid\n",
         [](Loaded& l) { l.behaviors.Get("COP").Threats.Add("COP_CAR", "COP_CAR"); },
         "COP 1.0 1.0 1.0 1.0 1.0\n\tThreat GUN COP_CAR\t# guns\n\tAvoid\n"},
        {"ped.dat", "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN,EXPLOSION\r\n    Avoid  GANG1   # stay away\r\n",
         [](Loaded& l) { l.behaviors.Get("COP").Avoids = {}; },
         "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN,EXPLOSION\r\n    Avoid          # stay away\r\n"},
        {"pedgrp.dat", "a,\tb,\tc,\td,\te,\tf,\tg,\th\t# x\r\n",
         [](Loaded& l) { l.groups.Get("x").sPeds[2] = "male01"; }, "a,\tb,\tmale01,\td,\te,\tf,\tg,\th\t# x\r\n"},
        {"pedgrp.dat", "a b c d e f g h   # x \n", [](Loaded& l) { l.groups.Get("x").sPeds[7] = "hh"; },
         "a b c d e f g hh  # x \n"},
        {"default.ide", "peds\n1,cop,cop,COP,STAT_COP,man,7f",
         [](Loaded& l) { l.defaults.Get("cop").sStat = "STAT_MEDIC"; }, "peds\n1,cop,cop,COP,STAT_MEDIC,man,7f"},
        {"default.ide", "1, cop,\tcop, COP, STAT_COP, man, 7f  # x\r\n",
         [](Loaded& l) { l.defaults.Get("cop").nCarCanDrive = 1; }, "1, cop,\tcop, COP, STAT_COP, man, 1   # x\r\n"},
    };
    return cases;
}

TEST(RoundTrip, AnEditChangesOnlyItsFieldInEveryLineShape) {
    for (const auto& c : EditCases()) {
        SCOPED_TRACE(c.before);
        GameFixture game;
        UseShippedLists(game);
        // The other files are written empty, so that all four exist for LoadAll. The comparison
        // goes through std::string because comparing two const char pointers would compare
        // addresses.
        for (const char* f : kFiles) game.WriteGame(f, f == std::string(c.file) ? c.before : std::string());
        Loaded l;
        LoadAll(game.folders, l);
        c.edit(l);
        const std::string file = c.file;
        const auto& g = game.folders.game;
        // Just the file of the case is saved. The other collections were loaded from empty files
        // and have nothing to write; RewritePedStats, for one, refuses an empty collection, as the
        // next test shows.
        if (file == "pedstats.dat") SavePedStats(g, l.stats);
        if (file == "ped.dat") SavePedBehaviors(g, l.behaviors);
        if (file == "pedgrp.dat") SavePedGroups(g, l.groups);
        if (file == "default.ide") SavePedDefaults(g, l.defaults);
        EXPECT_EQ(game.ReadGame(c.file), c.after);
    }
}

// The routines on bytes in memory read and rewrite as the loads and saves of
// the files do, and refuse with the same words.
TEST(RoundTrip, TheRoutinesOnBytesWriteWhatTheSavesWrite) {
    TextCollection typeNames;
    Problems listProblems;
    // ReadPedBehaviors takes the known type names as an argument, where LoadPedBehaviors is given
    // the tool's folder instead. The list is the same for all cases, so it is read once before the
    // loop.
    LoadListFile(Installation(KERB_SOURCE_DIR), ToolFile::ThreatAvoidList, typeNames, listProblems, "");
    ASSERT_TRUE(listProblems.empty()) << FormatProblems(listProblems);
    for (const auto& c : EditCases()) {
        SCOPED_TRACE(c.before);
        const std::string file = c.file;
        Loaded l;
        if (file == "pedstats.dat") ReadPedStats(c.before, file, l.stats, l.problems);
        if (file == "ped.dat") ReadPedBehaviors(c.before, file, typeNames, l.behaviors, l.problems);
        if (file == "pedgrp.dat") ReadPedGroups(c.before, file, l.groups, l.problems);
        if (file == "default.ide") ReadPedDefaults(c.before, file, l.defaults, l.problems);
        EXPECT_TRUE(l.problems.empty()) << FormatProblems(l.problems);
        // The copy has to be made before the edit. It stands for a save without changes, and it
        // works only if copying a collection copies its records too.
        const Loaded unchanged = l;
        c.edit(l);
        // A rewrite returns no value when the bytes would stay the same, so a caller can tell that
        // there is nothing to write without comparing texts.
        std::optional<std::string> same, edited;
        if (file == "pedstats.dat") {
            same = RewritePedStats(c.before, file, unchanged.stats);
            edited = RewritePedStats(c.before, file, l.stats);
        }
        if (file == "ped.dat") {
            same = RewritePedBehaviors(c.before, file, unchanged.behaviors);
            edited = RewritePedBehaviors(c.before, file, l.behaviors);
        }
        if (file == "pedgrp.dat") {
            same = RewritePedGroups(c.before, file, unchanged.groups);
            edited = RewritePedGroups(c.before, file, l.groups);
        }
        if (file == "default.ide") {
            same = RewritePedDefaults(c.before, file, unchanged.defaults);
            edited = RewritePedDefaults(c.before, file, l.defaults);
        }
        EXPECT_FALSE(same.has_value()) << "nothing changed, yet bytes to write";
        // An ASSERT leaves the test at once, so the dereference below cannot meet an empty
        // optional.
        ASSERT_TRUE(edited.has_value());
        EXPECT_EQ(*edited, c.after);
    }

    // One record's edit: the collection then holds the record as the bytes do.
    const std::string stats = "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\nSTAT_B 2.0 2.0 2 2 2 2 2.0 2.0 2\r\n";
    PedStatCollection held;
    Problems problems;
    ReadPedStats(stats, "pedstats.dat", held, problems);
    // A copy again, as RewritePedStat compares the edited record with the one still held to find
    // the changed fields.
    clsPedStat b = held.Get("STAT_B");
    b.nFear = 9;
    b.rFleeDist = "2.50";
    // The record is found without regard to case, yet the line keeps its own spelling of the name.
    // An optional equals a text only when it holds a value, so this also fails if nothing was
    // rewritten. The new 2.50 keeps its zero, since real fields are text.
    EXPECT_EQ(RewritePedStat(stats, "pedstats.dat", held, "stat_b", b),
              "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\nSTAT_B 2.50 2.0 9 2 2 2 2.0 2.0 2\r\n");
    EXPECT_EQ(held.Get("STAT_B").nFear, 9);
    EXPECT_EQ(held.Get("STAT_B").rFleeDist, "2.50");

    // Refusals name the bytes as the saves name the file, and leave the record.
    const struct {
        // The lambdas capture by reference and run in the loop below, so they see held as it is
        // after the edit of STAT_B.
        std::function<void()> rewrite;
        const char* message;
    } refusals[] = {
        {[&] { RewritePedStats(stats, "pedstats.dat", PedStatCollection{}); },
         "No ped statistics were loaded from pedstats.dat, so it is not rewritten."},
        {[&] { RewritePedStat(stats, "pedstats.dat", held, "STAT_C", b); },
         "Could not save pedstats.dat: there is no ped statistics type STAT_C.\r\nThe file was left as it was."},
        {[&] {
             // Real fields are strings, so a word can get into one without passing the parser. The
             // rewrite has to check the value itself before it builds any bytes.
             clsPedStat bad = held.Get("STAT_A");
             bad.rAtkStr = "strong";
             RewritePedStat(stats, "pedstats.dat", held, "STAT_A", bad);
         },
         "Could not save pedstats.dat: the attack strength value \"strong\" of STAT_A is not a number.\r\nThe file "
         "was left as it was."},
    };
    for (const auto& r : refusals) {
        try {
            r.rewrite();
            ADD_FAILURE() << "not refused: " << r.message;
        } catch (const Error& e) {
            // The whole message is compared, its CR LF included, so a change to the wording has to
            // be made here as well.
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // The refused value was not taken over: the collection keeps the old one when a rewrite
    // throws.
    EXPECT_EQ(held.Get("STAT_A").rAtkStr, "1.0");
}

#ifdef KERB_HAVE_SAMPLEGAME
TEST(RoundTrip, TheSampleGameKeepsEveryByte) {
    GameFixture game("data");
    UseShippedLists(game);
    kerb::sample::WriteSampleGame(game.GameFolder());
    Loaded loaded;
    // The sample game is written first, because the round trip takes its first copy of the files
    // from the data folder.
    ExpectRoundTrip(game.folders, game.GameData(), loaded);
    EXPECT_EQ(loaded.stats.Count(), 35u);
    EXPECT_EQ(loaded.behaviors.Count(), 16u);  // 21 ped types less PLAYER1-4 and SPECIAL
    EXPECT_EQ(loaded.groups.Count(), 31u);
    // The number of peds is not fixed here, but an empty collection would mean that default.ide
    // was kept without being read.
    EXPECT_GT(loaded.defaults.Count(), 0u);
}
#endif

}  // namespace
