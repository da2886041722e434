// The check by the game's rules: each rule with one file that breaks it, and
// the stock-shaped sample game that breaks none.
#include <gtest/gtest.h>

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
    GameFixture game{"data"};
    Sample() { sample::WriteSampleGame(game.GameFolder()); }

    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::string bytes = game.ReadGame(file);
        const auto at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        game.WriteGame(file, bytes);
    }
    void Append(const std::string& file, const std::string& text) { game.WriteGame(file, game.ReadGame(file) + text); }
};

class GameCheck : public ::testing::Test, public Sample {};

TEST_F(GameCheck, TheSampleGameBreaksNoRule) {
    EXPECT_TRUE(CheckGameTextFiles(game.folders.game).empty()) << FormatProblems(CheckGameTextFiles(game.folders.game));
    const auto models = sample::CatalogueModelIds(), heads = sample::CatalogueHeadIds();
    const Problems catalogue = CheckCatalogue(game.folders.install, game.folders.game, models, heads);
    EXPECT_TRUE(catalogue.empty()) << FormatProblems(catalogue);
}

TEST_F(GameCheck, EachRuleIsFoundInAFileThatBreaksIt) {
    const struct {
        const char* rule;
        std::function<void(Sample&)> spoil;
        const char* file;
        int line;  // 0: the whole file; -1: any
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
        {"255-character lines", [](Sample& t) { t.Append("default.ide", "# " + std::string(300, 'x') + "\r\n"); },
         "default.ide", -1, "characters long; the game reads lines of at most 255 characters"},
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
        SCOPED_TRACE(c.rule);
        Sample t;
        c.spoil(t);
        const Problems problems = CheckGameTextFiles(t.game.folders.game);
        bool found = false;
        for (const Problem& p : problems)
            if (p.file.find(c.file) != std::string::npos && p.what.find(c.says) != std::string::npos &&
                (c.line < 0 || p.line == c.line))
                found = true;
        EXPECT_TRUE(found) << FormatProblems(problems);
    }
}

TEST_F(GameCheck, TheCatalogueNamesWhatTheGameLoads) {
    const Problems p = CheckCatalogue(game.folders.install, game.folders.game, {"cop", "luigi", "nobody", "averyveryverylongname"},
                                      {"joeyh", "cop"});
    const std::string all = FormatProblems(p);
    EXPECT_EQ(p.size(), 4u) << all;
    EXPECT_NE(all.find("the game loads no model nobody"), std::string::npos) << all;
    EXPECT_NE(all.find("averyveryverylongname has 21 characters"), std::string::npos) << all;
    EXPECT_NE(all.find("the game has no cut-scene head cop"), std::string::npos) << all;
}

TEST_F(GameCheck, WithoutAGameFolderThereIsNothingToCheck) {
    game.UnsetGame();
    EXPECT_TRUE(CheckGameTextFiles(game.folders.game).empty());
}

}  // namespace
