/*
 * Checks how lines of pedgrp.dat are split into eight names and a group name, and how a save puts
 * edited names back into the file's own lines. The first two tests work on single lines in memory;
 * the rest write a file into a temporary game folder, load it, edit a group and compare the saved
 * bytes. A save reads the file on disk again and takes just the names from memory, so several
 * tests change the file between load and save. The fixture's collections are shared by the load,
 * the edit and the save of a test.
 */
#include <gtest/gtest.h>

#include "gamefixture.h"
#include "peddata/pedgroup.h"

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

using Peds = std::array<std::string, 8>;

// Commas, blanks, tabs and other control characters separate names, and a run of them counts as
// one separation. After eight names a "#" that stands as a word of its own starts the group name.
// Tabs inside the group name are dropped, blanks inside it stay and the ends are trimmed: "#
// \tred\tlight  district\t " gives "redlight  district". Names that are not on the line stay
// empty.
TEST(ParsePedGroupLine, ReadsEightNamesAndTheGroupName) {
    const struct {
        const char* line;
        Peds peds;
        const char* id;
    } cases[] = {
        {"male01,\t\tmale02,\t\tb_man1,\t\tb_man2,\t\tb_wom1,\t\tb_wom2,\t\tct_man1,\tct_wom1,\t\t\t# default",
         {"male01", "male02", "b_man1", "b_man2", "b_wom1", "b_wom2", "ct_man1", "ct_wom1"}, "default"},
        {" \t a b,c,,d e\tf g h # china town night", {"a", "b", "c", "d", "e", "f", "g", "h"}, "china town night"},
        // Names past the eighth are ignored up to the marker.
        {"a b c d e f g h i j # park", {"a", "b", "c", "d", "e", "f", "g", "h"}, "park"},
        // Fewer than eight: a word that begins with "#" ends the names, as the game reads them.
        {"a b c d e f # x y", {"a", "b", "c", "d", "e", "f", "", ""}, "x y"},
        {"a b c d e f g\t#x", {"a", "b", "c", "d", "e", "f", "g", ""}, ""},
        // Control characters separate names too.
        {"a\vb\x01" "c d e f g h\x1f# park", {"a", "b", "c", "d", "e", "f", "g", "h"}, "park"},
        // A marker written against the name is a token, not the marker.
        {"a b c d e f g h #park", {"a", "b", "c", "d", "e", "f", "g", "h"}, ""},
        {"a b c d e f g h # \tred\tlight  district\t ", {"a", "b", "c", "d", "e", "f", "g", "h"}, "redlight  district"},
        {"a b c d e f g h #,docks", {"a", "b", "c", "d", "e", "f", "g", "h"}, "docks"},
        {"a b c d e f g h #", {"a", "b", "c", "d", "e", "f", "g", "h"}, ""},
        {"a b c", {"a", "b", "c", "", "", "", "", ""}, ""},
    };
    for (const auto& c : cases) {
        clsPedGroup g;
        ParsePedGroupLine(c.line, g);
        EXPECT_EQ(g.sPeds, c.peds) << c.line;
        EXPECT_EQ(g.sId, c.id) << c.line;
    }
}

// A name and its comma are padded with tabs to a column of 16: "male01," is 7 characters and takes
// two tabs, "ct_man1," is 8 and takes one. The last name has no comma: up to 7 characters take
// three tabs and the 8 of "stud_man" take two.
TEST(PedGroupLine, PadsEachNameWithTabsByItsLength) {
    const struct {
        Peds peds;
        const char* id;
        const char* line;
    } cases[] = {
        {{"male01", "male02", "male03", "b_man1", "b_man2", "b_man3", "b_wom1", "b_wom2"}, "default",
         "male01,\t\tmale02,\t\tmale03,\t\tb_man1,\t\tb_man2,\t\tb_man3,\t\tb_wom1,\t\tb_wom2\t\t\t# default"},
        {{"ct_man1", "ct_man2", "a", "b", "c", "d", "e", "ct_wom1"}, "china town",
         "ct_man1,\tct_man2,\ta,\t\tb,\t\tc,\t\td,\t\te,\t\tct_wom1\t\t\t# china town"},
        {{"a", "b", "c", "d", "e", "f", "g", "stud_man"}, "", "a,\t\tb,\t\tc,\t\td,\t\te,\t\tf,\t\tg,\t\tstud_man\t\t# "},
        {{"a", "", "c", "d", "e", "f", "g", "h"}, "x", "a,\t\t,\t\tc,\t\td,\t\te,\t\tf,\t\tg,\t\th\t\t\t# x"},
    };
    for (const auto& c : cases) {
        clsPedGroup g;
        g.sPeds = c.peds;
        g.sId = c.id;
        EXPECT_EQ(PedGroupLine(g), c.line);
        // What is written reads back as the same group while no name is empty.
        clsPedGroup back;
        ParsePedGroupLine(PedGroupLine(g), back);
        // An empty name leaves nothing to read between its separators. The last case writes
        // "a,\t\t,\t\tc", which reads back as a followed by c, so the line then yields seven names
        // and not eight.
        if (std::find(c.peds.begin(), c.peds.end(), "") == c.peds.end()) {
            EXPECT_EQ(back.sPeds, g.sPeds);
            EXPECT_EQ(back.sId, g.sId);
        } else {
            EXPECT_EQ(back.sPeds[1], "c");  // the names after an empty one move forward
        }
    }
}

