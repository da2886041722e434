/*
 * Checks the threat and avoid lists of ped.dat from reading to writing. The first tests parse and
 * build single lines; the PedDatFile tests put a ped.dat and a threatavoid.kwf into a temporary
 * game, load them, change records with StorePedBehavior, save, and compare the whole file byte for
 * byte. Loading fills the names, the behaviors and the problems, and saving works from the
 * behaviors and the file on disk. A block that can't be edited is missing from the behaviors, and
 * its lines must come through a save untouched.
 */
#include <gtest/gtest.h>

#include "gamefixture.h"
#include "peddata/edits.h"
#include "peddata/pedbehavior.h"

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

// Copies the values in the order of the collection, so a comparison checks order and spelling as
// well as content.
std::vector<std::string> Names(const TextCollection& c) {
    std::vector<std::string> v;
    for (const auto& item : c) v.push_back(item.value);
    return v;
}
using V = std::vector<std::string>;

TEST(ParseThreatsAvoids, ReadsTheNamesOfBothLines) {
    const struct {
        const char* threat;
        const char* avoid;
        V threats, avoids;
    } cases[] = {
        {"    Threat GUN COP_CAR EXPLOSION", "\tAvoid CIVMALE", {"GUN", "COP_CAR", "EXPLOSION"}, {"CIVMALE"}},
        {"    Threat", "\tAvoid", {}, {}},
        {"", "", {}, {}},
        // Indented by spaces or by a tab, and a one-character name at the end.
        {"\tThreat GUN A", "    Avoid GUN  COP ", {"GUN", "A"}, {"GUN", "COP"}},
        // The game separates names by tabs and commas too.
        {"Threat\tGUN\t\tCOP_CAR", "\tAvoid\tGANG1,GANG2, GANG3", {"GUN", "COP_CAR"}, {"GANG1", "GANG2", "GANG3"}},
        // The keyword is exact; a name given twice counts once.
        {"    Threat threat GUN gun", "\tAvoid Avoid AVOID", {"threat", "GUN"}, {"AVOID"}},
    };
    // In the last case "threat" is a name because its case differs from the keyword, and "gun" is
    // dropped as a repeat of GUN. The second "Avoid" is skipped as the keyword too: had it counted
    // as a name, the list would hold "Avoid" and not "AVOID".
    for (const auto& c : cases) {
        clsPedBehavior r;
        ParseThreatsAvoids(c.threat, c.avoid, r);
        EXPECT_EQ(Names(r.Threats), c.threats) << c.threat;
        EXPECT_EQ(Names(r.Avoids), c.avoids) << c.avoid;
    }
}

TEST(ThreatAndAvoidLines, HaveTheirFixedIndentation) {
    clsPedBehavior r;
    // An empty list gives the bare keyword with no blank after it.
    EXPECT_EQ(ThreatLine(r), "    Threat");
    EXPECT_EQ(AvoidLine(r), "\tAvoid");
    StorePedBehavior(r, {"COP", "GUN"}, {"EXPLOSION"});
    EXPECT_EQ(ThreatLine(r), "    Threat COP GUN");
    EXPECT_EQ(AvoidLine(r), "\tAvoid EXPLOSION");
}

// The collections and problems live as long as one test, and Load passes in the same ones each
// time. A test that loads twice must empty them in between.
class PedDatFile : public ::testing::Test {
protected:
    GameFixture game;
    TextCollection names;
    PedBehaviorCollection behaviors;
    Problems problems;

    // Loading reads this list as well as ped.dat, so it has to be in place before Load. A test may
    // overwrite it first.
    void SetUp() override {
        game.WriteInstall("threatavoid.kwf",
                          "PLAYER1\r\nSPECIAL\r\nCIVMALE\r\nCOP\r\nGANG1\r\nGUN\r\nCOP_CAR\r\nEXPLOSION\r\n");
    }
    void Load(const std::string& bytes) {
        game.WriteGame("ped.dat", bytes);
        LoadPedBehaviors(game.folders.install, game.folders.game, names, behaviors, problems);
    }
};

