/*
 * Checks how the game folder and save path are loaded from a settings store and written back, and
 * how an installation derives its folders and tells whether extraction is needed. Tests share no
 * state: each makes its own store or temporary folder. Where a game folder is expected, gta3.exe
 * is written before LoadGameFolder runs, because a stored folder without it counts as no game.
 */
#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/settings.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;

TEST(Settings, AnEmptyStoreGivesTheDefaultsAndASaveWritesBothKeys) {
    MemorySettingsStore store;
    const std::optional<GameFolder> game = LoadGameFolder(store);
    const std::string savePath = LoadSavePath(store);
    EXPECT_FALSE(game);
    EXPECT_EQ(GameFolderSetting(game), "[NOT FOUND]");
    EXPECT_EQ(savePath, "C:\\");
    SaveSavePath(store, savePath);
    // An absent game is saved as the sentinel text rather than skipped, so the key exists after
    // the save.
    SaveGTA3Path(store, game);
    EXPECT_EQ(store.Read(kAppName, "Settings", "GTA3Path", ""), "[NOT FOUND]");
    EXPECT_EQ(store.Read(kAppName, "Settings", "SavePath", ""), "C:\\");
}

TEST(Settings, FolderValuesFollowTheInstallationAndTheStoredGameFolder) {
    TempDir dir;
    WriteFile(dir / "gta3" / "gta3.exe", "");
    const std::string gameText = (dir / "gta3").string() + "/";
    MemorySettingsStore store;
    // The application name is spelled out: if the loaders looked under another one, existing
    // settings would be lost, and this test would fail.
    store.Write("prjKRBG", "Settings", "GTA3Path", gameText);
    store.Write("prjKRBG", "Settings", "SavePath", "D:\\saves\\");
    const Installation install("/opt/kw");
    const std::string s = Sep();
    // Only the data text ends in a separator; a name appended to the other two needs one first.
    EXPECT_EQ(install.DataText(), "/opt/kw" + s + "data" + s);
    EXPECT_EQ(install.ModelsText(), "/opt/kw" + s + "data" + s + "models");
    EXPECT_EQ(install.HeadsText(), "/opt/kw" + s + "data" + s + "heads");
    const std::optional<GameFolder> game = LoadGameFolder(store);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Text(), gameText);
    EXPECT_EQ(game->Path(GameFile::PedStats), dir / "gta3" / "Data" / "pedstats.dat");
    EXPECT_EQ(LoadSavePath(store), "D:\\saves\\");
    // Written back as it was stored.
    MemorySettingsStore out;
    SaveGTA3Path(out, game);
    EXPECT_EQ(out.Read(kAppName, "Settings", "GTA3Path", ""), gameText);
}

TEST(Settings, AStoredFolderWithoutTheGameIsNoGameFolder) {
    TempDir dir;
    // The folder has to exist, so that the missing gta3.exe alone makes the load come back empty.
    std::filesystem::create_directories(dir / "empty");
    MemorySettingsStore store;
    store.Write("prjKRBG", "Settings", "GTA3Path", (dir / "empty").string() + "/");
    EXPECT_FALSE(LoadGameFolder(store));
}

TEST(Settings, TheSentinelIsComparedExactly) {
    // Only the exact text means "not chosen": a folder of another spelling is
    // looked at like any other.
    TempDir dir;
    WriteFile(dir / "[not found]" / "gta3.exe", "");
    MemorySettingsStore store;
    store.Write("prjKRBG", "Settings", "GTA3Path", (dir / "[not found]").string() + "/");
    EXPECT_TRUE(LoadGameFolder(store));
}

TEST(Settings, ExtractionIsNeededUntilTheArmyTextureExists) {
    TempDir dir;
    const Installation install(dir.path());
    WriteFile(dir / "data" / "models" / "army" / "army.dff", "x");
    WriteFile(dir / "data" / "models" / "cop" / "cop.txd", "x");
    // Neither army's model nor another folder's texture is enough.
    EXPECT_TRUE(install.ExtractionNeeded());
    WriteFile(dir / "data" / "models" / "army" / "ARMY.TXD", "x");
    EXPECT_FALSE(install.ExtractionNeeded());  // the archive's own spelling counts
}
