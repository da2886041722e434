// The game folder: opened only where gta3.exe is, locations from one table
// resolved without regard to case, listings that follow the disk.
#include <gtest/gtest.h>

#include "core/gamefolder.h"
#include "core/paths.h"
#include "core/platform.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;
namespace fs = std::filesystem;

// The files are written empty, so the name gta3.exe alone, in upper or lower case, makes a folder
// count as a game. The "none" case is one letter short, "missing" is never created, and an empty
// folder name is refused in the same way.
TEST(GameFolder, OpensOnlyAFolderThatHoldsTheGame) {
    TempDir dir;
    WriteFile(dir / "lower" / "gta3.exe", "");
    WriteFile(dir / "upper" / "GTA3.EXE", "");
    WriteFile(dir / "none" / "gta3.ex", "");
    fs::create_directories(dir / "folder" / "gta3.exe");  // a folder of that name is no game
    struct Case {
        const char* folder;
        bool opens;
    } cases[] = {{"lower", true}, {"upper", true}, {"none", false}, {"folder", false}, {"missing", false}};
    // Open answers with an optional, so a refusal is an empty value and not an exception.
    for (const auto& c : cases) EXPECT_EQ(GameFolder::Open((dir / c.folder).string()).has_value(), c.opens) << c.folder;
    EXPECT_FALSE(GameFolder::Open(""));
}

// Text() gives back what was typed and adds a separator only where there is none, while Root() is
// the bare folder in both cases.
TEST(GameFolder, KeepsTheChosenTextWithOneTrailingSeparator) {
    TempDir dir;
    WriteFile(dir / "g" / "gta3.exe", "");
    const std::string bare = (dir / "g").string();
    EXPECT_EQ(GameFolder::Open(bare)->Text(), bare + Sep());
    // The slash typed stays as it is, even where Sep() is another character.
    EXPECT_EQ(GameFolder::Open(bare + "/")->Text(), bare + "/");
    // Paths compare element by element and a trailing slash counts as an empty last element, so
    // this holds only if Root() has dropped it.
    EXPECT_EQ(GameFolder::Open(bare + "/")->Root(), dir / "g");
}