// googletest makes a new object of this class for each test, so the game folder, the collections
// and the problem list start fresh in every test.
class PedGrpFile : public ::testing::Test {
protected:
    GameFixture game;
    TextCollection pedNames;
    PedGroupCollection groups;
    Problems problems;

    // The file has to be written before the load reads it. Tests that call this more than once
    // reset the groups and problems themselves where their counts depend on it.
    void Load(const std::string& bytes) {
        game.WriteGame("pedgrp.dat", bytes);
        LoadPedGroups(game.folders.install, game.folders.game, pedNames, groups, problems);
    }
};

TEST_F(PedGrpFile, TheModelListLeavesOutTheEighteenAndNamesTheFileCannotHold) {
    // Cop and SWAT stay while cop and swat are left out, so the case of a folder name matters
    // here. A name with a blank or a comma would read back as two names, and one that begins with
    // "#" would end the names of its line.
    for (const char* m : {"male01", "Cop", "cop", "SWAT", "swat", "playerp", "b_wom1", "two words", "a,b", "#x"})
        game.AddModelFolder(m);
    game.WriteGame("pedgrp.dat", "a b c d e f g h # default\r\n");
    LoadPedGroups(game.folders.install, game.folders.game, pedNames, groups, problems);
    std::vector<std::string> names;
    for (const auto& item : pedNames) names.push_back(item.value);
    // The order of the collection is not under test. The sort compares bytes, which puts capitals
    // before small letters, so the expected list has to be in that order too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cop", "SWAT", "b_wom1", "male01"}));
    // Six of the ten folders are left out but three problems are expected: cop, swat and playerp
    // go without a word, the names the file cannot hold are reported.
    EXPECT_EQ(problems.size(), 3u) << FormatProblems(problems);
}

TEST_F(PedGrpFile, EachGroupLineIsRewrittenInItsOwnPlace) {
    // The lines between the groups must come back untouched, blank ones and those of blanks and
    // tabs included. The last group line has ten words: y and z are no part of the group, yet they
    // have to survive the save.
    Load("# ped groups\r\n"
         "a b c d e f g h # default\r\n"
         "# between the groups\r\n"
         "\r\n"
         "\t i,j,k,l,m,n,o,p # redlight\r\n"
         " \t \r\n"
         "q r s t u v w x y z # little italy\r\n"
         "#end\r\n");
    ASSERT_EQ(groups.Count(), 3u) << FormatProblems(problems);
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    EXPECT_EQ(groups.At(1).sPeds[0], "i");
    // Groups are found without regard to case. Index 7 is the eighth name, p, which stands right
    // before the marker.
    groups.Get("REDLIGHT").sPeds[7] = "male01";

    SavePedGroups(game.folders.game, groups);
    EXPECT_EQ(game.ReadGame("pedgrp.dat"),
              "# ped groups\r\n"
              "a b c d e f g h # default\r\n"
              "# between the groups\r\n"
              "\r\n"
              "\t i,j,k,l,m,n,o,male01 # redlight\r\n"
              " \t \r\n"
              "q r s t u v w x y z # little italy\r\n"
              "#end\r\n");
}

