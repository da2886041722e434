// The check by the game's rules: each rule with one file that breaks it, and
// the stock-shaped sample game that breaks none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/textfile.h"
#include "gamefixture.h"
#include "peddata/check.h"
#include "samplegame.h"

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

// A sample game of its own, with ways to spoil one of its files.
struct Sample {
    // The data folder is spelled "data" here, where the fixture's default is "Data". The member is
    // built before the constructor body runs, so the folders exist by the time the sample files
    // are written into them.
    GameFixture game{"data"};
    Sample() { sample::WriteSampleGame(game.GameFolder()); }

    // Changes the first occurrence of `from` and leaves later ones alone, so `from` must be long
    // enough to hit the right place. With "\n" as `from` and a text that begins with "\n", it
    // inserts a line below the file's first one. It returns void because ASSERT_NE leaves by a
    // plain return; that ends this function but not its caller, which goes on with the file
    // unchanged while the test is marked as failed.
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::string bytes = game.ReadGame(file);
        const auto at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        game.WriteGame(file, bytes);
    }
    // Adds `text` as it stands. Callers pass "\r\n" where they mean a full line, and the file must
    // already end with a line end, or the text would run on from its last line.
    void Append(const std::string& file, const std::string& text) { game.WriteGame(file, game.ReadGame(file) + text); }
};

// Deriving from Sample gives each TEST_F a temporary game of its own, with `game`, Replace and
// Append in reach by name. Sample itself stays free of the test base class, so the table tests can
// build a new one for every row.
class GameCheck : public ::testing::Test, public Sample {};

TEST_F(GameCheck, TheSampleGameBreaksNoRule) {
    // What follows << is evaluated on failure alone, so the second check runs only when there is
    // something to list.
    EXPECT_TRUE(CheckGameTextFiles(game.folders.game).empty()) << FormatProblems(CheckGameTextFiles(game.folders.game));
    const auto models = sample::CatalogueModelIds(), heads = sample::CatalogueHeadIds();
    const Problems catalogue = CheckCatalogue(game.folders.install, game.folders.game, models, heads);
    EXPECT_TRUE(catalogue.empty()) << FormatProblems(catalogue);
}

