// Where the data folder lives: beside the program, installed, or the user's own
// copy of an installed one that cannot be written.
#include <gtest/gtest.h>

#include "core/datafolder.h"
#include "core/error.h"
#include "core/faults.h"
#include "core/textfile.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// A shipped data folder in miniature: a catalogue entry and the list files.
void Ship(const fs::path& data) {
    // Nested entries and top-level files are both needed, so that a copy which does not descend
    // into subfolders fails the tests below.
    WriteFile(data / "models/army/model.des", "\"Army\",Army guy\r\n");
    WriteFile(data / "models/army/preview.bmp", "BM");
    WriteFile(data / "heads/cath/model.des", "\"Catalina\"\r\n");
    WriteFile(data / "threatavoid.kwf", "COP\r\n");
    WriteFile(data / "preview.bmp", "BM");
}

// Passed as the write check, it makes any folder count as read-only, so no test has to change real
// permissions.
bool Never(const fs::path&) { return false; }

}  // namespace

TEST(DataFolder, AWritableShippedFolderIsUsedWhereItIs) {
    struct Case {
        const char* name;
        const char* data;     // where the shipped folder is, under the prefix
        const char* program;  // the program's folder, under the prefix
        DataFolderKind kind;
    } cases[] = {
        {"unpacked anywhere", "portable/data", "portable", DataFolderKind::BesideProgram},
        {"installed", "share/kerbwright/data", "bin", DataFolderKind::Installed},
    };
    // No write check is passed here, so the default one decides on folders that really can be
    // written.
    for (const auto& c : cases) {
        TempDir t;
        Ship(t / c.data);
        // Needed for the installed case, where Ship creates nothing under bin; in the portable
        // case the folder exists already and the call does nothing.
        fs::create_directories(t / c.program);
        DataFolderChoice choice = ChooseDataFolder(t / c.program, t / "user");
        EXPECT_EQ(choice.kind, c.kind) << c.name;
        // The install folder is the parent of data, for example share/kerbwright for
        // share/kerbwright/data. Normalising lets a path spelled through ".." compare equal.
        EXPECT_EQ(choice.installFolder.lexically_normal(), (t / c.data).parent_path()) << c.name;
        EXPECT_FALSE(fs::exists(t / "user")) << c.name;
    }
}

TEST(DataFolder, AReadOnlyShippedFolderIsCopiedToTheUserOnceAndNeverOverwritten) {
    for (const char* data : {"share/kerbwright/data", "bin/data"}) {
        TempDir t;
        Ship(t / data);
        fs::create_directories(t / "bin");
        std::vector<fs::path> asked;
        // Refuses like Never but records the question, so the test can check what was asked as
        // well as the outcome.
        auto readOnly = [&](const fs::path& p) {
            asked.push_back(p);
            return false;
        };
        DataFolderChoice c = ChooseDataFolder(t / "bin", t / "user", readOnly);
        EXPECT_EQ(c.kind, DataFolderKind::PerUser) << data;
        EXPECT_EQ(c.installFolder, t / "user");
        // Exactly one question is expected, about the models folder inside data and not about data
        // itself.
        EXPECT_EQ(asked, std::vector<fs::path>{(t / data / "models").lexically_normal()}) << data;
        EXPECT_EQ(c.Describe(), "per-user copy of " + PathText((t / data).lexically_normal()));
        EXPECT_EQ(ReadFileBytes(t / "user/data/models/army/model.des"), "\"Army\",Army guy\r\n");
        EXPECT_EQ(ReadFileBytes(t / "user/data/heads/cath/model.des"), "\"Catalina\"\r\n");
        EXPECT_TRUE(fs::exists(t / "user/data/threatavoid.kwf"));

        // The extraction fills the user's copy; a newer version ships one more entry.
        WriteFile(t / "user/data/models/army/army.txd", "extracted");
        // Stands for a change the user made to a shipped file. The second call must keep it, yet
        // still add models/cop, which the user's copy lacks.
        WriteFile(t / "user/data/models/army/model.des", "\"Army\",edited\r\n");
        WriteFile(t / data / "models/cop/model.des", "\"Cop\"\r\n");
        ChooseDataFolder(t / "bin", t / "user", Never);
        EXPECT_EQ(ReadFileBytes(t / "user/data/models/army/army.txd"), "extracted");
        EXPECT_EQ(ReadFileBytes(t / "user/data/models/army/model.des"), "\"Army\",edited\r\n");
        EXPECT_EQ(ReadFileBytes(t / "user/data/models/cop/model.des"), "\"Cop\"\r\n");
    }
}

TEST(DataFolder, ACopyCutShortLeavesNoPartFileUnderItsNameAndIsFinishedNextTime) {
    TempDir t;
    Ship(t / "share/kerbwright/data");
    fs::create_directories(t / "bin");
    {
        // The hook fails one file at its rename step, after its contents have had the chance to
        // reach a temporary name. The enclosing block ends the hook's life before the second
        // attempt.
        faults::ScopedHook hook([](std::string_view point, const fs::path& file) {
            if (point == "rename" && file.filename() == "threatavoid.kwf") throw Error("disk full");
        });
        DataFolderChoice c = ChooseDataFolder(t / "bin", t / "user", Never);
        // The failure is reported in the result instead of being thrown, so the program can still
        // start from the shipped folder.
        EXPECT_NE(c.problem.find("disk full"), std::string::npos) << c.problem;
        EXPECT_EQ(c.kind, DataFolderKind::Installed);  // the shipped folder, in place
        EXPECT_EQ(c.installFolder, (t / "share/kerbwright").lexically_normal());
    }
    EXPECT_FALSE(fs::exists(t / "user/data/threatavoid.kwf"));
    // The walk covers subfolders too, and it throws if the user folder was not created at all.
    for (const auto& e : fs::recursive_directory_iterator(t / "user"))
        EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();

    // The shipped folder is still refused, but with the hook gone the missing file is added and
    // the user's copy is chosen with no problem left over.
    DataFolderChoice again = ChooseDataFolder(t / "bin", t / "user", Never);
    EXPECT_EQ(again.kind, DataFolderKind::PerUser);
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(ReadFileBytes(t / "user/data/threatavoid.kwf"), "COP\r\n");
}

TEST(DataFolder, NoShippedFolderAtAllKeepsTheOldPlace) {
    TempDir t;
    fs::create_directories(t / "bin");
    DataFolderChoice c = ChooseDataFolder(t / "bin", t / "user", Never);
    // The program's own folder is chosen although Never would refuse it, and no user folder is
    // created, because there is nothing to copy.
    EXPECT_EQ(c.kind, DataFolderKind::BesideProgram);
    EXPECT_EQ(c.installFolder, t / "bin");
    EXPECT_FALSE(fs::exists(t / "user"));
}

TEST(DataFolder, WritableIsTheFileSystemsAnswer) {
    TempDir t;
    EXPECT_TRUE(FolderWritable(t.path()));
    // Must follow the call above: it shows that testing a folder for writing leaves nothing behind
    // in it.
    EXPECT_TRUE(fs::is_empty(t.path()));  // the probe is gone again
    EXPECT_FALSE(FolderWritable(t / "missing"));
}