// The names on disk differ in case from the table's on purpose. Each row checks three things: the
// path found, the table's own text, and that resolving this text leads to the same path.
TEST(GameFolder, NamesEveryLocationAndFindsItInAnyLetterCase) {
    TempDir dir;
    WriteFile(dir / "GTA3.exe", "");
    WriteFile(dir / "MODELS" / "Gta3.Dir", "");
    WriteFile(dir / "MODELS" / "gta3.img", "");
    WriteFile(dir / "MODELS" / "TXD.IMG", "");
    WriteFile(dir / "data" / "PEDSTATS.DAT", "");
    WriteFile(dir / "data" / "ped.dat", "");
    WriteFile(dir / "MODELS" / "Generic" / "Player.bmp", "");
    // Only Skins is made, so SkinsAside has nothing to match and comes back in the table's
    // spelling, skins.old.
    fs::create_directories(dir / "Skins");
    const auto game = GameFolder::Open(dir.Folder());
    ASSERT_TRUE(game);
    struct Case {
        GameFile file;
        fs::path found;  // relative to the folder
        const char* text;
    } cases[] = {
        {GameFile::Executable, "GTA3.exe", "gta3.exe"},
        {GameFile::ModelsDir, "MODELS/Gta3.Dir", "models\\gta3.dir"},
        {GameFile::ModelsImg, "MODELS/gta3.img", "models\\gta3.img"},
        {GameFile::TexturesImg, "MODELS/TXD.IMG", "models\\txd.img"},
        // Missing: the found folders, then the table's spelling.
        {GameFile::TexturesDir, "MODELS/txd.dir", "models\\txd.dir"},
        {GameFile::PedStats, "data/PEDSTATS.DAT", "Data\\pedstats.dat"},
        {GameFile::PedBehaviors, "data/ped.dat", "Data\\ped.dat"},
        {GameFile::PedGroups, "data/pedgrp.dat", "Data\\pedgrp.dat"},
        {GameFile::PedDefaults, "data/default.ide", "Data\\default.ide"},
        {GameFile::Skins, "Skins", "skins"},
        {GameFile::SkinsAside, "skins.old", "skins.old"},
        {GameFile::PlayerPicture, "MODELS/Generic/Player.bmp", "models\\generic\\player.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(game->Path(c.file), dir.path() / c.found) << c.text;
        EXPECT_EQ(GameFileText(c.file), c.text);
        // The text uses backslashes on every platform, so Resolve has to split it itself:
        // models\gta3.dir becomes MODELS, then Gta3.Dir.
        EXPECT_EQ(game->Resolve(c.text), game->Path(c.file)) << c.text;
    }
    // The two halves of an archive are looked up separately, each keeping its own spelling:
    // Gta3.Dir beside gta3.img.
    const ArchiveFiles models = game->Archive(GameArchive::Models);
    EXPECT_EQ(models.dir, dir / "MODELS" / "Gta3.Dir");
    EXPECT_EQ(models.img, dir / "MODELS" / "gta3.img");
    EXPECT_EQ(game->Archive(GameArchive::Textures).img, dir / "MODELS" / "TXD.IMG");
    // This is the last part of the table's text, not the name on disk, which is Player.bmp here.
    EXPECT_EQ(GameFileName(GameFile::PlayerPicture), "player.bmp");
}

// The first look-ups could leave a listing behind. The files then change with no Refresh in
// between, and the next look-ups must still give the names now on disk.
TEST(GameFolder, SeesWhatIsCreatedRenamedAndRemovedAfterALookUp) {
    TempDir dir;
    WriteFile(dir / "gta3.exe", "");
    WriteFile(dir / "DATA" / "PedStats.dat", "");
    const auto game = GameFolder::Open(dir.Folder());
    ASSERT_TRUE(game);
    const GameFolder copy = *game;  // copies share what was listed
    EXPECT_EQ(game->Path(GameFile::PedStats), dir / "DATA" / "PedStats.dat");
    // A miss still takes the folder as the disk spells it, DATA, and adds the table's pedgrp.dat.
    // The miss must not be remembered, since PEDGRP.DAT appears below.
    EXPECT_EQ(game->Path(GameFile::PedGroups), dir / "DATA" / "pedgrp.dat");

    // Through a third name: a rename that changes only the case is not one everywhere.
    fs::rename(dir / "DATA" / "PedStats.dat", dir / "DATA" / "respelled");
    fs::rename(dir / "DATA" / "respelled", dir / "DATA" / "PEDSTATS.DAT");
    WriteFile(dir / "DATA" / "PEDGRP.DAT", "");
    // Asked through the copy although the earlier look-up went through the original, so neither
    // may answer with the old PedStats.dat.
    EXPECT_EQ(copy.Path(GameFile::PedStats), dir / "DATA" / "PEDSTATS.DAT");
    EXPECT_EQ(game->Path(GameFile::PedGroups), dir / "DATA" / "PEDGRP.DAT");

    fs::remove(dir / "DATA" / "PEDGRP.DAT");
    // With the file gone the answer falls back to the table's spelling; the removed PEDGRP.DAT
    // must not linger.
    EXPECT_EQ(game->Path(GameFile::PedGroups), dir / "DATA" / "pedgrp.dat");
    // An explicit Refresh may drop what was listed but must not change an answer that was already
    // right.
    game->Refresh();
    EXPECT_EQ(game->Path(GameFile::PedStats), dir / "DATA" / "PEDSTATS.DAT");
}

#ifndef _WIN32
TEST(GameFolder, AFolderNameWithABackslashIsNotSplit) {
    // On Linux a backslash is an ordinary character of a folder name; only the
    // game's relative paths use it as a separator.
    TempDir dir;
    // One folder whose name contains a backslash, not a folder GTA III inside Games.
    const fs::path root = dir / "Games\\GTA III";
    WriteFile(root / "gta3.exe", "");
    WriteFile(root / "models" / "gta3.dir", "dir");
    WriteFile(root / "Data" / "ped.dat", "ped");
    // The trailing slash goes in with the name, and Root() must lose only that and keep the
    // backslash.
    const auto game = GameFolder::Open(root.string() + "/");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Root(), root);
    EXPECT_EQ(game->Archive(GameArchive::Models).dir, root / "models" / "gta3.dir");
    EXPECT_TRUE(FileExists(game->Path(GameFile::PedBehaviors)));
    // The same character does separate here, because this is a path relative to the game folder.
    EXPECT_EQ(game->Resolve("models\\gta3.dir"), root / "models" / "gta3.dir");
}
#endif

