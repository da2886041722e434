// Look-ups through the listing of each folder: within a read the listing
// answers, and it gives the same answers a look at the disk gives outside one.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/gamefolder.h"
#include "core/listings.h"
#include "core/paths.h"
#include "core/platform.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// The same look-up outside a read, then in a read of fresh listings.
struct Both {
    FolderListings::File outside, inside;
};
Both FileInBoth(const fs::path& dir, std::string_view name) {
    auto outside = std::make_shared<FolderListings>();
    auto inside = std::make_shared<FolderListings>();
    const FolderListings::Reading read(inside);
    return {outside->FileIn(dir, name), inside->FileIn(dir, name)};
}

}  // namespace

TEST(ListingsInARead, FindNamesInAnyCaseAsALookAtTheDiskDoes) {
    const bool caseKept = !platform::NamesIgnoreCase();
    TempDir dir;
    WriteFile(dir / "MODEL.DES", "m");
    WriteFile(dir / "cop.txd", "lower");
    if (caseKept) WriteFile(dir / "COP.TXD", "upper");  // two names one letter case apart
    WriteFile(dir / "Cop.Dff", "d");
    fs::create_directories(dir / "model.folder");
    struct Case {
        const char* asked;
        const char* found;
        bool ordinary;
    } cases[] = {
        {"model.des", "MODEL.DES", true},
        {"cop.txd", "cop.txd", true},                        // the exact spelling wins
        {"Cop.txd", caseKept ? "COP.TXD" : "cop.txd", true},  // else the first in name order, as before
        {"COP.DFF", "Cop.Dff", true},
        {"MODEL.FOLDER", "model.folder", false},  // a folder is no file
        {"none.txd", "none.txd", false},          // missing: as asked
    };
    for (const Case& c : cases) {
        const Both b = FileInBoth(dir.path(), c.asked);
        EXPECT_EQ(b.inside.path, dir / c.found) << c.asked;
        EXPECT_EQ(b.inside.ordinary, c.ordinary) << c.asked;
        EXPECT_EQ(b.inside.path, b.outside.path) << c.asked;
        EXPECT_EQ(b.inside.ordinary, b.outside.ordinary) << c.asked;
    }
}

TEST(ListingsInARead, AnEarlierSpellingIsPreferredOnlyWhereTheExactOneIsMissing) {
    if (platform::NamesIgnoreCase()) GTEST_SKIP() << "two spellings of one name are one file here";
    TempDir dir;
    for (const char* name : {"COP.TXD", "Cop.txd", "cop.txd"}) WriteFile(dir / name, name);
    auto listings = std::make_shared<FolderListings>();
    const FolderListings::Reading read(listings);
    EXPECT_EQ(listings->Find(dir.path(), "cop.txd", "Cop.txd")->name, "cop.txd");
    EXPECT_EQ(listings->Find(dir.path(), "cOP.txd", "Cop.txd")->name, "Cop.txd");
    EXPECT_EQ(listings->Find(dir.path(), "cOP.txd", "other.txd")->name, "COP.TXD");
    EXPECT_EQ(listings->Find(dir.path(), "cOP.txd")->kind, platform::EntryKind::File);
    EXPECT_FALSE(listings->Find(dir.path(), "army.txd"));
}

TEST(ListingsInARead, AFolderChangedBetweenTwoReadsIsSeenByTheSecond) {
    TempDir dir;
    WriteFile(dir / "Tool" / "data" / "models" / "army" / "model.des", "a");
    const Installation install(dir / "Tool");
    const fs::path army = install.ModelsFolder() / "army";
    {
        const FolderListings::Reading read = install.Reading();
        EXPECT_TRUE(install.ExtractionNeeded());
        EXPECT_FALSE(install.EntryFile(army, "army.dff").ordinary);
        // Within the read, the listing it took answers.
        WriteFile(army / "ARMY.TXD", "t");
        EXPECT_TRUE(install.ExtractionNeeded());
    }
    // Outside a read, and in the next one, the disk.
    EXPECT_FALSE(install.ExtractionNeeded());
    fs::rename(army / "ARMY.TXD", army / "gone");
    {
        const FolderListings::Reading read = install.Reading();
        EXPECT_TRUE(install.ExtractionNeeded());
    }
    fs::rename(army / "gone", army / "Army.Txd");
    fs::rename(army / "model.des", army / "Model.Des");
    {
        const FolderListings::Reading read = install.Reading();
        EXPECT_FALSE(install.ExtractionNeeded());
        EXPECT_EQ(install.FirstRunMarker(), army / "Army.Txd");
        // Where names ignore case the name as spelled is there too, and wins.
        EXPECT_EQ(install.EntryFile(army, "model.des").path,
                  army / (platform::NamesIgnoreCase() ? "model.des" : "Model.Des"));
        // Reads nest: an inner one is the same read.
        const FolderListings::Reading inner = install.Reading();
        fs::remove(army / "Army.Txd");
        EXPECT_FALSE(install.ExtractionNeeded());
    }
    EXPECT_TRUE(install.ExtractionNeeded());
}

