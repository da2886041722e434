// Windows behaviour the Linux build cannot show, run under Wine by the cross build.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "core/gamelock.h"
#include "core/platform.h"
#include "core/registrystore.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gameview.h"
#include "samplegame.h"
#include "support/samplecopy.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using kerb::gameview::FileBytes;
using kerb::gameview::GameView;
using kerb::gameview::SectorPadded;

namespace {

struct Result {
    int rc = -1;
    std::string out, err;
};

// A sample game and an installation whose catalogue is extracted, in a fresh folder.
class WindowsGame : public testing::Test {
protected:
    void SetUp() override {
        copy_.emplace("kerb-win", kerb::sample::Options{}, KERB_BIN_DIR "/data", "Game Folder");
        root_ = copy_->root();
        game_ = copy_->game;
        Result r = Cli({"extract"});
        ASSERT_EQ(r.rc, 0) << r.err;
    }
    void TearDown() override { copy_.reset(); }
    // The game folder as a Windows user writes it: drive letter, backslashes, trailing backslash.
    std::string GameText() const { return kerb::PathText(fs::absolute(game_).make_preferred()) + "\\"; }
    Result Cli(std::vector<std::string> args) {
        std::vector<std::string> all = {"--game", GameText(), "--install", kerb::PathText(root_ / "install")};
        all.insert(all.end(), args.begin(), args.end());
        kerb::MemorySettingsStore store;
        std::ostringstream out, err;
        Result r;
        r.rc = kerb::cli::Run(all, store, kerb::PathText(root_ / "install"), out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    std::string Catalogue(const std::string& rel) const { return FileBytes(root_ / "install" / "data" / rel); }

    std::optional<kerb::testing::SampleCopy> copy_;
    fs::path root_, game_;
};

// Every file under a folder with its bytes, to show that nothing changed.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() != ".held")
            files.emplace_back(fs::relative(e.path(), folder).string(), FileBytes(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

// Another process holding a file as the running game does; lets go when destroyed.
class HeldFile {
public:
    // `how` is "" to hold the file open, "--lock" to hold a game folder's writer lock.
    explicit HeldFile(const fs::path& file, const std::string& how = "") : marker_(file.string() + ".held") {
        // cmd.exe takes the outer quotes off a command line that starts with one.
        const fs::path exe = kerb::platform::ExecutableFolder() / "kerb-hold-file.exe";
        const std::string cmd = "\"\"" + exe.string() + "\" " + how + " \"" + fs::path(file).make_preferred().string() +
                                "\"\"";
        pipe_ = _popen(cmd.c_str(), "w");
        for (int i = 0; i < 200 && !fs::exists(marker_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~HeldFile() {
        if (pipe_) _pclose(pipe_);
    }
    bool Holding() const { return pipe_ && fs::exists(marker_); }

private:
    fs::path marker_;
    FILE* pipe_ = nullptr;
};

std::wstring RegistryText(const wchar_t* key, const wchar_t* value) {
    wchar_t buf[1024];
    DWORD bytes = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS) return L"";
    return buf;
}

}  // namespace

// The window's Qt store keeps "prjKRBG"/"Settings" values under this key; the command
// line reads and writes the same one.
TEST(WindowsSettings, TheRegistryStoreUsesTheKeyOfTheWindowsQtStore) {
    const wchar_t* key = L"Software\\prjKRBG\\prjKRBG\\Settings";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\prjKRBG");
    kerb::RegistrySettingsStore store;
    EXPECT_EQ(store.Read(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, kerb::kNotFound), kerb::kNotFound);

    store.Write(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, "C:\\Games\\GTA III\\");
    EXPECT_EQ(RegistryText(key, L"GTA3Path"), L"C:\\Games\\GTA III\\");

    const std::wstring byQt = L"D:\\Rockstar Games\\GTAIII\\";
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"SavePath", REG_SZ, byQt.c_str(),
                    static_cast<DWORD>((byQt.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(store.Read(kerb::kAppName, kerb::kSection, kerb::kKeySavePath, "C:\\"), "D:\\Rockstar Games\\GTAIII\\");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\prjKRBG");
}

TEST(WindowsPlatform, TheExecutableFolderHoldsTheRunningProgram) {
    const fs::path folder = kerb::platform::ExecutableFolder();
    EXPECT_TRUE(folder.has_root_name()) << folder;  // a drive letter
    EXPECT_TRUE(fs::exists(folder / "test_windows.exe")) << folder;
}

TEST_F(WindowsGame, DriveLettersAndBackslashesServeForEveryJob) {
    ASSERT_EQ(GameText()[1], ':');
    Result r = Cli({"switch", "cop", "army"});
    ASSERT_EQ(r.rc, 0) << r.err;
    GameView game(game_);
    EXPECT_EQ(game.DffBytes("cop"), SectorPadded(Catalogue("models/army/army.dff")));

    r = Cli({"stats", "STAT_COP", "nFear=7"});
    ASSERT_EQ(r.rc, 0) << r.err;
    r = Cli({"stats", "STAT_COP"});
    EXPECT_NE(r.out.find("nFear=7"), std::string::npos) << r.out;
}

// The safe replace renames over a file that exists, and the skins move keeps what
// skins.old already holds: both replace and rename differently on Windows.
TEST_F(WindowsGame, ReplacingAndMovingOverFilesThatExist) {
    fs::create_directories(game_ / "skins.old");
    std::ofstream(game_ / "skins" / "mine.bmp", std::ios::binary) << "new skin";
    std::ofstream(game_ / "skins.old" / "mine.bmp", std::ios::binary) << "old skin";

    // The player: only a switch of the model the skins are painted on moves them.
    ASSERT_EQ(Cli({"switch", "player", "army"}).rc, 0);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(game_ / "skins.old")) kept.push_back(FileBytes(e.path()));
    for (const char* skin : {"new skin", "old skin"})
        EXPECT_EQ(std::count(kept.begin(), kept.end(), skin), 1) << skin;
    EXPECT_TRUE(!fs::exists(game_ / "skins") || fs::is_empty(game_ / "skins"));

    for (int i = 0; i < 2; ++i) ASSERT_EQ(Cli({"stats", "STAT_COP", "nFear=" + std::to_string(10 + i)}).rc, 0);
    EXPECT_NE(Cli({"stats", "STAT_COP"}).out.find("nFear=11"), std::string::npos);
}

// The running game holds its archives open against writers: the switch stops before
// anything is changed and says to close the game.
TEST_F(WindowsGame, AnArchiveHeldByTheRunningGameStopsTheSwitchUntouched) {
    struct Case {
        const char* held;
        const char* what;
    };
    for (const Case c : {Case{"models/gta3.img", "archive"}, Case{"models/txd.img", "archive"},
                         Case{"models/gta3.dir", "archive directory"}}) {
        SCOPED_TRACE(c.held);
        std::ofstream(game_ / "skins" / "player.bmp", std::ios::binary) << "skin";
        const auto before = Snapshot(game_);
        {
            HeldFile hold(game_ / c.held);
            ASSERT_TRUE(hold.Holding());
            Result r = Cli({"switch", "cop", "army"});
            EXPECT_EQ(r.rc, 1);
            EXPECT_NE(r.err.find("Close the game first"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
            EXPECT_EQ(Snapshot(game_), before);
        }
        Result r = Cli({"switch", "cop", "army"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(GameView(game_).DffBytes("cop"), SectorPadded(Catalogue("models/army/army.dff")));
        ASSERT_EQ(Cli({"restore", "cop"}).rc, 0);
    }
}

// The writer lock of another process on the same game: a switch and a save wait a
// short while, then are refused, and nothing is changed; afterwards both go through.
TEST_F(WindowsGame, AnotherWriterOfTheGameIsWaitedForThenRefused) {
    kerb::WriterLock::SetWaitLimit(std::chrono::milliseconds(300));
    const auto before = Snapshot(game_);
    {
        HeldFile hold(game_, "--lock");
        ASSERT_TRUE(hold.Holding());
        for (const std::vector<std::string>& job :
             {std::vector<std::string>{"switch", "cop", "army"}, std::vector<std::string>{"stats", "STAT_COP", "nFear=7"}}) {
            Result r = Cli(job);
            EXPECT_EQ(r.rc, 1) << job[0];
            EXPECT_NE(r.err.find("Another program"), std::string::npos) << r.err;
        }
        EXPECT_EQ(Snapshot(game_), before);
    }
    EXPECT_EQ(Cli({"switch", "cop", "army"}).rc, 0);
    EXPECT_EQ(Cli({"stats", "STAT_COP", "nFear=7"}).rc, 0);
}

TEST_F(WindowsGame, AHeldDataFileIsLeftAsItWas) {
    const fs::path file = game_ / "data" / "pedstats.dat";
    const std::string before = FileBytes(file);
    HeldFile hold(file);
    ASSERT_TRUE(hold.Holding());
    Result r = Cli({"stats", "STAT_COP", "nFear=7"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("Close the game first"), std::string::npos) << r.err;
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_FALSE(fs::exists(game_ / "data" / "TEMPpedstats.dat"));
}

// A read-only file is refused with a message, and no work file is left behind.
TEST_F(WindowsGame, AReadOnlyDataFileIsRefusedAndKept) {
    const fs::path file = game_ / "data" / "pedstats.dat";
    const std::string before = FileBytes(file);
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    Result r = Cli({"stats", "STAT_COP", "nFear=7"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(FileBytes(file), before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(game_ / "data")) names.push_back(e.path().filename().string());
    for (const auto& n : names) EXPECT_EQ(n.find("TEMP"), std::string::npos) << n;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// Names that differ only in case are one file on Windows: the tool writes into the
// file that is there and never makes a second spelling of it.
TEST_F(WindowsGame, NamesThatDifferOnlyInCaseAreOneFile) {
    fs::rename(game_ / "data", game_ / "DATA.tmp");
    fs::rename(game_ / "DATA.tmp", game_ / "DATA");
    fs::rename(game_ / "DATA" / "pedstats.dat", game_ / "DATA" / "PEDSTATS.DAT");
    ASSERT_EQ(Cli({"stats", "STAT_COP", "nFear=9"}).rc, 0);
    EXPECT_NE(Cli({"stats", "STAT_COP"}).out.find("nFear=9"), std::string::npos);

    int statsFiles = 0, dataFolders = 0;
    for (const auto& e : fs::directory_iterator(game_ / "DATA"))
        if (kerb::EqualsNoCase(e.path().filename().string(), "pedstats.dat")) ++statsFiles;
    for (const auto& e : fs::directory_iterator(game_))
        if (kerb::EqualsNoCase(e.path().filename().string(), "data")) ++dataFolders;
    EXPECT_EQ(statsFiles, 1);
    EXPECT_EQ(dataFolders, 1);
    EXPECT_NE(FileBytes(game_ / "DATA" / "PEDSTATS.DAT").find("STAT_COP"), std::string::npos);
}
