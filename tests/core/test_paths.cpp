/*
 * Checks how a path asked for in any letter case is matched to the names on disk, how files are
 * told from folders, and how folders are listed. Most resolver tests build a tree in a temporary
 * folder, have GameIn turn it into an opened game folder, and compare what Resolve returns with
 * the spelling on disk. Two call ResolveCase directly and need no game. A test that wants its own
 * spelling of the executable must write it before GameIn runs.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/gamefolder.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/platform.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;
namespace fs = std::filesystem;

namespace {
// `dir` made a game folder (a gta3.exe in some letter case) and opened.
GameFolder GameIn(const TempDir& dir) {
    // Looks for the executable in any case first: beside a GTA3.EXE a new gta3.exe would be a
    // second file where names keep their case, and would win as the exact spelling.
    bool hasExe = false;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (EqualsNoCase(e.path().filename().string(), "gta3.exe")) hasExe = true;
    if (!hasExe) WriteFile(dir / "gta3.exe", "");
    auto game = GameFolder::Open(dir.Folder());
    // An exception and not an ASSERT, which works only in functions that return void.
    if (!game) throw std::runtime_error("not a game folder");
    return *game;
}
}  // namespace

// Every component is matched by itself, after either separator: DATA\PED.DAT gives data, then
// ped.dat.
TEST(Resolver, FindsGameAndCatalogueFilesWhateverTheirCase) {
    TempDir dir;
    WriteFile(dir / "data" / "ped.dat", "x");
    WriteFile(dir / "MODELS" / "gta3.dir", "x");
    WriteFile(dir / "cat" / "army" / "ARMY.TXD", "x");
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"DATA\\PED.DAT", "data/ped.dat"},
        {"Data\\ped.dat", "data/ped.dat"},
        {"models\\GTA3.DIR", "MODELS/gta3.dir"},
        {"cat/army/army.txd", "cat/army/ARMY.TXD"},
    };
    const GameFolder game = GameIn(dir);
    for (const auto& c : cases) {
        fs::path p = game.Resolve(c.asked);
        EXPECT_EQ(p, dir.path() / c.found) << c.asked;
        EXPECT_TRUE(FileExists(p)) << c.asked;
    }
}

TEST(Resolver, ANewFileGoesIntoTheFolderThatExistsSpelledAsAsked) {
    TempDir dir;
    fs::create_directories(dir / "Skins.Old");
    const GameFolder game = GameIn(dir);
    fs::path p = game.Resolve("skins.old\\new.bmp");
    // Skins.Old is taken from the disk, while new.bmp has no match and stays as asked, ready to be
    // created there.
    EXPECT_EQ(p, dir.path() / "Skins.Old" / "new.bmp");
    // A missing folder keeps the tool's spelling, and so does everything under it.
    EXPECT_EQ(game.Resolve("Data\\TEMPped.dat"), dir.path() / "Data" / "TEMPped.dat");
}

TEST(Resolver, ExactSpellingWinsOverAnotherCase) {
    if (kerb::platform::NamesIgnoreCase()) GTEST_SKIP() << "two spellings of one name are one file here";
    TempDir dir;
    WriteFile(dir / "a" / "X.txt", "1");
    WriteFile(dir / "a" / "x.txt", "2");
    // Asking for both spellings matters: taking the first match in a listing would get one of the
    // two wrong.
    EXPECT_EQ(ResolveCase(dir / "a" / "x.txt"), dir / "a" / "x.txt");
    EXPECT_EQ(ResolveCase(dir / "a" / "X.txt"), dir / "a" / "X.txt");
}

// A path that exists as spelled comes back as the walk through each
// component would give it, in every form a caller passes; one spelled
// otherwise in a component still finds the name on disk.
TEST(Resolver, PathsThatExistAsSpelledComeBackAsTheComponentWalkGivesThem) {
    if (kerb::platform::NamesIgnoreCase()) GTEST_SKIP() << "every spelling resolves through the listing here";
    TempDir dir;
    WriteFile(dir / "Data" / "ped.dat", "x");
    fs::create_symlink(dir / "Data", dir / "link");
    const std::string root = dir.path().string();
    const struct {
        std::string asked, want;
    } cases[] = {
        {root + "/Data/ped.dat", root + "/Data/ped.dat"},
        {root + "/Data/", root + "/Data/"},
        {root + "//Data/./ped.dat", root + "/Data/./ped.dat"},
        {root + "/Data/../Data/ped.dat", root + "/Data/../Data/ped.dat"},
        {root + "/link/ped.dat", root + "/link/ped.dat"},
        {root + "/data/PED.DAT", root + "/Data/ped.dat"},
        {root + "/data/missing/ped.dat", root + "/Data/missing/ped.dat"},
    };
    // Compared as text, because path equality would not notice a doubled slash. Repeated slashes
    // shrink to one, but "." and ".." stay and a link is not replaced by its target. In
    // data/missing/ped.dat only the first part is corrected, to Data.
    for (const auto& c : cases) EXPECT_EQ(ResolveCase(c.asked).string(), c.want) << c.asked;
}

TEST(Resolver, ExistenceTestsTellFilesFromFolders) {
    TempDir dir;
    WriteFile(dir / "GTA3.EXE", "x");
    fs::create_directories(dir / "skins");
    // GTA3.EXE is already there, so GameIn adds nothing and the look-ups below find that file.
    const GameFolder game = GameIn(dir);
    EXPECT_TRUE(FileExists(game.Resolve("gta3.exe")));
    EXPECT_FALSE(FolderExists(game.Resolve("gta3.exe")));
    EXPECT_TRUE(FolderExists(game.Resolve("SKINS")));
    EXPECT_FALSE(FileExists(game.Resolve("skins")));
    EXPECT_TRUE(AnythingExists(game.Resolve("Skins")));
    // Resolve gives a path for a missing name too, so getting one back proves nothing about the
    // disk.
    EXPECT_FALSE(AnythingExists(game.Resolve("nothing")));
}

TEST(Listing, FoldersAndFilesInNameOrderWithoutRegardToCase) {
    TempDir dir;
    for (const char* n : {"cop", "Army", "bomber"}) fs::create_directories(dir / "m" / n);
    WriteFile(dir / "m" / "file.txt", "x");
    std::vector<std::string> names;
    for (const auto& p : ListSubfolders(dir / "m")) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Army", "bomber", "cop"}));
    auto files = ListFiles(dir / "m");
    // Must stop the test on failure, as the next line reads the first element.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "file.txt");
    // A missing folder is an error, not an empty list.
    EXPECT_THROW(ListSubfolders(dir / "missing"), Error);
}

TEST(Folders, TrailingSeparator) {
    EXPECT_EQ(WithTrailingSep("/a/b"), "/a/b" + Sep());
    // A whole run of separators at the end is replaced by a single Sep().
    EXPECT_EQ(WithTrailingSep("/a/b//"), "/a/b" + Sep());
}
