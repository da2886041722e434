/*
 * Checks how Folders derives its paths from an installation folder and a settings store, and what
 * it writes back. A MemorySettingsStore stands in for persistent settings, so each test starts
 * empty and can seed values before Load. Only the extraction test touches the disk.
 */
#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/settings.h"
#include "tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;

TEST(Settings, AnEmptyStoreGivesTheDefaultsAndASaveWritesBothKeys) {
    MemorySettingsStore store;
    Folders f;
    f.Load("/opt/kw", store);
    EXPECT_EQ(f.sGTA3Path, "[NOT FOUND]");
    EXPECT_EQ(f.sSavePath, "C:\\");
    EXPECT_FALSE(f.IsGTA3PathSet());
    // The data path is plain concatenation even on the sentinel, and no separator is put in
    // between; a stored game folder must therefore end with its own, as /games/gta3/ does to give
    // /games/gta3/Data.
    EXPECT_EQ(f.sGTA3DataPath, "[NOT FOUND]Data" + Sep());
    f.SaveSettings(store);
    EXPECT_EQ(store.Read(kAppName, "Settings", "GTA3Path", ""), "[NOT FOUND]");
    EXPECT_EQ(store.Read(kAppName, "Settings", "SavePath", ""), "C:\\");
}

TEST(Settings, FolderValuesFollowTheInstallationAndTheStoredGameFolder) {
    MemorySettingsStore store;
    // The application name is spelled out instead of taken from kAppName, so this fails if Load
    // stops finding settings stored under that name.
    store.Write("prjKRBG", "Settings", "GTA3Path", "/games/gta3/");
    store.Write("prjKRBG", "Settings", "SavePath", "D:\\saves\\");
    Folders f;
    f.Load("/opt/kw", store);
    const std::string s = Sep();
    EXPECT_EQ(f.sDataPath, "/opt/kw" + s + "data" + s);
    // Unlike the data path, the models and heads paths carry no trailing separator, so code that
    // appends to them must add one.
    EXPECT_EQ(f.sModelsPath, "/opt/kw" + s + "data" + s + "models");
    EXPECT_EQ(f.sHeadsPath, "/opt/kw" + s + "data" + s + "heads");
    EXPECT_EQ(f.sGTA3Path, "/games/gta3/");
    EXPECT_EQ(f.sGTA3DataPath, "/games/gta3/Data" + s);
    EXPECT_EQ(f.sSavePath, "D:\\saves\\");
    EXPECT_TRUE(f.IsGTA3PathSet());
}

TEST(Settings, ALoadReplacesValuesChangedInMemory) {
    MemorySettingsStore store;
    Folders f;
    f.Load("/x", store);
    f.sGTA3Path = "/elsewhere/";
    f.Load("/x", store);
    EXPECT_EQ(f.sGTA3Path, "[NOT FOUND]");
}

TEST(Settings, TheSentinelIsComparedExactly) {
    Folders f;
    f.sGTA3Path = "[not found]";
    EXPECT_TRUE(f.IsGTA3PathSet());
}

TEST(Settings, ExtractionIsNeededUntilTheArmyTextureExists) {
    TempDir dir;
    MemorySettingsStore store;
    Folders f;
    f.Load(dir.path().string(), store);
    // Army's model and another folder's texture dictionary are both present, yet neither counts as
    // a finished extraction.
    WriteFile(dir / "data" / "models" / "army" / "army.dff", "x");
    WriteFile(dir / "data" / "models" / "cop" / "cop.txd", "x");
    EXPECT_TRUE(f.ExtractionNeeded());
    WriteFile(dir / "data" / "models" / "army" / "ARMY.TXD", "x");
    EXPECT_FALSE(f.ExtractionNeeded());  // the archive's own spelling counts
}