TEST_F(PedDatFile, SaveRewritesOnlyTheThreatAndAvoidLinesOfEditableTypes) {
    // PLAYER1 and SPECIAL are in the list file, yet their blocks are not offered for editing. The
    // uneven blanks would give away any rewriting of these lines.
    const std::string fixed = "PLAYER1 0.0 1.0 1.0 1.0 1.0\r\n\tThreat   GUN\r\n  Avoid\r\n"
                              "SPECIAL 0.0 1.0 1.0 1.0 1.0\r\n Threat\r\n\tAvoid  COP\r\n";
    // GANG2 is not in the list file, so its block is passed over without a problem being reported.
    const std::string unlisted = "GANG2 1.0 1.0 1.0 1.0 1.0\r\n  Threat GUN\r\n  Avoid\r\n";
    Load("# ped.dat\r\n\r\n" + fixed +
         "CIVMALE 1.0 1.0 1.0 1.0 1.0   # comment stays\r\n"
         "  Threat GUN EXPLOSION UNKNOWN\r\n"
         "    Avoid COP_CAR\r\n" +
         unlisted +
         "COP,1.0 1.0 1.0 1.0 1.0\r\n"
         "    Threat\r\n"
         "\tAvoid\r\n"
         "   \r\n");
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    // CIVMALE and COP remain. The head "COP,1.0" shows that a comma ends the type name as a blank
    // does.
    ASSERT_EQ(behaviors.Count(), 2u);
    // The lookup ignores case. UNKNOWN is not in the list file but is still read, so that saving
    // can't drop a name unnoticed.
    EXPECT_EQ(Names(behaviors.Get("civmale").Threats), (V{"GUN", "EXPLOSION", "UNKNOWN"}));
    EXPECT_TRUE(behaviors.Get("COP").Threats.Empty());

    // Only the lists that changed are written, in their places.
    StorePedBehavior(behaviors.Get("CIVMALE"), {"GUN", "EXPLOSION"}, {"COP_CAR"});
    // The threats stay empty, so that line must keep its bytes, while the bare Avoid line gains
    // its names.
    StorePedBehavior(behaviors.Get("COP"), {}, {"GUN", "CIVMALE"});
    SavePedBehaviors(game.folders.game, behaviors);
    EXPECT_EQ(game.ReadGame("ped.dat"),
              "# ped.dat\r\n\r\n" + fixed +
                  "CIVMALE 1.0 1.0 1.0 1.0 1.0   # comment stays\r\n"
                  "  Threat GUN EXPLOSION\r\n"
                  "    Avoid COP_CAR\r\n" +
                  unlisted +
                  "COP,1.0 1.0 1.0 1.0 1.0\r\n"
                  "    Threat\r\n"
                  "\tAvoid GUN CIVMALE\r\n"
                  "   \r\n");
}

TEST_F(PedDatFile, AnAppliedBlockIsWrittenInTheOrderOfTheLists) {
    Load("COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN EXPLOSION\r\n\tAvoid\r\n");
    // EXPLOSION and GUN are kept but stand in a new order, so the save can't just append COP_CAR
    // to the old names.
    StorePedBehavior(behaviors.Get("COP"), {"COP_CAR", "EXPLOSION", "GUN"}, {"CIVMALE"});
    SavePedBehaviors(game.folders.game, behaviors);
    EXPECT_EQ(game.ReadGame("ped.dat"),
              "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat COP_CAR EXPLOSION GUN\r\n\tAvoid CIVMALE\r\n");
}