// Each row makes one edit and looks for one matching problem. The counts in the messages follow
// from the sample being full: one record added to 35 gives 36, and one group added to 31 gives 32.
// Other problems may be reported beside the expected one, since the files name each other's
// records and an edit in one can break a reference in another.
TEST_F(GameCheck, EachRuleIsFoundInAFileThatBreaksIt) {
    const struct {
        const char* rule;
        std::function<void(Sample&)> spoil;
        const char* file;
        int line;  // 0: the whole file; -1: any
        // A part of the message, looked up with find, so the wording around it may differ from
        // what stands here.
        const char* says;
    } cases[] = {
        {"35 statistics records", [](Sample& t) { t.Append("pedstats.dat", "STAT_EXTRA 1.0 1.0 1 1 1 1 1.0 1.0 0\r\n"); },
         "pedstats.dat", 0, "holds 36 statistics records; the game expects exactly 35"},
        {"in the game's order", [](Sample& t) { t.Replace("pedstats.dat", "STAT_MEDIC", "STAT_MEDIK"); },
         "pedstats.dat", -1, "record 3 is STAT_MEDIK where the game expects STAT_MEDIC"},
        {"no blank line", [](Sample& t) { t.Append("pedstats.dat", "   \r\n"); }, "pedstats.dat", -1,
         "an empty line"},
        {"the 16 KiB buffer", [](Sample& t) { t.Append("ped.dat", std::string(17000, '#') + "\r\n"); }, "ped.dat",
         0, "bytes long; the game reads it into a buffer of 16384 bytes"},
        {"255-character lines", [](Sample& t) { t.Append("pedstats.dat", "# " + std::string(300, 'x') + "\r\n"); },
         "pedstats.dat", -1, "characters long; the game reads lines of at most 255 characters"},
        {"known ped types", [](Sample& t) { t.Append("ped.dat", "GANG10 1.0 1.0 1.0 1.0 1.0\r\n"); }, "ped.dat", -1,
         "the ped type GANG10 is not one the game knows"},
        {"known threat names", [](Sample& t) { t.Replace("ped.dat", "\tThreat", "\tThreat COPCAR"); }, "ped.dat", -1,
         "the name COPCAR is not one the game knows"},
        {"groups of known peds", [](Sample& t) { t.Replace("pedgrp.dat", "fatmale01", "fatmale99"); }, "pedgrp.dat", -1,
         "names fatmale99, which is not a ped of default.ide"},
        {"31 groups at most",
         [](Sample& t) { t.Append("pedgrp.dat", "male01 male02 male03 male01 male02 male03 male01 male02 # more\r\n"); },
         "pedgrp.dat", 0, "holds 32 groups; the game has room for 31"},
        {"a line end after the last group",
         [](Sample& t) {
             // Takes CR and LF off the end until another character is met, so the last group line
             // stops at its own last character. The test for empty comes first because back() on
             // an empty string is undefined.
             std::string b = t.game.ReadGame("pedgrp.dat");
             while (!b.empty() && (b.back() == '\n' || b.back() == '\r')) b.pop_back();
             t.game.WriteGame("pedgrp.dat", b);
         },
         "pedgrp.dat", -1, "the last line has no line end"},
        {"statistics types pedstats.dat holds, exactly", [](Sample& t) { t.Replace("default.ide", "STAT_COP", "stat_cop"); },
         "default.ide", -1, "is based on stat_cop, which pedstats.dat does not hold"},
        {"animation groups the game accepts", [](Sample& t) { t.Replace("default.ide", "STAT_COP, man", "STAT_COP, Man"); },
         "default.ide", -1, "has the animation group Man, which the game does not accept"},
        {"a missing file", [](Sample& t) { std::filesystem::remove(t.game.GameData() / "ped.dat"); }, "ped.dat", 0,
         "was not found"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, including one raised inside Replace during the spoil, where
        // the source line alone would not tell which row was running.
        SCOPED_TRACE(c.rule);
        // A new sample per row keeps the edits from adding up: a shared one would still hold the
        // 36th record when the next row renames STAT_MEDIC.
        Sample t;
        c.spoil(t);
        const Problems problems = CheckGameTextFiles(t.game.folders.game);
        bool found = false;
        // A row passes when a single problem agrees in file, text and line together. The name is
        // searched for inside p.file, so a folder in front of it does no harm. A line of -1
        // accepts whatever line was reported, while 0 must equal the reported one.
        for (const Problem& p : problems)
            if (p.file.find(c.file) != std::string::npos && p.what.find(c.says) != std::string::npos &&
                (c.line < 0 || p.line == c.line))
                found = true;
        EXPECT_TRUE(found) << FormatProblems(problems);
    }
}

// The line of the file that holds `marker` (1-based), lines ended at LF as the game ends them.
int LineOf(const std::string& bytes, const std::string& marker) {
    // The first match counts, so a marker must not occur earlier in the file than on the line
    // meant.
    const auto at = bytes.find(marker);
    if (at == std::string::npos) return -1;
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The line of the sample's `file` that begins with `start`, replaced whole.
void ReplaceLine(Sample& t, const std::string& file, const std::string& start, const std::string& line) {
    std::string bytes = t.game.ReadGame(file);
    // The LF in front ties `start` to the beginning of a line, which also means that the first
    // line of a file cannot be replaced this way. `start` is a prefix, and the first line that has
    // it is taken.
    const auto at = bytes.find("\n" + start);
    ASSERT_NE(at, std::string::npos) << start;
    // Stops at CR or LF, so the line keeps its own line end and `line` must not bring one. In
    // "a\r\nCOP 1\r\n" with `start` "COP", `at` is 2 and `end` is 8, and the 8 - 2 - 1 = 5
    // characters of "COP 1" are replaced. On a last line without a line end the search gives npos,
    // and replace cuts the oversized count to what is there.
    const auto end = bytes.find_first_of("\r\n", at + 1);
    bytes.replace(at + 1, end - at - 1, line);
    t.game.WriteGame(file, bytes);
}

// Each way the game misreads a line, or crashes on it, and what the check
// says of it, on its line (found by `marker` after the spoil).
TEST_F(GameCheck, SaysWhatTheGameDoesWithEachLineItMisreads) {
    // The rows about fractions follow a reader that takes the fields one by one and ends an
    // integer at the point. Of 40.5 the sexiness takes 40, the next real takes .5, the one after
    // it 1.4, and the flags take the 0 of 0.8. Of 10.5 the fear takes 10, but the next field is an
    // integer and cannot start at .5, so reading ends there and the later fields keep their old
    // values.
    const struct {
        const char* name;
        std::function<void(Sample&)> spoil;
        const char* file;
        const char* marker;  // on the line reported; empty: the whole file
        // Compared whole, unlike the partial texts of the table before. An empty text accepts
        // whatever is said about the marked line. The figures come from the row's own data: 200 in
        // a signed byte is 200 - 256 = -56, and "# " with 1100 letters is 1102 characters.
        std::string says;
    } cases[] = {
        {"a fraction in an integer field",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_COP", "STAT_COP 20.0 7.5 10.5 30 100 50 1.0 1.0 2"); },
         "pedstats.dat", "STAT_COP",
         "the fear value 10.5 is not a whole number; the game reads 10 and misreads the rest of the line: it keeps "
         "the previous record's temper, lawfulness, sexiness, attack strength, defend weakness and flags."},
        {"a fraction before a real shifts the reals",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_COP", "STAT_COP 15.0 12.0 5 60 100 40.5 1.4 0.8 13"); },
         "pedstats.dat", "STAT_COP",
         "the sexiness value 40.5 is not a whole number; the game reads 40 and misreads the rest of the line: it "
         "takes .5 as the attack strength, 1.4 as the defend weakness and 0 as the flags."},
        {"a fraction in the last field",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_COP", "STAT_COP 15.0 12.0 5 60 100 40 1.4 0.8 13.5"); },
         "pedstats.dat", "STAT_COP", "the flags value 13.5 is not a whole number; the game reads 13."},
        {"a missing last field",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_MEDIC", "STAT_MEDIC 20.0 10.0 60 20 90 50 0.8 1.2"); },
         "pedstats.dat", "STAT_MEDIC",
         "the line has 9 of the 10 values of a statistics record; the game keeps the previous record's flags."},
        {"missing fields of the first record",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_PLAYER", "STAT_PLAYER 15.0 10.0 50 50 50 50 1.0\t# short"); },
         "pedstats.dat", "STAT_PLAYER",
         "the line has 8 of the 10 values of a statistics record before its comment; the game leaves its defend "
         "weakness and flags undefined (no record comes before it)."},
        {"a word for a number",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_MEDIC", "STAT_MEDIC 20.0 fast 60 20 90 50 0.8 1.2 1"); },
         "pedstats.dat", "STAT_MEDIC",
         "the heading change rate value \"fast\" is not a number the game reads; it keeps the previous record's "
         "heading change rate, fear, temper, lawfulness, sexiness, attack strength, defend weakness and flags."},
        {"a personality value outside the signed byte",
         [](Sample& t) { ReplaceLine(t, "pedstats.dat", "STAT_PSYCHO", "STAT_PSYCHO 5.0 12.0 0 200 0 30 1.6 0.6 47"); },
         "pedstats.dat", "STAT_PSYCHO",
         "the temper value 200 does not fit the game's signed byte (-128 to 127); the game reads it as -56."},
        {"a Threat line before any type line",
         [](Sample& t) { t.game.WriteGame("ped.dat", "\tThreat GUN\r\n" + t.game.ReadGame("ped.dat")); }, "ped.dat",
         "Threat GUN", "a Threat line before any ped type; the game writes it past its table of ped types."},
        {"a byte order mark before the first ped type",
         [](Sample& t) { t.game.WriteGame("ped.dat", "\xEF\xBB\xBFPLAYER1 1.0 1.0 1.0 1.0 1.0\r\n" + t.game.ReadGame("ped.dat")); },
         "ped.dat", "PLAYER1 1.0 1.0",
         "the line begins with characters the game takes as part of the ped type's name (as a byte order mark is); it "
         "knows no such type and writes past its table of ped types for it."},
        {"five numbers not read",
         [](Sample& t) { ReplaceLine(t, "ped.dat", "CIVMALE", "CIVMALE abc 0.8 0.6 1.0 0.4"); }, "ped.dat",
         "CIVMALE abc",
         "the 1st value of CIVMALE, \"abc\", is not a number the game reads; the game keeps the previous ped type's "
         "values for it and the ones after it."},
        {"fewer than five numbers",
         [](Sample& t) { ReplaceLine(t, "ped.dat", "CIVMALE", "CIVMALE\t0.5\t0.8"); }, "ped.dat", "CIVMALE\t",
         "the ped type CIVMALE has 2 of its 5 values; the game keeps the previous ped type's values for the other 3."},
        {"a second block of one type",
         [](Sample& t) { t.Append("ped.dat", "COP  2.0 2.0 2.0 2.0 2.0\r\n\tThreat GUN\r\n\tAvoid\r\n"); }, "ped.dat",
         "COP  2.0", ""},
        {"a group of 7 names",
         [](Sample& t) {
             // The first LF is replaced by itself and a whole line, so the short group stands near
             // the top with other groups below it. That is why the message speaks of groups moving
             // up; the next row appends its short group at the end, where none follows, and
             // expects the shorter text.
             t.Replace("pedgrp.dat", "\n", "\nmale01,\tmale02,\tmale03,\tfemale01,\tfemale02,\tfemale03,\tb_man1\t# seven\r\n");
         },
         "pedgrp.dat", "# seven",
         "the line holds 7 of the 8 names of a group before the word # (a word that begins with # ends the names); "
         "the game drops it, and every group after it moves up one place."},
        {"a group of 7 names without a comment",
         [](Sample& t) { t.Append("pedgrp.dat", "male01 male02 male03 female01 female02 female03 b_man1\r\n"); },
         "pedgrp.dat", "female03 b_man1", "the line holds 7 of the 8 names of a group; the game drops it."},
        {"# starting a word in the middle",
         [](Sample& t) {
             // Eight words stand on the line, but two come before #male03, so the message counts 2
             // of 8.
             t.Replace("pedgrp.dat", "\n", "\nmale01,\tmale02,\t#male03,\tfemale01,\tfemale02,\tfemale03,\tb_man1,\tb_wom1\r\n");
         },
         "pedgrp.dat", "#male03",
         "the line holds 2 of the 8 names of a group before the word #male03 (a word that begins with # ends the "
         "names); the game drops it, and every group after it moves up one place."},
        {"a dropped group leaves 30",
         [](Sample& t) { ReplaceLine(t, "pedgrp.dat", "male02", "male02 male03\t# default"); },
         "pedgrp.dat", "", "the file holds 30 groups; the game expects 31 (its zones take their groups by number)."},
        {"a line past the group reader's buffer",
         [](Sample& t) { t.Append("pedgrp.dat", "# " + std::string(1100, 'x') + "\r\n"); }, "pedgrp.dat", "# xxx",
         "the line is 1102 characters long; the game reads lines of at most 1022 characters from this file and reads "
         "past its buffer on a longer one."},
        {"a ped type the game does not know",
         [](Sample& t) { t.Replace("default.ide", "1, cop, cop, COP,", "1, cop, cop, Cop,"); }, "default.ide",
         "1, cop, cop, Cop",
         "the ped cop has the ped type Cop, which the game does not know (the names are exact, in capitals); it reads "
         "past its table of ped types for this ped and can crash."},
        {"a car mask that is not hexadecimal",
         [](Sample& t) { ReplaceLine(t, "default.ide", "1, cop,", "1, cop, cop, COP, STAT_COP, man, zz"); },
         "default.ide", "1, cop,",
         "the car mask \"zz\" is not a hexadecimal number; the game skips the line, so the model cop does not exist "
         "and the game crashes at start."},
        {"a ped line of six fields",
         [](Sample& t) { ReplaceLine(t, "default.ide", "5, medic,", "5, medic, medic, EMERGENCY, STAT_MEDIC, man"); },
         "default.ide", "5, medic,",
         "the ped line has 6 of its 7 fields; the game skips the line, so the model medic does not exist and the game "
         "crashes at start."},
        {"a ped line after the section's end",
         [](Sample& t) { t.Append("default.ide", "83, busker1, busker1, CIVMALE, STAT_BUSKER, man, 1f\r\n"); },
         "default.ide", "man, 1f", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample t;
        c.spoil(t);
        // Read after the spoil, because the edit can move lines and most markers point at text
        // that the edit has just put in.
        const std::string bytes = t.game.ReadGame(c.file);
        const int line = *c.marker ? LineOf(bytes, c.marker) : 0;
        const Problems problems = CheckGameTextFiles(t.game.folders.game);
        bool found = false;
        for (const Problem& p : problems)
            if (p.file.find(c.file) != std::string::npos && (c.says.empty() || p.what == c.says) &&
                (p.line == line || (c.says.empty() && !*c.marker)))
                found = true;
        // If the line printed here is -1, the marker was not in the spoilt file, so the row's
        // marker and edit do not fit together.
        EXPECT_TRUE(found) << "line " << line << ":\n" << FormatProblems(problems);
    }
}

// What depends on another line: the line it names.
TEST_F(GameCheck, ARepeatNamesTheLineItRepeats) {
    Sample t;
    // Gives two kinds of repeat at once: the type COP against the sample's own block, and a second
    // Threat line against the first one inside the added block. Counted from the added COP line,
    // Threat GUN is 1 below it, Avoid 2 and Threat EXPLOSION 3, which is where the offsets in the
    // expected texts come from.
    t.Append("ped.dat", "COP  2.0 2.0 2.0 2.0 2.0\r\n\tThreat GUN\r\n\tAvoid\r\n\tThreat EXPLOSION\r\n");
    t.Append("default.ide", "83, busker1, busker1, CIVMALE, STAT_BUSKER, man, 0\r\n");
    const std::string ped = t.game.ReadGame("ped.dat"), ide = t.game.ReadGame("default.ide");
    // "\nCOP " is found at the end of the line before, hence the + 1. The other marker starts on
    // its own line and needs no correction; its two blanks and the value 2.0 set the added line
    // apart.
    const int cop = LineOf(ped, "\nCOP ") + 1, again = LineOf(ped, "COP  2.0");
    // The 83 in the marker picks the "end" that stands directly above the added ped line, not that
    // of some other section. With the + 1 this is the line of "end" itself, and the ped line is at
    // end + 1.
    const int end = LineOf(ide, "\nend\r\n83") + 1;
    // Searching the formatted text lets one find cover the file name, the line number and the
    // wording together.
    const std::string all = FormatProblems(CheckGameTextFiles(t.game.folders.game));
    EXPECT_NE(all.find("ped.dat, line " + std::to_string(again) + ": the ped type COP is given again (first at line " +
                       std::to_string(cop) + "); the game uses this later block."),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("ped.dat, line " + std::to_string(again + 3) + ": a second Threat line for COP (the first is at "
                       "line " + std::to_string(again + 1) + "); the game uses this one."),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("default.ide, line " + std::to_string(end + 1) +
                       ": this ped line stands outside the peds section (it ended at line " + std::to_string(end) +
                       "); the game ignores it, so the model busker1 does not exist."),
              std::string::npos)
        << all;
}

// Files shaped as the stock ones are (tabs, commas, trailing comments, runs of
// blanks, either line end, long comments where the reader has no limit) and
// lines of other sections give no problem.
TEST_F(GameCheck, StockShapedFilesGiveNoProblem) {
    auto eachFile = [](Sample& t, const std::function<std::string(std::string)>& change) {
        for (const char* f : {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"})
            t.game.WriteGame(f, change(t.game.ReadGame(f)));
    };
    // A row here holds when nothing at all is reported, so one row may vary several things at
    // once.
    const struct {
        const char* name;
        std::function<void(Sample&)> shape;
    } cases[] = {
        {"LF line ends",
         [&](Sample& t) {
             eachFile(t, [](std::string b) {
                 std::erase(b, '\r');
                 return b;
             });
         }},
        {"no line end after the last line but pedgrp.dat's",
         [](Sample& t) {
             // pedgrp.dat is left out because a missing line end there is a problem of its own,
             // which the first table expects.
             for (const char* f : {"pedstats.dat", "ped.dat", "default.ide"}) {
                 std::string b = t.game.ReadGame(f);
                 // Cuts the two bytes of the last CR LF. This relies on the sample ending its
                 // files with CR LF; after an LF alone it would cut a character of the data too.
                 b.resize(b.size() - 2);
                 t.game.WriteGame(f, b);
             }
         }},
        {"tabs, commas and trailing comments in pedstats.dat",
         [](Sample& t) {
             ReplaceLine(t, "pedstats.dat", "STAT_COP", "STAT_COP\t15.0\t12.0\t5\t60\t100\t40\t1.4\t0.8\t13\t# cops");
             ReplaceLine(t, "pedstats.dat", "STAT_MEDIC", "STAT_MEDIC, 20.0, 10.0, 60, 20, 90, 50, 0.8, 1.2, 1 #");
         }},
        {"tabs and comments in ped.dat",
         [](Sample& t) {
             ReplaceLine(t, "ped.dat", "COP", "COP\t\t0.9\t1.0\t1.0\t0.5\t0.8\t# police");
             t.Replace("ped.dat", "\tThreat GUN CRIMINAL", "\tThreat\tGUN\tCRIMINAL\t");
         }},
        {"stock separators in pedgrp.dat",
         [](Sample& t) {
             // Adds a group below the first line, which makes 32, one more than the game has room
             // for. The lines that follow take the last group away again.
             t.Replace("pedgrp.dat", "\n", "\ndocker1, docker2         criminal01,\tmale01, b_man1,\t\tb_wom1\tst_man\tst_wom\t\t# docks \t\r\n");
             std::string b = t.game.ReadGame("pedgrp.dat");
             // The search starts one place before the final CR LF and so finds the one that ends
             // the line above. In "a\r\nb\r\n", of size 6, it starts at 3 and finds 1; erasing
             // from 3 leaves "a\r\n", with the line end still in place.
             const auto last = b.rfind("\r\n", b.size() - 3);
             b.erase(last + 2);  // 31 groups again
             t.game.WriteGame("pedgrp.dat", b);
         }},
        {"a stock-shaped ped line with a comment",
         [](Sample& t) {
             ReplaceLine(t, "default.ide", "39, prostitute,",
                         "39, prostitute, prostitute, PROSTITUTE, STAT_PROSTITUTE, sexywoman, 0\t# dont move this");
             // The mask has its 0x prefix here, while other rows write it without one; both forms
             // must pass as hexadecimal.
             ReplaceLine(t, "default.ide", "40, prostitute2,", "40,\tprostitute2,\tprostitute2,\tPROSTITUTE,\tSTAT_PROSTITUTE,\tsexywoman,\t0x0");
         }},
        {"long comment lines and large files where the reader reads line by line",
         [](Sample& t) {
             // 402 characters without the line end: more than the 255 allowed in pedstats.dat and
             // fewer than the 1022 allowed in pedgrp.dat. The row therefore adds it to default.ide
             // and pedgrp.dat and leaves the other two files alone.
             const std::string comment = "# " + std::string(400, 'c') + "\r\n";
             t.game.WriteGame("default.ide", comment + t.game.ReadGame("default.ide"));
             // The same comment once more inside the peds section, so that it is also met among
             // the ped lines.
             t.Replace("default.ide", "\npeds\r\n", "\npeds\r\n" + comment);
             // Each filler line is 2 + 76 + 2 = 80 bytes, so the loop stops after 250 lines at
             // 20000 bytes. That is over the 16384 that ped.dat is held to, and neither file that
             // gets it here has such a limit.
             std::string filler;
             while (filler.size() < 20000) filler += "# " + std::string(76, 'f') + "\r\n";
             t.Append("default.ide", filler);
             t.game.WriteGame("pedgrp.dat", comment + filler + t.game.ReadGame("pedgrp.dat"));
         }},
        {"an object line the size of a ped line",
         [](Sample& t) { t.Replace("default.ide", "\nobjs\r\n", "\nobjs\r\n60, lod_tree, generic, 2, 50, 150, 0\r\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample t;
        c.shape(t);
        const Problems problems = CheckGameTextFiles(t.game.folders.game);
        EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    }
}

TEST_F(GameCheck, TheCatalogueNamesWhatTheGameLoads) {
    const Problems p = CheckCatalogue(game.folders.install, game.folders.game, {"cop", "luigi", "nobody", "averyveryverylongname"},
                                      {"joeyh", "cop"});
    const std::string all = FormatProblems(p);
    // The count is fixed beside the texts, so that a needless complaint about one of the good
    // names fails the test too.
    EXPECT_EQ(p.size(), 4u) << all;
    EXPECT_NE(all.find("the game loads no model nobody"), std::string::npos) << all;
    EXPECT_NE(all.find("averyveryverylongname has 21 characters"), std::string::npos) << all;
    // cop is in both lists: it is a good model name but not a head, so the two lists must be held
    // against different sets of names.
    EXPECT_NE(all.find("the game has no cut-scene head cop"), std::string::npos) << all;
}

// The check after a save takes, from the check before it, what it found in
// the files left as they were: it must say what a check of its own says,
// whichever file changed, the names one file gives the other's check included.
TEST(GameCheckAgain, SaysWhatAFreshCheckSaysWhateverFileChanged) {
    // Several rows change a name that another file refers to, so the problem shows up in a file
    // that was itself left alone. The blank and the comma in " male03," make the edit hit that
    // field of default.ide and not the end of female03.
    const struct {
        const char* change;
        std::function<void(Sample&)> apply;
    } cases[] = {
        {"nothing", [](Sample&) {}},
        {"a stats name default.ide uses", [](Sample& t) { t.Replace("pedstats.dat", "STAT_COP", "STAT_KOP"); }},
        {"a ped type in ped.dat", [](Sample& t) { t.Append("ped.dat", "GANG10 1.0 1.0 1.0 1.0 1.0\r\n"); }},
        {"a ped name pedgrp.dat uses", [](Sample& t) { t.Replace("default.ide", " male03,", " mele03,"); }},
        {"a group line", [](Sample& t) { t.Append("pedgrp.dat", "male02, male03\r\n"); }},
        {"a file gone", [](Sample& t) { std::filesystem::remove(t.game.GameData() / "ped.dat"); }},
    };
    for (const auto& c : cases) {
        Sample t;
        t.Replace("pedgrp.dat", "female01", "nobody");  // a problem there before, too
        // One memo per row, handed to both checks: the first fills it, and the one after the
        // change draws on it.
        TextCheckMemo memo;
        const Problems before = CheckGameTextFiles(t.game.folders.game, &memo);
        c.apply(t);
        // Made without the memo, so it cannot repeat anything remembered from before the change.
        const Problems fresh = CheckGameTextFiles(t.game.folders.game);
        EXPECT_EQ(FormatProblems(CheckGameTextFiles(t.game.folders.game, &memo)), FormatProblems(fresh)) << c.change;
        // Guards the rows themselves: an edit that changed no problem would let a memo that merely
        // repeats its old answer pass.
        if (std::string(c.change) != "nothing") EXPECT_NE(FormatProblems(fresh), FormatProblems(before)) << c.change;
    }
}

TEST_F(GameCheck, WithoutAGameFolderThereIsNothingToCheck) {
    // The files stay on disk and just the folder setting goes, so the empty result shows that the
    // check goes by the setting.
    game.UnsetGame();
    EXPECT_TRUE(CheckGameTextFiles(game.folders.game).empty());
}

}  // namespace
