// The game view must read directories the way the game does, or every test built on it proves nothing.
#include "gameview.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "rw/texturecompare.h"
#include "rwwriter/rwwriter.h"
#include "support/tempdir.h"

namespace kerb::gameview {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string I32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}
std::string Rec(std::int32_t offset, std::int32_t size, std::string name) {
    name.resize(24, '\0');
    return I32(offset) + I32(size) + name;
}
using kerb::testing::WriteFile;
std::string Sector(char c) { return std::string(2048, c); }

class GameViewTest : public ::testing::Test {
protected:
    kerb::testing::TempDir dir_{"kerb-gameview"};
    const fs::path game = dir_.path();
};

TEST_F(GameViewTest, FollowsTheGamesRulesForNamesAndDuplicates) {
    // Sector i of gta3.img holds the letter 'a' + i.
    std::string img;
    for (char c = 'a'; c <= 'j'; ++c) img += Sector(c);
    WriteFile(game / "models" / "gta3.img", img);
    WriteFile(game / "models" / "gta3.dir",
        Rec(0, 1, "cop.dff.old") +         // ignored: the ending is "dff.old"
            Rec(1, 0, "cop.dff") +         // dead: size 0
            Rec(2, 1, "COP.DFF") +         // first live one of the name: wins
            Rec(3, 1, "cop.dff") +         // a later duplicate
            Rec(4, 1, "army.Dff") +        // ending not exactly dff/DFF
            Rec(5, 1, "army.dff   ") +     // trailing spaces spoil the ending
            Rec(6, 1, "Army.dff") +        // the model "army"
            Rec(7, 1, "army.txd") +        // a txd that txd.dir overrides
            Rec(8, 1, "medic.TXD") + Rec(9, 1, "nodot"));
    WriteFile(game / "models" / "txd.img", Sector('T'));
    WriteFile(game / "models" / "txd.dir", Rec(0, 1, "army.txd"));

    GameView view(game);
    ASSERT_TRUE(view.Dff("cop"));
    EXPECT_EQ(view.Dff("cop")->index, 2);
    EXPECT_EQ(view.DffBytes("COP"), Sector('c'));
    EXPECT_EQ(view.DffBytes("army"), Sector('g'));
    EXPECT_EQ(view.TxdBytes("army"), Sector('T'));   // txd.dir is read first
    EXPECT_EQ(view.TxdBytes("medic"), Sector('i'));  // gta3.dir's own txd when txd.dir has none
    EXPECT_FALSE(view.Dff("medic"));
    EXPECT_FALSE(view.Txd("cop"));
    EXPECT_EQ(view.Crashers(), std::vector<std::string>{"models/gta3.dir record 9"});
}

TEST_F(GameViewTest, FindsFilesWhateverTheirCaseAndReadsZerosPastTheEnd) {
    WriteFile(game / "MODELS" / "GTA3.IMG", "xyz");
    WriteFile(game / "MODELS" / "GTA3.DIR", Rec(0, 2, "cop.dff") + "torn");  // a torn record is not read
    GameView view(game);
    EXPECT_EQ(view.DffBytes("cop"), "xyz" + std::string(4096 - 3, '\0'));
    EXPECT_TRUE(view.Crashers().empty());
    EXPECT_EQ(SectorPadded("ab"), "ab" + std::string(2046, '\0'));
    EXPECT_EQ(SectorPadded(Sector('s')), Sector('s'));
}