TEST_F(PedDatFile, TabSeparatedNamesAreReadAsTheGameReadsThem) {
    Load("COP\t1.0\t1.0\t1.0\t1.0\t1.0\r\n\tThreat\tGUN\tEXPLOSION\r\n\tAvoid\tCOP_CAR,CIVMALE\r\n");
    ASSERT_EQ(behaviors.Count(), 1u) << FormatProblems(problems);
    EXPECT_EQ(Names(behaviors.Get("COP").Threats), (V{"GUN", "EXPLOSION"}));
    EXPECT_EQ(Names(behaviors.Get("COP").Avoids), (V{"COP_CAR", "CIVMALE"}));
    // The added CIVMALE must take the tab that separates the names of its line. In the other line
    // the first name goes together with its comma, and the tab after the keyword stays.
    StorePedBehavior(behaviors.Get("COP"), {"GUN", "EXPLOSION", "CIVMALE"}, {"CIVMALE"});
    SavePedBehaviors(game.folders.game, behaviors);
    EXPECT_EQ(game.ReadGame("ped.dat"),
              "COP\t1.0\t1.0\t1.0\t1.0\t1.0\r\n\tThreat\tGUN\tEXPLOSION\tCIVMALE\r\n\tAvoid\tCIVMALE\r\n");
}

TEST_F(PedDatFile, ACommentAfterTheNamesStaysAndNamesNothing) {
    Load("COP 1.0 1.0 1.0 1.0 1.0\r\n\tThreat GUN   # the usual\r\n\tAvoid COP_CAR # COP\n");
    ASSERT_EQ(behaviors.Count(), 1u) << FormatProblems(problems);
    EXPECT_EQ(Names(behaviors.Get("COP").Threats), V{"GUN"});
    EXPECT_EQ(Names(behaviors.Get("COP").Avoids), V{"COP_CAR"});
    StorePedBehavior(behaviors.Get("COP"), {"EXPLOSION", "GUN"}, {});
    SavePedBehaviors(game.folders.game, behaviors);
    // "EXPLOSION GUN" is ten characters longer than "GUN", so the gap of three blanks shrinks to
    // one and the comment moves right. The emptied Avoid line also keeps one blank before its "#",
    // and the last line keeps its bare \n among \r\n lines.
    EXPECT_EQ(game.ReadGame("ped.dat"),
              // The comment keeps its column as far as it can.
              "COP 1.0 1.0 1.0 1.0 1.0\r\n\tThreat EXPLOSION GUN # the usual\r\n\tAvoid # COP\n");
}

TEST_F(PedDatFile, AHeadWithoutItsThreatAndAvoidLinesIsKeptAsItIs) {
    const struct {
        const char* name;
        std::string text;
        int line;  // of the reported head
    } cases[] = {
        {"at the end", "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN\r\n", 1},
        {"last line", "# x\r\nCOP 1.0 1.0 1.0 1.0 1.0", 2},
        {"comment between", "COP 1.0 1.0 1.0 1.0 1.0\r\n# note\r\n    Threat GUN\r\n\tAvoid\r\n", 1},
        {"avoid first", "COP 1.0 1.0 1.0 1.0 1.0\r\n\tAvoid\r\n    Threat GUN\r\n", 1},
        {"next head", "COP 1.0 1.0 1.0 1.0 1.0\r\nGANG1 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN\r\n\tAvoid\r\n", 1},
    };
    // Every case gets its own game and collections, so that nothing loaded or reported for one
    // case can satisfy the checks of the next.
    for (const auto& c : cases) {
        GameFixture g;
        g.WriteInstall("threatavoid.kwf", "COP\r\nGANG1\r\nGUN\r\n");
        g.WriteGame("ped.dat", c.text);
        TextCollection n;
        PedBehaviorCollection b;
        Problems p;
        LoadPedBehaviors(g.folders.install, g.folders.game, n, b, p);
        EXPECT_FALSE(b.Has("COP")) << c.name;
        ASSERT_FALSE(p.empty()) << c.name;
        // The line is that of the head, not of the line that breaks the block; in "last line" the
        // comment above makes it 2.
        EXPECT_EQ(p[0].line, c.line) << c.name;
        EXPECT_NE(p[0].what.find("COP"), std::string::npos) << p[0].what;
        // In "next head" GANG1 has a complete block. The unfinished COP head before it must not
        // take those lines, and saving GANG1 must leave the COP line alone.
        if (b.Has("GANG1")) {
            StorePedBehavior(b.Get("GANG1"), {"COP"}, {});
            SavePedBehaviors(g.folders.game, b);
            EXPECT_EQ(g.ReadGame("ped.dat"),
                      "COP 1.0 1.0 1.0 1.0 1.0\r\nGANG1 1.0 1.0 1.0 1.0 1.0\r\n    Threat COP\r\n\tAvoid\r\n");
        }
    }
}