TEST_F(PedGrpFile, ALineOfFewerThanEightNamesIsNoGroupAndIsKept) {
    // The game makes no group of such a line; a first name beginning with "#"
    // behind a blank makes the line a comment to the game.
    const std::string kept[] = {"a,b,c\t# short group", " #x,b,c,d,e,f,g,h\t# hashed"};
    for (const std::string& line : kept) {
        SCOPED_TRACE(line);
        // Both are reset so that the counts below belong to this pass alone.
        groups = {};
        problems.clear();
        const std::string bytes = "a b c d e f g h # default\r\n" + line + "\r\n";
        Load(bytes);
        ASSERT_EQ(groups.Count(), 1u) << FormatProblems(problems);
        groups.Get("default").sPeds[0] = "male01";
        // The second save meets a file that already holds male01, and must leave it exactly as the
        // first save did.
        for (int save = 0; save < 2; ++save) {
            SavePedGroups(game.folders.game, groups);
            EXPECT_EQ(game.ReadGame("pedgrp.dat"), "male01 b c d e f g h # default\r\n" + line + "\r\n");
        }
    }
    EXPECT_EQ(problems.size(), 0u) << FormatProblems(problems);  // the second is a comment to the game
    // The problem list is still empty here, so the one problem counted next comes from this load.
    // The message gives the number of names found, 3 for a, b and c.
    Load("a,b,c\t# short group\r\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].what.find("3 of the 8 names"), std::string::npos) << problems[0].what;
}

TEST_F(PedGrpFile, AStockShapedLineKeepsItsTabsAndComment) {
    // The comma after the eighth name and the tab after the group name are things PedGroupLine
    // would not write. Their presence in the saved bytes shows that the line on disk is edited in
    // place and not written anew.
    const std::string line = "male01,\t\tmale02,\t\tb_man1,\t\tb_man2,\t\tb_wom1,\t\tb_wom2,\t\tct_man1,\tct_wom1,\t\t\t# default\t";
    Load(line + "\n" + "docker2         criminal01 a b c d e f\t# docks \n");
    ASSERT_EQ(groups.Count(), 2u) << FormatProblems(problems);
    // fatmale01 is two characters longer than ct_man1. The tab behind it stays a single tab, since
    // tabs are not recounted on a save.
    groups.Get("default").sPeds[6] = "fatmale01";
    groups.Get("docks").sPeds[0] = "docker1";
    SavePedGroups(game.folders.game, groups);
    EXPECT_EQ(game.ReadGame("pedgrp.dat"),
              "male01,\t\tmale02,\t\tb_man1,\t\tb_man2,\t\tb_wom1,\t\tb_wom2,\t\tfatmale01,\tct_wom1,\t\t\t# default\t\n"
              "docker1         criminal01 a b c d e f\t# docks \n");
}

TEST_F(PedGrpFile, AFileWithoutGroupLinesIsCopied) {
    Load("a b c d e f g h # default\r\n");
    // The file loses its group line after the load. The default group still in memory must not be
    // added to it.
    game.WriteGame("pedgrp.dat", "# nothing here\r\n\r\n");
    SavePedGroups(game.folders.game, groups);
    EXPECT_EQ(game.ReadGame("pedgrp.dat"), "# nothing here\r\n\r\n");
}

// A group line is matched to its group by name, without regard to case, so docks and Docks clash.
// In the second case neither of the first two lines has a marker, since "#park" is a token, and
// both groups have an empty name. The problem is reported at the later line of the pair.
TEST_F(PedGrpFile, GroupsThatCannotBeToldApartAreNeverRewritten) {
    const struct {
        const char* name;
        const char* text;
        int line;
    } cases[] = {
        {"repeated name", "a b c d e f g h # docks\r\n# x\r\ni j k l m n o p # Docks\r\n", 3},
        {"two without a name", "a b c d e f g h\r\ni j k l m n o p #park\r\nq r s t u v w x # park\r\n", 2},
    };
    for (const auto& c : cases) {
        GameFixture g;
        g.WriteGame("pedgrp.dat", c.text);
        TextCollection n;
        PedGroupCollection groupsOfFile;
        Problems p;
        LoadPedGroups(g.folders.install, g.folders.game, n, groupsOfFile, p);
        // One clash empties the whole collection: the group named park in the second case is well
        // formed and is dropped as well.
        EXPECT_TRUE(groupsOfFile.Empty()) << c.name;
        ASSERT_EQ(p.size(), 1u) << c.name;
        EXPECT_EQ(p[0].line, c.line) << c.name;

        // Even with groups in memory (loaded before the file changed) it is refused.
        PedGroupCollection earlier;
        clsPedGroup group;
        ParsePedGroupLine("a b c d e f g h # docks", group);
        earlier.Add("docks", group);
        try {
            SavePedGroups(g.folders.game, earlier);
            // Reached when the save did not throw. It records a failure without leaving the test,
            // so the checks of the file below still run.
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("pedgrp.dat"), std::string::npos) << e.what();
        }
        EXPECT_EQ(g.ReadGame("pedgrp.dat"), c.text) << c.name;
        // A refused save must also leave no work file of its own beside the game's file.
        EXPECT_FALSE(g.WorkFileLeft("pedgrp.dat"));
    }
}

TEST_F(PedGrpFile, AGroupLineWithoutAGroupInMemoryIsKeptAsItIs) {
    Load("a b c d e f g h # default\r\n");
    const std::string added = "i j k l m n o p    # added later";
    // The second group line appears after the load, so the save meets a name for which memory
    // holds no group. The four blanks before its marker would show any rewriting.
    game.WriteGame("pedgrp.dat", "a b c d e f g h # default\r\n" + added + "\r\n");
    groups.Get("default").sPeds[0] = "z";
    SavePedGroups(game.folders.game, groups);
    EXPECT_EQ(game.ReadGame("pedgrp.dat"), "z b c d e f g h # default\r\n" + added + "\r\n");
}

}  // namespace