TEST_F(GameViewTest, ARebuildTakesTheLiveTextureDictionariesOfGta3AndDropsTheOldCache) {
    std::string img;
    for (char c = 'a'; c <= 'f'; ++c) img += Sector(c);
    WriteFile(game / "models" / "gta3.img", img);
    WriteFile(game / "models" / "gta3.dir",
        Rec(0, 1, "COP.TXD") +              // cop's dictionary, spelled as stock archives do
            Rec(1, 1, "cop.dff") +          // models stay out of the cache
            Rec(2, 1, "cop.txd") +          // a later duplicate: not the one the game loads
            Rec(3, 0, "army.txd") +         // dead
            Rec(4, 1, "army.txd.old") +     // set aside
            Rec(5, 2, "army.TXD"));         // two sectors, the live army
    WriteFile(game / "models" / "TXD.IMG", Sector('T') + Sector('U'));
    WriteFile(game / "models" / "TXD.DIR", Rec(0, 1, "cop.txd") + Rec(1, 1, "medic.txd"));

    RebuildTxdArchive(game);

    // By the names listed: where the file system ignores case, TXD.IMG "exists" as txd.img.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(game / "models")) names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "TXD.IMG"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "txd.img"), 1);
    EXPECT_EQ(FileBytes(game / "models" / "txd.dir"), Rec(0, 1, "cop.txd") + Rec(1, 2, "army.txd"));
    EXPECT_EQ(FileBytes(game / "models" / "txd.img"), Sector('a') + Sector('f') + std::string(2048, '\0'));
    GameView view(game);
    EXPECT_EQ(view.TxdBytes("cop"), Sector('a'));
    EXPECT_EQ(view.Txd("cop")->img.filename(), "txd.img");
    EXPECT_EQ(view.TxdBytes("army"), Sector('f') + std::string(2048, '\0'));
    EXPECT_FALSE(view.Txd("medic"));  // only what gta3 holds survives a rebuild
    EXPECT_EQ(view.DffBytes("cop"), Sector('b'));
}

TEST_F(GameViewTest, ARebuildAsTheGameWritesEachDictionaryAnew) {
    using namespace kerb::rwtest;
    // A modding tool's stamp, a filler after the dictionary, a DXT1 and an 8888 raster.
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    const std::string cop = WriteTextureDictionary(
        {DxtTexture("cop", 1, 16, 16, SomeDxtBlocks(1, 16, 16, 3)), EncodeTexture("badge", rw::kFormat8888, 8, 8, rgba)},
        kStamp34) + "filler of the tool";
    const std::string junk = Sector('j');  // no dictionary: the game cannot load it, nor write it
    WriteFile(game / "models" / "gta3.img", SectorPadded(cop) + junk);
    WriteFile(game / "models" / "gta3.dir", Rec(0, 1, "COP.TXD") + Rec(1, 1, "radar.TXD"));
    for (Rebuild how : {Rebuild::WrittenAnew, Rebuild::WrittenAnewWithoutDxt}) {
        SCOPED_TRACE(how == Rebuild::WrittenAnew ? "a card with DXT" : "a card without DXT");
        RebuildTxdArchive(game, how);
        const std::string dir = FileBytes(game / "models" / "txd.dir");
        ASSERT_EQ(dir.size(), 32u);
        EXPECT_EQ(dir.substr(8), "cop.txd" + std::string(17, '\0'));  // lower case, NUL-padded
        const std::string txd = *GameView(game).TxdBytes("cop");
        const std::uint32_t length = static_cast<unsigned char>(txd[4]) | static_cast<unsigned char>(txd[5]) << 8;
        for (std::size_t at : {std::size_t{8}, std::size_t{20}}) {  // the dictionary's stamp and its struct's
            EXPECT_EQ(txd.substr(at, 4), I32(static_cast<std::int32_t>(kGameStamp)));
        }
        EXPECT_EQ(txd.find("filler"), std::string::npos);
        EXPECT_NE(txd[length + 12], '\0') << "the sector's rest is not zeros";
        const rw::TextureDictionary anew = rw::ReadTextureDictionary(txd);
        ASSERT_EQ(anew.textures.size(), 2u);
        EXPECT_EQ(anew.Find("cop")->compression, how == Rebuild::WrittenAnew ? 1 : 0);
        EXPECT_EQ(anew.Find("cop")->rasterFormat & rw::kFormatMask, how == Rebuild::WrittenAnew ? rw::kFormat565 : rw::kFormat8888);
        EXPECT_TRUE(rw::SameTextureDictionaries(txd, cop));
        EXPECT_NE(SectorPadded(cop), txd);
        EXPECT_EQ(GameView(game).Txd("radar")->img.filename(), "gta3.img");  // left out of the cache
    }
}

TEST_F(GameViewTest, AGameWithoutItsModelArchiveIsAnError) {
    fs::create_directories(game / "models");
    EXPECT_THROW(GameView{game}, std::runtime_error);
}

}  // namespace
}  // namespace kerb::gameview