TEST_F(PedDatFile, ARepeatedTypeKeepsTheFirstBlockAndTheLaterOneAsItIs) {
    // This head differs from COP in case. Here the first block remains the edited one, whereas in
    // the next test a second head spelled exactly the same takes over.
    const std::string later = "cop 2.0 2.0 2.0 2.0 2.0\r\n  Threat  EXPLOSION\r\n  Avoid GUN\r\n";
    Load("COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN\r\n\tAvoid\r\n" + later);
    ASSERT_EQ(behaviors.Count(), 1u);
    EXPECT_EQ(Names(behaviors.Get("COP").Threats), V{"GUN"});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 4);

    StorePedBehavior(behaviors.Get("COP"), {"COP_CAR"}, {"GUN"});
    SavePedBehaviors(game.folders.game, behaviors);
    EXPECT_EQ(game.ReadGame("ped.dat"), "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat COP_CAR\r\n\tAvoid GUN\r\n" + later);
}

// The game takes a type's values and lists from its last lines: a second
// block of the type is the one edited, and a block whose lists a later line
// replaces is kept as it is.
TEST_F(PedDatFile, TheBlockTheGameUsesIsTheOneEdited) {
    const std::string first = "COP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN\r\n\tAvoid\r\n";
    Load(first + "COP 2.0 2.0 2.0 2.0 2.0\n  Threat  EXPLOSION\n  Avoid GUN\n");
    ASSERT_EQ(behaviors.Count(), 1u);
    EXPECT_EQ(Names(behaviors.Get("COP").Threats), V{"EXPLOSION"});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 1);
    EXPECT_NE(problems[0].what.find("the game uses later lines for the ped type COP (line 5)"), std::string::npos)
        << problems[0].what;
    StorePedBehavior(behaviors.Get("COP"), {"COP_CAR"}, {});
    SavePedBehaviors(game.folders.game, behaviors);
    EXPECT_EQ(game.ReadGame("ped.dat"), first + "COP 2.0 2.0 2.0 2.0 2.0\n  Threat  COP_CAR\n  Avoid\n");

    // A Threat line after the block replaces its list in the game: nothing of COP can be edited.
    names = {};
    behaviors = {};
    problems.clear();
    Load(first + "\tThreat EXPLOSION\r\n");
    EXPECT_FALSE(behaviors.Has("COP"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 1);
    EXPECT_NE(problems[0].what.find("(line 4)"), std::string::npos) << problems[0].what;
}

TEST_F(PedDatFile, TheListFileIsTakenAsItStands) {
    // Names are whole lines; empty lines and repeats name nothing new.
    game.WriteInstall("threatavoid.kwf", "COP\r\n\r\nGUN \r\ncop\r\nGANG1");
    Load("\r\nCOP 1.0 1.0 1.0 1.0 1.0\r\n    Threat GUN\r\n\tAvoid\r\n");
    // "GUN " keeps its trailing blank, because the line is the name.
    EXPECT_EQ(Names(names), (V{"COP", "GUN ", "GANG1"}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 4);
    EXPECT_EQ(behaviors.Count(), 1u);
}

}  // namespace