// Files that exist come back as the disk spells them. WalkStyles.kwf, the heads folder and
// army.txd are not there, so their paths show the tool's own spelling.
TEST(Installation, NamesTheCatalogueAndTheToolsFiles) {
    TempDir dir;
    WriteFile(dir / "Data" / "THREATAVOID.KWF", "");
    fs::create_directories(dir / "Data" / "Models" / "cop");
    WriteFile(dir / "Data" / "Models" / "cop" / "Preview.BMP", "");
    const Installation install(dir.path());
    EXPECT_EQ(install.Path(ToolFile::ThreatAvoidList), dir / "Data" / "THREATAVOID.KWF");
    EXPECT_EQ(install.Path(ToolFile::WalkStyleList), dir / "Data" / "WalkStyles.kwf");
    EXPECT_EQ(install.ModelsFolder(), dir / "Data" / "Models");
    EXPECT_EQ(install.HeadsFolder(), dir / "Data" / "heads");
    EXPECT_EQ(install.EntryPicture(install.ModelsFolder() / "cop"), dir / "Data" / "Models" / "cop" / "Preview.BMP");
    EXPECT_EQ(install.FirstRunMarker(), dir / "Data" / "Models" / "army" / "army.txd");
    // The bare name needs no installation object and no look at the disk.
    EXPECT_EQ(Installation::FileName(ToolFile::WalkStyleList), "WalkStyles.kwf");
}

// ExtractionNeeded follows the army.txd of the army folder, and it is asked again after each
// change on disk with nothing refreshed in between.
TEST(Installation, SeesFilesWrittenAfterALookUpAndTellsAFileFromAFolder) {
    TempDir dir;
    fs::create_directories(dir / "Tool" / "data" / "models" / "army");
    fs::create_directories(dir / "Tool" / "data" / "models" / "bad" / "model.des");
    fs::create_directories(dir / "Tool" / "data" / "models" / "none");
    WriteFile(dir / "Tool" / "data" / "models" / "cop" / "MODEL.DES", "");
    // Where names keep their case, the folder itself is found spelled otherwise too.
    const Installation install(dir / (platform::NamesIgnoreCase() ? "Tool" : "TOOL"));
    const fs::path models = dir / "Tool" / "data" / "models";
    // An assertion that stops the test, since every path below is built from this spelling.
    ASSERT_EQ(install.ModelsFolder(), models);

    // The army folder exists but is empty, so the folder alone does not count as extracted.
    EXPECT_TRUE(install.ExtractionNeeded());
    // Another letter case than the marker's army.txd is enough to turn the answer.
    WriteFile(models / "army" / "Army.TXD", "");
    EXPECT_FALSE(install.ExtractionNeeded());
    fs::remove(models / "army" / "Army.TXD");
    EXPECT_TRUE(install.ExtractionNeeded());

    const struct {
        const char* entry;
        const char* path;  // as found, below the models folder
        bool present;
    } cases[] = {
        {"cop", "cop/MODEL.DES", true},
        {"bad", "bad/model.des", false},  // a folder of that name is no file
        {"none", "none/model.des", false},
    };
    for (const auto& c : cases) {
        // The path is filled in even when there is no such file, so a caller must test `ordinary`
        // before reading. For "bad" it names the folder found, for "none" the name as asked.
        const auto found = install.EntryFile(models / c.entry, "model.des");
        EXPECT_EQ(found.path, models / fs::path(c.path)) << c.entry;
        EXPECT_EQ(found.ordinary, c.present) << c.entry;
    }
}
