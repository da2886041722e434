// Moving a folder's files: nothing is ever overwritten or lost.
#include "archive/fileop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/faults.h"
#include "fixture.h"

namespace kerb {
namespace {

using namespace kerb::test;
using ::testing::ElementsAre;
using ::testing::Pair;

// Both paths end in a separator, the form in which the tests hand folders over. The fixture
// creates neither folder; each test makes what it needs, and the missing-source test relies on
// that.
class MoveTest : public ::testing::Test {
protected:
    std::string Src() const { return (tmp.path() / "skins").string() + Sep(); }
    std::string Dst() const { return (tmp.path() / "skins.old").string() + Sep(); }
    TempFolder tmp;
};

TEST_F(MoveTest, EmptySourceCreatesTheTargetAndGoes) {
    fs::create_directories(tmp.path() / "skins");
    MoveFolderFiles(Src(), Dst());
    EXPECT_TRUE(fs::is_directory(tmp.path() / "skins.old"));
    EXPECT_FALSE(fs::exists(tmp.path() / "skins"));
}

TEST_F(MoveTest, ClashesKeepBothFilesTheNewcomerNumbered) {
    WriteBytes(tmp.path() / "skins" / "a.bmp", "new a");
    WriteBytes(tmp.path() / "skins" / "B.BMP", "new b");
    WriteBytes(tmp.path() / "skins" / "c.bmp", "new c");
    WriteBytes(tmp.path() / "skins.old" / "a.bmp", "old a");
    WriteBytes(tmp.path() / "skins.old" / "a.bmp.1", "older a");
    WriteBytes(tmp.path() / "skins.old" / "b.bmp", "old b");  // clashes without regard to case
    WriteBytes(tmp.path() / "skins.old" / "keep.bmp", "keep");

    // A newcomer takes the first free number after its own name: a.bmp and a.bmp.1 are taken, so
    // it becomes a.bmp.2. B.BMP clashes with b.bmp and keeps its capitals as B.BMP.1.
    MoveFolderFiles(Src(), Dst());

    EXPECT_FALSE(fs::exists(tmp.path() / "skins"));
    EXPECT_THAT(Snapshot(tmp.path() / "skins.old"),
                ElementsAre(Pair("B.BMP.1", "new b"), Pair("a.bmp", "old a"), Pair("a.bmp.1", "older a"),
                            Pair("a.bmp.2", "new a"), Pair("b.bmp", "old b"), Pair("c.bmp", "new c"),
                            Pair("keep.bmp", "keep")));
}

TEST_F(MoveTest, ASubfolderKeepsTheSourceAfterItsFilesAreMoved) {
    WriteBytes(tmp.path() / "skins" / "a.bmp", "a");
    WriteBytes(tmp.path() / "skins" / "sub" / "inner.bmp", "inner");
    // The error comes only after the files have been moved, so the checks below look at a finished
    // move whose source folder could not go. It has a type of its own, so a caller can tell it
    // from a move that failed.
    EXPECT_THROW(MoveFolderFiles(Src(), Dst()), FolderNotRemovedError);
    EXPECT_EQ(Bytes(tmp.path() / "skins.old" / "a.bmp"), "a");
    EXPECT_FALSE(fs::exists(tmp.path() / "skins" / "a.bmp"));
    EXPECT_EQ(Bytes(tmp.path() / "skins" / "sub" / "inner.bmp"), "inner");
}

TEST_F(MoveTest, AFailedMoveLosesNothing) {
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) WriteBytes(tmp.path() / "skins" / n, n);
    std::vector<std::string> moved;  // the order files are moved in: name order
    // The hook sees every step of the move. Only the copy steps matter here, so creating the
    // target folder passes untouched.
    faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
        if (point != "move.copy") return;
        if (file.filename() == "b.bmp") throw Error("Could not write " + file.string());
        moved.push_back(file.filename().string());
    });
    EXPECT_THROW(MoveFolderFiles(Src(), Dst()), Error);
    EXPECT_THAT(moved, ElementsAre("a.bmp"));
    // The failure at b.bmp splits the set: a.bmp is in the target, b.bmp and c.bmp are still in
    // the source, and no file is in both or in neither.
    EXPECT_THAT(Snapshot(tmp.path()), ElementsAre(Pair("skins", "<folder>"), Pair("skins.old", "<folder>"),
                                                  Pair("skins.old/a.bmp", "a.bmp"), Pair("skins/b.bmp", "b.bmp"),
                                                  Pair("skins/c.bmp", "c.bmp")));
}

TEST_F(MoveTest, MissingSourceIsAnErrorNamingIt) {
    try {
        MoveFolderFiles(Src(), Dst());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("skins"));
    }
}

TEST(FreeNameTest, TakesTheFirstFreeNumberedName) {
    TempFolder tmp;
    const std::string folder = tmp.path().string() + Sep();
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    // The plain name comes first, then .1, .2 and so on. A name in capitals counts as taken, and a
    // gap is filled: with only .2 present besides the plain name, the answer is .1.
    const Case cases[] = {
        {{}, "player.bmp.old"},
        {{"player.bmp.old"}, "player.bmp.old.1"},
        {{"PLAYER.BMP.OLD", "player.bmp.old.1"}, "player.bmp.old.2"},
        {{"player.bmp.old", "player.bmp.old.2"}, "player.bmp.old.1"},
    };
    for (const auto& c : cases) {
        // This removes the temporary folder itself as well, so it has to be created again before
        // the files of the next case go in.
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        for (const auto& p : c.present) WriteBytes(tmp.path() / p, "x");
        EXPECT_EQ(FreeName(folder, "player.bmp.old"), c.expected);
    }
}

}  // namespace
}  // namespace kerb