TEST(ListingsInARead, TheGameFolderIsFoundFromItsListingsAndRefreshedWithinARead) {
    TempDir dir;
    WriteFile(dir / "gta3.exe", "");
    WriteFile(dir / "DATA" / "PedStats.dat", "s");
    WriteFile(dir / "Models" / "TXD.IMG", "t");
    const auto game = GameFolder::Open(dir.Folder());
    ASSERT_TRUE(game);
    const FolderListings::Reading read = game->Reading();
    EXPECT_EQ(game->Find(GameFile::PedStats).path, dir / "DATA" / "PedStats.dat");
    EXPECT_TRUE(game->Find(GameFile::PedStats).ordinary);
    EXPECT_TRUE(game->Find(GameFile::TexturesImg).ordinary);
    EXPECT_EQ(game->Find("data\\caps.dat").path, dir / "DATA" / "caps.dat");
    EXPECT_FALSE(game->Find("data\\caps.dat").ordinary);
    // The tool's own writes in a read are followed by a Refresh.
    WriteFile(dir / "DATA" / "CAPS.DAT", "c");
    game->Refresh();
    EXPECT_EQ(game->Find("data\\caps.dat").path, dir / "DATA" / "CAPS.DAT");
    EXPECT_TRUE(game->Find("data\\caps.dat").ordinary);
}

TEST(ListingsInARead, AMissingFolderKeepsTheSpellingAsked) {
    TempDir dir;
    WriteFile(dir / "Data" / "x", "");
    for (const fs::path& folder : {dir / "none", dir / "Data" / "missing", dir / "data" / "sub"}) {
        const Both b = FileInBoth(folder, "model.des");
        EXPECT_FALSE(b.inside.ordinary) << folder;
        EXPECT_EQ(b.inside.path, b.outside.path) << folder;
    }
    auto listings = std::make_shared<FolderListings>();
    const FolderListings::Reading read(listings);
    EXPECT_EQ(listings->Resolve(dir.path(), {"none", "Sub", "file.dat"}), dir / "none" / "Sub" / "file.dat");
    // The folder as the disk spells it, the one to write back to.
    EXPECT_EQ(listings->Resolve(dir.path(), {"DATA", "New.dat"}), dir / "Data" / "New.dat");
    EXPECT_FALSE(listings->Find(dir / "none", "x"));
}

#ifndef _WIN32
TEST(ListingsInARead, ALinkOrASpecialFileIsLookedAtAsOutsideARead) {
    TempDir dir;
    WriteFile(dir / "target.des", "t");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "target.des", dir / "link.des");
    fs::create_symlink(dir / "nowhere", dir / "dangling.des");
    fs::create_symlink(dir / "folder", dir / "tofolder.des");
    ASSERT_EQ(::mkfifo((dir / "pipe.des").c_str(), 0600), 0);
    WriteFile(dir / ".hidden.des", "h");
    struct Case {
        const char* name;
        bool ordinary;
    } cases[] = {{"link.des", true},       {"LINK.DES", true},  {"dangling.des", false}, {"tofolder.des", false},
                 {"pipe.des", false},      {"PIPE.DES", false}, {".hidden.des", false}};
    for (const Case& c : cases) {
        const Both b = FileInBoth(dir.path(), c.name);
        EXPECT_EQ(b.inside.ordinary, c.ordinary) << c.name;
        EXPECT_EQ(b.outside.ordinary, c.ordinary) << c.name;
        EXPECT_EQ(b.inside.path, b.outside.path) << c.name;
    }
}
#endif
