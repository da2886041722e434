/*
 * Checks how the ten fields of a pedstats.dat line are read, written and replaced in place. The
 * first tests turn single lines into records and back, one exercises the field splitter and
 * replacer directly, and the fixture tests load a file, edit records and compare the bytes after a
 * save. SavePedStats writes the whole collection into the lines found on disk, while SavePedStat
 * merges one edited record with what the file holds at that moment. Lines that give no record are
 * reported at the load and must pass through a save unchanged.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "gamefixture.h"
#include "peddata/linefields.h"
#include "peddata/pedstats.h"

using namespace kerb;
using kerb::testing::GameFixture;
using namespace std::string_literals;

namespace {

// A case goes through the parser and then through PedStatLine, so the expected text is the normal
// form with one blank between fields, whatever separated them in the line.
struct ParseCase {
    const char* line;
    const char* fields;  // the ten fields as PedStatLine writes them back
};

// Integer fields are rounded down, not toward zero: 12.7 gives 12 but -1.5 gives -2. The range is
// checked on the rounded value, so 32767.9 is accepted as 32767. Real fields come back letter for
// letter, which is why 1.50 keeps its last zero.
TEST(ParsePedStatLine, ReadsTheTenFields) {
    const ParseCase cases[] = {
        {"STAT_COP 2.0 1.5 40 60 100 10 1.0 1.0 3", "STAT_COP 2.0 1.5 40 60 100 10 1.0 1.0 3"},
        {"STAT_COP    2.0\t\t1.5 40\t 60 100 10 1.0 1.0 3", "STAT_COP 2.0 1.5 40 60 100 10 1.0 1.0 3"},
        // Commas separate values, as the game reads them.
        {"STAT_COP,2.0, 1.5,40,60,100,10,1.0,1.0,3", "STAT_COP 2.0 1.5 40 60 100 10 1.0 1.0 3"},
        // Reals are kept as text; integers are read as decimals and rounded down.
        {"A 20 1.50 007 12.7 -1.5 -0 1.0 0.10 255", "A 20 1.50 7 12 -2 0 1.0 0.10 255"},
        {"A 1 1 32767.9 -32768 +5 5. 1 1 0", "A 1 1 32767 -32768 5 5 1 1 0"},
        // Text after the tenth field is not part of the record.
        {"A 1 1 1 1 1 1 1 1 1 # strong", "A 1 1 1 1 1 1 1 1 1"},
    };
    for (const auto& c : cases) {
        clsPedStat r;
        ASSERT_TRUE(ParsePedStatLine(c.line, r)) << c.line;
        EXPECT_EQ(PedStatLine(r), c.fields) << c.line;
        // The name is not one of the ten fields, so parsing a line leaves it empty.
        EXPECT_TRUE(r.sName.empty());
    }
}

// The reason names the field and quotes the value, or gives the count of fields found. An integer
// field takes neither hexadecimal nor an exponent. -32768.5 is refused because rounding down makes
// it -32769, one below the lowest value. A "#" ends the content: the last case has five fields
// before it and is counted as 5 of 10.
TEST(ParsePedStatLine, RefusesLinesItCannotRead) {
    const struct {
        const char* line;
        const char* why;  // part of the reason
    } cases[] = {
        {"STAT_COP 2.0 1.5 40 60 100 10 1.0 1.0", "9 of the 10"},
        {"STAT_COP", "1 of the 10"},
        {"A 1 1 fifty 1 1 1 1 1 1", "fear value \"fifty\" is not a number"},
        {"A 1 1 1 1 1 1 1 1 0x10", "flags value \"0x10\" is not a number"},
        {"A 1 1 1 1e2 1 1 1 1 1", "temper"},
        {"A 1 1 1 1 40000 1 1 1 1", "lawfulness value 40000 lies outside"},
        {"A 1 1 1 1 1 -32768.5 1 1 1", "sexiness value -32768.5 lies outside"},
        {"A 1 1 1 1 1 1 1 1 99999999999999999999", "lies outside"},
        // Reals are kept as text, but must be numbers the game can read.
        {"A abcd 1 1 1 1 1 1 1 1", "flee distance value \"abcd\" is not a number"},
        {"A 1 - 1 1 1 1 1 1 1", "heading change rate value \"-\" is not a number"},
        {"A 1 1 1 1 1 1 1e 1 1", "attack strength"},
        // The content of a line ends at a comment.
        {"A 1 1 1 1 # 1 1 1 1 1", "5 of the 10"},
    };
    for (const auto& c : cases) {
        clsPedStat r;
        // A marker value set beforehand shows that a failed parse leaves the caller's record
        // alone, even when the fault sits in the tenth field and nine good values came before it.
        r.sId = "untouched";
        std::string why;
        EXPECT_FALSE(ParsePedStatLine(c.line, r, &why)) << c.line;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << " -> " << why;
        EXPECT_EQ(r.sId, "untouched") << c.line;
    }
}

// The real fields are strings and are copied out as they are, so 0.50 and 1e1 are not reformatted.
// The integers include both ends of the 16-bit signed range.
TEST(PedStatLine, WritesSingleSpacesAndPlainDecimals) {
    clsPedStat r;
    r.sId = "STAT_X";
    r.rFleeDist = "20";
    r.rHeadingRate = "1.0";
    r.nFear = -5;
    r.nTemper = 0;
    r.nLawfull = 32767;
    r.nSexiness = -32768;
    r.rAtkStr = "0.50";
    r.rDefWeak = "1e1";
    r.nFlags = 255;
    EXPECT_EQ(PedStatLine(r), "STAT_X 20 1.0 -5 0 32767 -32768 0.50 1e1 255");
}

class PedStatsFile : public ::testing::Test {
protected:
    GameFixture game;
    PedStatCollection stats;
    Problems problems;

    // Writes the file first, then loads it into the fixture's collection. A later WriteGame
    // changes the file behind the collection's back, which several tests rely on.
    void Load(const std::string& bytes) {
        game.WriteGame("pedstats.dat", bytes);
        LoadPedStats(game.folders.game, stats, problems);
    }
};

TEST_F(PedStatsFile, ASaveChangesOnlyTheEditedFieldsInTheirPlaces) {
    const std::string head = "# Ped statistics\r\n"
                             "   # indented comment   \r\n"
                             "\r\n"
                             "     \r\n";
    // Fear 007 and temper 12.7 are read as 7 and 12. The line must still come back with its old
    // spelling, so a save has to compare values and leave a field alone when its value is
    // unchanged.
    const std::string medic = "  STAT_MEDIC 1.0 1.0 007 12.7 50 50 1.0 1.0 16\r\n";
    // The s suffix makes a std::string of the full length; as a plain literal the text would end
    // at its leading nul. This last line also has no line end, and none may be added.
    const std::string nul = "\0# nul before a comment"s;
    Load(head +
         "STAT_PLAYER       1.0   15.0   0   0   0   0   1.0   1.0   0\r\n"
         "STAT_COP\t2.0\t1.5\t40\t60\t100\t10\t1.0\t1.0\t3   # leaves\r\n" +
         medic + nul);
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    ASSERT_EQ(stats.Count(), 3u);
    EXPECT_EQ(stats.Get("stat_medic").nFear, 7);
    EXPECT_EQ(stats.Get("STAT_MEDIC").nTemper, 12);

    // Aligned by blanks: the blanks after a changed value keep the columns.
    stats.Get("STAT_PLAYER").rFleeDist = "12.5";
    // The last field has no column behind it to keep, so 128 simply makes the line longer.
    stats.Get("STAT_PLAYER").nFlags = 128;
    // Separated by tabs: the tabs stay; the comment stays.
    stats.Get("STAT_COP").nFear = 5;
    SavePedStats(game.folders.game, stats);
    EXPECT_EQ(game.ReadGame("pedstats.dat"),
              head +
                  "STAT_PLAYER       12.5  15.0   0   0   0   0   1.0   1.0   128\r\n"
                  "STAT_COP\t2.0\t1.5\t5\t60\t100\t10\t1.0\t1.0\t3   # leaves\r\n" +
                  medic + nul);
}

// A longer value takes blanks from the run behind it but leaves at least one: 5 with four blanks
// becomes 100 with two. If the run is too short the rest moves, and a later run can absorb part of
// that. In the fourth case 2.0 moves by four columns, but 3 by three, since one of the two blanks
// before it is given up. A shorter value is padded only where the run had more than one blank.
TEST(PedStatsColumns, ALongerOrShorterValueKeepsTheNextColumnsWhereItCan) {
    const struct {
        const char* line;
        std::size_t field;
        const char* value;
        const char* after;
    } cases[] = {
        {"STAT_COP      15.0   12.0   5    60   # x", 3, "100", "STAT_COP      15.0   12.0   100  60   # x"},
        {"STAT_COP      15.0   12.0   5    60   # x", 1, "1", "STAT_COP      1      12.0   5    60   # x"},
        // No room: the rest moves, as little as it must; a blank always stays.
        {"STAT_COP  1.0  2.0", 1, "12345.5", "STAT_COP  12345.5 2.0"},
        {"STAT_COP  1.0 2.0  3 # x", 1, "12345.5", "STAT_COP  12345.5 2.0 3 # x"},
        // Single blanks are separators, not padding.
        {"STAT_COP 1.0 2.0 # x", 1, "100.25", "STAT_COP 100.25 2.0 # x"},
        {"STAT_COP 100.25 2.0", 1, "1", "STAT_COP 1 2.0"},
        // Commas and tabs stay as they are.
        {"STAT_COP,  1.0,\t2.0", 1, "10.0", "STAT_COP,  10.0,\t2.0"},
    };
    std::vector<FieldSpan> f;
    for (const auto& c : cases) {
        const std::string line = c.line;
        const FieldRules rules{IsBlankOrComma, true};
        // The spans hold places in the line and not text, so the line has to stay alive and
        // unchanged until ReplaceFields is done with them.
        const std::size_t end = SplitFields(line, rules, f);
        std::vector<std::string> values;
        // The replacement texts run from the edited field to the last one. All but the first
        // repeat what the line holds, so any other change in the result comes from the spacing.
        for (std::size_t k = c.field; k < f.size(); ++k) values.emplace_back(f[k].In(line));
        values[0] = c.value;
        EXPECT_EQ(ReplaceFields(line, f, end, c.field, values), c.after) << c.line;
    }
}

TEST_F(PedStatsFile, AnEditChangesOnlyItsRecord) {
    Load("STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\nSTAT_B 2.0 2.0 2 2 2 2 2.0 2.0 2\r\nSTAT_C 3.0 3.0 3 3 3 3 3.0 3.0 3\r\n");
    auto& b = stats.Get("STAT_B");
    b.rFleeDist = "20";
    b.nFear = 99;
    b.nFlags = 255;
    SavePedStats(game.folders.game, stats);
    EXPECT_EQ(game.ReadGame("pedstats.dat"),
              "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\nSTAT_B 20 2.0 99 2 2 2 2.0 2.0 255\r\nSTAT_C 3.0 3.0 3 3 3 3 3.0 3.0 3\r\n");
}

TEST_F(PedStatsFile, LinesThatAreNoRecordAreReportedAndKeptAsTheyAre) {
    // Nine fields, a word in a number field and a flags value above 32767 are three different
    // reasons for giving no record. The odd spacing and the comment in these lines would reveal a
    // rewrite.
    const std::string shortLine = "  STAT_SHORT 1.0 1.0 1 1 1 1 1.0 1.0";
    const std::string badNumber = "STAT_BAD\t1.0 1.0 fifty 1 1 1 1.0 1.0 1";
    const std::string tooBig = "STAT_BIG 1.0 1.0 1 1 1 1 1.0 1.0 70000   # note";
    Load("STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\n" + shortLine + "\r\n" + badNumber + "\r\n" + tooBig + "\r\n");
    ASSERT_EQ(stats.Count(), 1u);
    ASSERT_EQ(problems.size(), 3u) << FormatProblems(problems);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(problems[i].line, static_cast<int>(i + 2));
        EXPECT_NE(problems[i].file.find("pedstats.dat"), std::string::npos);
    }
    stats.Get("STAT_A").nFear = 50;
    SavePedStats(game.folders.game, stats);
    EXPECT_EQ(game.ReadGame("pedstats.dat"),
              "STAT_A 1.0 1.0 50 1 1 1 1.0 1.0 1\r\n" + shortLine + "\r\n" + badNumber + "\r\n" + tooBig + "\r\n");
}

// Names are compared without regard to case, so stat_cop repeats STAT_COP. The first record wins,
// and the problem sits at the later line while its text points to the earlier one.
TEST_F(PedStatsFile, ARepeatedNameKeepsTheFirstRecordAndTheLaterLineAsItIs) {
    const std::string later = "stat_cop   9.0 9.0 9 9 9 9 9.0 9.0 9";
    Load("STAT_COP 1.0 1.0 1 1 1 1 1.0 1.0 1\r\n" + later + "\r\nSTAT_X 2.0 2.0 2 2 2 2 2.0 2.0 2\r\n");
    ASSERT_EQ(stats.Count(), 2u);
    EXPECT_EQ(stats.Get("STAT_COP").nFear, 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_NE(problems[0].what.find("line 1"), std::string::npos) << problems[0].what;

    // Both lines carry the name of the edited record. The new value must go to the first and leave
    // the second alone.
    stats.Get("STAT_COP").nFear = 42;
    SavePedStats(game.folders.game, stats);
    EXPECT_EQ(game.ReadGame("pedstats.dat"),
              "STAT_COP 1.0 1.0 42 1 1 1 1.0 1.0 1\r\n" + later + "\r\nSTAT_X 2.0 2.0 2 2 2 2 2.0 2.0 2\r\n");
}

TEST_F(PedStatsFile, ALineAddedAfterLoadingIsKeptAsItIs) {
    Load("STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\n");
    // Another program adds a record while the tool runs.
    const std::string added = "STAT_NEW    5.0 5.0 5 5 5 5 5.0 5.0 5";
    game.WriteGame("pedstats.dat", "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\n" + added + "\r\n");
    // Nothing was edited here. The added record is unknown to the collection, so its uneven blanks
    // have to come through as they are.
    SavePedStats(game.folders.game, stats);
    EXPECT_EQ(game.ReadGame("pedstats.dat"), "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\r\n" + added + "\r\n");
}

TEST_F(PedStatsFile, AnEditKeepsWhatAnotherProgramChangedSinceTheLoad) {
    Load("STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 1\nSTAT_B 2.0 2.0 2 2 2 2 2.0 2.0 2\n");
    // The command line, say, changes both records while the window is open.
    game.WriteGame("pedstats.dat", "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 9\nSTAT_B 2.0 2.0 2 77 2 2 2.0 2.0 2\n");
    // This is a copy, and the collection keeps the values as loaded. SavePedStat needs both: a
    // field that differs between them is an edit, and the other fields are taken from the file.
    // Fear goes from 2 to 50 and is written; temper is 2 in both, so the file's 77 stays.
    clsPedStat edited = stats.Get("STAT_B");
    edited.nFear = 50;
    SavePedStat(game.folders.game, stats, "STAT_B", edited);
    EXPECT_EQ(game.ReadGame("pedstats.dat"), "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 9\nSTAT_B 2.0 2.0 50 77 2 2 2.0 2.0 2\n");
    // The record now holds what the file holds.
    EXPECT_EQ(stats.Get("STAT_B").nFear, 50);
    EXPECT_EQ(stats.Get("STAT_B").nTemper, 77);

    // A record taken out of the file meanwhile is not written back.
    game.WriteGame("pedstats.dat", "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 9\n");
    edited = stats.Get("STAT_B");
    edited.nFear = 51;
    try {
        SavePedStat(game.folders.game, stats, "STAT_B", edited);
        ADD_FAILURE() << "saved a record the file no longer holds";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("STAT_B is no longer in it"), std::string::npos) << e.what();
    }
    EXPECT_EQ(game.ReadGame("pedstats.dat"), "STAT_A 1.0 1.0 1 1 1 1 1.0 1.0 9\n");
    // The refused edit asked for 51. The record still holds the 50 of the last successful save, so
    // it changes just when the write succeeds.
    EXPECT_EQ(stats.Get("STAT_B").nFear, 50);
}

}  // namespace
