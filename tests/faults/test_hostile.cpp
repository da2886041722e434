// What a hostile world does to the game: a second process writing the same
// game at the same time, links where files and folders are expected, special
// and oversized files, a disk that fills up on another file system, files of
// other permissions. Each case ends with the game as the game would load it.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "archive/archive.h"
#include "archive/dirrecord.h"
#include "archive/extraction.h"
#include "archive/fileop.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/platform.h"
#include "fixture.h"

namespace kerb::faulttest {
namespace {

// ---------------------------------------------------------------- helpers

// Children that wait at a gate the parent opens for all of them at once.
class Gate {
public:
    Gate() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    }
    ~Gate() {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    // In a child: its copy of the writing end goes, then it waits.
    void Wait() {
        ::close(fds_[1]);
        char c;
        (void)!::read(fds_[0], &c, 1);
    }
    void Open() {
        ::close(fds_[1]);  // every waiting read returns at once
        fds_[1] = -1;
    }

private:
    int fds_[2];
};

// Forks a child that runs `body` after the gate opens; its exit status is the result.
pid_t Spawn(Gate& gate, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 98;
        try {
            gate.Wait();
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

int Reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The directory's records, read with the tool's own codec.
std::vector<dir::Record> Records(const fs::path& file) {
    const std::string bytes = ReadFileBytes(file);
    const dir::View view(bytes);
    std::vector<dir::Record> out;
    for (std::size_t i = 0; i < view.Count(); ++i) out.push_back(view[i]);
    return out;
}

// Every record appended since `firstNew` lies past `oldSectors`, inside the
// data file, and no two of them share a sector: no record points at bytes
// another writer appended for itself.
void ExpectAppendsApart(const fs::path& dir, const fs::path& img, std::size_t firstNew, std::int64_t oldSectors,
                        const std::string& when) {
    const auto recs = Records(dir);
    const std::int64_t sectors = static_cast<std::int64_t>(fs::file_size(img) + 2047) / 2048;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (std::size_t i = firstNew; i < recs.size(); ++i) {
        EXPECT_GE(recs[i].offset, oldSectors) << when << ": record " << i << " of " << dir.filename();
        EXPECT_LE(std::int64_t(recs[i].offset) + recs[i].size, sectors) << when << ": record " << i << " dangles";
        ranges.push_back({recs[i].offset, std::int64_t(recs[i].offset) + recs[i].size});
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << when << ": two new records of " << dir.filename()
                                                          << " share sectors";
}

std::string PadHash(const std::string& file) { return Hash(gameview::SectorPadded(CatalogueBytes(file))); }

bool RunningAsRoot() { return ::geteuid() == 0; }

// What the user would read, shown in the log.
void Told(const std::string& when, const std::string& message) {
    std::printf("[ told     ] %s: %s\n", when.c_str(), message.c_str());
}

// ---------------------------------------------------------------- one writer per game

class OneWriter : public ::testing::Test {
protected:
    FaultGame game_;
};

// Two processes switch the same model at once, 50 times: both succeed (one
// waits for the other), the game loads one switch's files whole, and every
// appended record points at bytes of its own. Without the lock they collide
// at the skins, or (without skins) at the archives.
TEST_F(OneWriter, TwoSwitchesAtOnceNeverInterleave) {
    const auto dirs = {std::pair{"gta3.dir", "gta3.img"}, std::pair{"txd.dir", "txd.img"}};
    for (int trial = 0; trial < 50; ++trial) {
        // Every other trial without skins and player.bmp, so the two meet at the archives at once.
        const bool skins = trial % 2 == 0;
        const std::string when = "trial " + std::to_string(trial) + (skins ? "" : " (no skins)");
        game_.Reset();
        if (!skins) {
            fs::remove_all(game_.Game() / "skins");
            fs::remove(game_.Game() / "models" / "generic" / "player.bmp");
        }
        const Loaded before = WhatTheGameLoads(game_.Game());
        std::map<std::string, std::pair<std::size_t, std::int64_t>> start;
        for (const auto& [dir, img] : dirs)
            start[dir] = {Records(game_.Game() / "models" / dir).size(),
                          static_cast<std::int64_t>(fs::file_size(game_.Game() / "models" / img) + 2047) / 2048};
        Gate gate;
        const pid_t a = Spawn(gate, [&] { return Switch(game_.folders(), "cop", "army").Complete() ? 0 : 1; });
        const pid_t b = Spawn(gate, [&] { return Switch(game_.folders(), "cop", "cop").Complete() ? 0 : 1; });
        gate.Open();
        const int ra = Reap(a), rb = Reap(b);
        EXPECT_EQ(ra, 0) << when << ": the switch to army failed";
        EXPECT_EQ(rb, 0) << when << ": the restore failed";

        const Loaded now = WhatTheGameLoads(game_.Game());
        const bool armyLast = now.dff.at("cop") == PadHash("army.dff");
        EXPECT_TRUE(armyLast || now.dff.at("cop") == PadHash("cop.dff")) << when << ": cop's model is neither switch's";
        EXPECT_EQ(now.txd.at("cop"), PadHash(armyLast ? "army.txd" : "cop.txd"))
            << when << ": the model of one switch with the texture dictionary of the other";
        ExpectEveryNameLoadsOldOrNew(before, now, "cop", now.dff.at("cop"), now.txd.at("cop"), when);
        for (const auto& [dir, img] : dirs)
            ExpectAppendsApart(game_.Game() / "models" / dir, game_.Game() / "models" / img, start[dir].first,
                               start[dir].second, when);
        EXPECT_TRUE(gameview::GameView(game_.Game()).Crashers().empty()) << when;
    }
}

// Two processes save different records of one file at once, 50 times: both
// edits are in the file afterwards.
TEST_F(OneWriter, TwoSavesOfOneFileAtOnceKeepBothEdits) {
    for (int trial = 0; trial < 50; ++trial) {
        const std::string when = "trial " + std::to_string(trial);
        game_.Reset();
        auto edit = [&](std::size_t index, std::int16_t fear) {
            const Folders f = game_.folders();
            Problems problems;
            PedStatCollection c;
            LoadPedStats(f.game, c, problems);
            clsPedStat changed = c.At(index);
            changed.nFear = fear;
            const std::string name = changed.sId;
            return std::function<int()>([f, c, changed, name]() mutable {
                SavePedStat(f.game, c, name, changed);
                return 0;
            });
        };
        Gate gate;
        // Both have read the file before either writes, as two windows would.
        const pid_t a = Spawn(gate, edit(1, 71));
        const pid_t b = Spawn(gate, edit(2, 72));
        gate.Open();
        ASSERT_EQ(Reap(a), 0) << when;
        ASSERT_EQ(Reap(b), 0) << when;
        Problems problems;
        PedStatCollection after;
        LoadPedStats(game_.folders().game, after, problems);
        EXPECT_EQ(after.At(1).nFear, 71) << when << ": the first edit was lost";
        EXPECT_EQ(after.At(2).nFear, 72) << when << ": the second edit was lost";
        EXPECT_FALSE(WorkFileIn(game_.Game() / "data", "pedstats.dat")) << when;
    }
}

// A writer that finds the game locked by another process waits a short
// while, telling so once, and goes on when the other is done; past the wait
// it is refused with a message, and nothing is changed.
TEST_F(OneWriter, ASecondWriterWaitsThenIsRefusedClearly) {
    std::vector<std::string> notices;
    WriterLock::SetWaitNotice([&](const std::string& text) { notices.push_back(text); });
    const auto limit = WriterLock::WaitLimit();

    auto holdFor = [&](int ms) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            WriterLock lock(game_.Game());
            (void)!::write(ready[1], "x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        return pid;
    };

    // Refused: the other holds the game past the wait.
    WriterLock::SetWaitLimit(std::chrono::milliseconds(300));
    const auto before = Hashes(game_.Game());
    pid_t holder = holdFor(3000);
    const SwitchResult refused = Switch(game_.folders(), "cop", "army");
    EXPECT_FALSE(refused.Complete());
    Told("game locked", refused.failure);
    EXPECT_NE(refused.failure.find("Another program"), std::string::npos) << refused.failure;
    EXPECT_NE(refused.failure.find("Nothing was changed"), std::string::npos) << refused.failure;
    EXPECT_EQ(Hashes(game_.Game()), before);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Waiting"), std::string::npos);
    ::kill(holder, SIGKILL);  // a killed holder's lock goes with it
    Reap(holder);

    // Waits, then goes on.
    WriterLock::SetWaitLimit(std::chrono::milliseconds(5000));
    holder = holdFor(300);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Switch(game_.folders(), "cop", "army").Complete());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100)) << "it did not wait";
    EXPECT_EQ(Reap(holder), 0);

    WriterLock::SetWaitNotice(nullptr);
    WriterLock::SetWaitLimit(limit);
}

// ---------------------------------------------------------------- links

class Links : public ::testing::Test {
protected:
    fs::path Outside() const { return game_.Game().parent_path() / "outside"; }
    void SetUp() override {
        fs::remove_all(Outside());
        fs::create_directories(Outside());
        WriteFile(Outside() / "victim.txt", "not the game's");
    }
    FaultGame game_;
};

// Links planted where the save's work files go (the old fixed name and the
// next names of this process) are removed, never written through.
TEST_F(Links, PlantedWorkFileLinksAreRemovedNotFollowed) {
    const fs::path data = game_.Game() / "data";
    const std::string next = WorkFileName("pedstats.dat");
    const std::string stem = next.substr(0, next.rfind('-') + 1);
    const int count = std::stoi(next.substr(next.rfind('-') + 1));
    fs::create_symlink(Outside() / "victim.txt", data / "TEMPpedstats.dat");
    for (int i = 1; i <= 3; ++i) fs::create_symlink(Outside() / "victim.txt", data / (stem + std::to_string(count + i)));
    EditAndSave(game_.folders(), "pedstats.dat", [] {});
    EXPECT_EQ(ReadFileBytes(Outside() / "victim.txt"), "not the game's");
    EXPECT_FALSE(WorkFileIn(data, "pedstats.dat"));
    EXPECT_NE(ReadFileBytes(data / "pedstats.dat").find("99"), std::string::npos) << "the edit was not saved";
}

// A link in the catalogue where an extracted file goes is replaced by the file.
TEST_F(Links, AnExtractionNeverWritesThroughALinkInTheCatalogue) {
    const fs::path install = game_.FreshInstall();
    const fs::path cop = install / "data" / "models" / "cop";
    fs::create_symlink(Outside() / "victim.txt", cop / "cop.dff");
    fs::create_symlink(Outside() / "victim.txt", cop / "TEMPcop.dff");
    const Folders f = FoldersFor(game_.Game().string(), install.string());
    RunExtraction(f.install, *f.game, nullptr);
    EXPECT_EQ(ReadFileBytes(Outside() / "victim.txt"), "not the game's");
    EXPECT_FALSE(fs::is_symlink(cop / "cop.dff"));
    EXPECT_EQ(ReadFileBytes(cop / "cop.dff"), *gameview::GameView(game_.Game()).DffBytes("cop"));
}

// A skins folder that is a link is moved aside as the link: the folder it
// leads to (here the game's models folder) keeps every file.
TEST_F(Links, ALinkedSkinsFolderIsMovedAsALink) {
    fs::remove_all(game_.Game() / "skins");
    fs::create_directory_symlink(game_.Game() / "models", game_.Game() / "skins");
    const auto models = Hashes(game_.Game() / "models");
    const SwitchResult r = Switch(game_.folders(), "player", "army");
    ASSERT_TRUE(r.Complete()) << r.failure;
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_.Game() / "skins")));
    EXPECT_TRUE(fs::is_symlink(game_.Game() / "skins.old"));
    for (const char* f : {"gta3.img", "gta3.dir", "txd.img", "txd.dir"})
        EXPECT_TRUE(fs::exists(game_.Game() / "models" / f)) << f << " was moved out of the game";
    EXPECT_EQ(Hashes(game_.Game() / "models").count("generic/player.bmp.old"), 1u);
    EXPECT_EQ(models.size() + 0, Hashes(game_.Game() / "models").size());
}

// Where a link cannot be moved as one, the switch is refused before it changes anything.
TEST_F(Links, LinkedSkinsThatCannotBeSetAsideRefuseTheSwitch) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& game, const fs::path& outside)> arrange;
    } cases[] = {
        {"skins a link, skins.old there",
         [](const fs::path& g, const fs::path& o) {
             fs::create_directories(o / "skins");
             WriteFile(o / "skins" / "mine.bmp", "outside skin");
             fs::remove_all(g / "skins");
             fs::create_directory_symlink(o / "skins", g / "skins");
             fs::create_directories(g / "skins.old");
         }},
        {"skins.old a link",
         [](const fs::path& g, const fs::path& o) {
             fs::create_directories(o / "aside");
             fs::create_directory_symlink(o / "aside", g / "skins.old");
         }},
    };
    for (const Case& c : cases) {
        game_.Reset();
        fs::remove_all(Outside());
        fs::create_directories(Outside());
        c.arrange(game_.Game(), Outside());
        const auto game = Hashes(game_.Game());
        const auto outside = Hashes(Outside());
        const SwitchResult r = Switch(game_.folders(), "player", "army");
        EXPECT_FALSE(r.Complete()) << c.name;
        Told(c.name, r.failure);
        EXPECT_NE(r.failure.find("link"), std::string::npos) << c.name << ": " << r.failure;
        EXPECT_EQ(Hashes(game_.Game()), game) << c.name;
        EXPECT_EQ(Hashes(Outside()), outside) << c.name;
    }
}

// A game file that is a link is saved where it points: the set-up stays linked.
TEST_F(Links, ALinkedGameFileIsEditedWhereItPoints) {
    const fs::path data = game_.Game() / "data";
    fs::rename(data / "pedstats.dat", Outside() / "pedstats.dat");
    fs::create_symlink(Outside() / "pedstats.dat", data / "pedstats.dat");
    const std::string before = ReadFileBytes(Outside() / "pedstats.dat");
    EditAndSave(game_.folders(), "pedstats.dat", [] {});
    EXPECT_TRUE(fs::is_symlink(data / "pedstats.dat"));
    EXPECT_NE(ReadFileBytes(Outside() / "pedstats.dat"), before);
    EXPECT_FALSE(WorkFileIn(data, "pedstats.dat"));
    EXPECT_FALSE(WorkFileIn(Outside(), "pedstats.dat"));
}

// ---------------------------------------------------------------- special and oversized files

// Runs `body` in a child that a hang ends (SIGALRM) instead of the suite.
int WithinSeconds(int seconds, const std::function<int(int)>& body, std::string* message) {
    return InChild([&](int fd) {
        ::alarm(static_cast<unsigned>(seconds));
        return body(fd);
    }, message);
}

TEST(SpecialFiles, OnlyRegularFilesOfAReadableSizeAreReadAsArchivesAndDataFiles) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"sparse 3 GiB file",
         [](const fs::path& p) {
             WriteFile(p, "");
             fs::resize_file(p, 3ull << 30);
         }},
    };
    for (const Case& kind : kinds) {
        FaultGame game;
        // The directory of an archive: a switch is refused with a message naming it.
        const fs::path dir = game.Game() / "models" / "gta3.dir";
        fs::remove(dir);
        kind.make(dir);
        std::string message;
        int status = WithinSeconds(10, [&](int fd) {
            const SwitchResult r = Switch(game.folders(), "cop", "army");
            Send(fd, r.failure);
            return r.Complete() ? 0 : 1;
        }, &message);
        EXPECT_EQ(status, 1) << kind.name << ": " << message;
        Told(std::string("gta3.dir a ") + kind.name, message);
        EXPECT_NE(message.find("gta3.dir"), std::string::npos) << kind.name << ": " << message;
        EXPECT_EQ(message.find("bad_alloc"), std::string::npos) << kind.name;

        // The data file of an archive: the first run stops with a message, never waits.
        if (kind.name != std::string("sparse 3 GiB file")) {
            FaultGame fresh;
            const fs::path install = fresh.FreshInstall();
            const fs::path img = fresh.Game() / "models" / "gta3.img";
            fs::remove(img);
            kind.make(img);
            status = WithinSeconds(10, [&](int fd) {
                const Folders f = FoldersFor(fresh.Game().string(), install.string());
                try {
                    RunExtraction(f.install, *f.game, nullptr);
                } catch (const Error& e) {
                    Send(fd, e.what());
                    return 1;
                }
                return 0;
            }, &message);
            EXPECT_EQ(status, 1) << kind.name << " as gta3.img: " << message;
            EXPECT_NE(message.find("gta3.img"), std::string::npos) << kind.name << ": " << message;
        }

        // A data file: reported by its loader, which goes on.
        const fs::path stats = game.Game() / "data" / "pedstats.dat";
        fs::remove(stats);
        kind.make(stats);
        status = WithinSeconds(10, [&](int fd) {
            Problems problems;
            PedStatCollection c;
            LoadPedStats(game.folders().game, c, problems);
            for (const auto& p : problems) Send(fd, FormatProblem(p) + "\n");
            return problems.empty() ? 1 : 0;
        }, &message);
        EXPECT_EQ(status, 0) << kind.name << ": " << message;
        EXPECT_NE(message.find("pedstats.dat"), std::string::npos) << kind.name << ": " << message;
    }
}

// A text file far beyond what the game reads is refused before it is read.
TEST(SpecialFiles, AnOversizedTextFileIsRefusedBeforeItIsRead) {
    FaultGame game;
    const fs::path stats = game.Game() / "data" / "pedstats.dat";
    fs::resize_file(stats, kMaxTextFileBytes + 1);
    try {
        ReadTextLines(stats);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("it was not read"), std::string::npos) << e.what();
    }
    // The switch does not need it.
    EXPECT_TRUE(Switch(game.folders(), "cop", "army").Complete());
}

// ---------------------------------------------------------------- bound to fail

// As another user: a game of that user in which one archive file is read-only.
TEST(BoundToFail, OneArchiveFileNotWritableStopsTheSwitchBeforeAnyChange) {
    if (!RunningAsRoot() || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    FaultGame game;
    for (const auto& e : fs::recursive_directory_iterator(game.Game())) (void)!::lchown(e.path().c_str(), 65534, 65534);
    (void)!::chown(game.Game().c_str(), 65534, 65534);
    (void)!::chown(game.Game().parent_path().c_str(), 0, 0);
    fs::permissions(game.Game() / "models" / "gta3.img", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = Hashes(game.Game());
    std::string err;
    const int status = InChild([&](int fd) {
        ::dup2(fd, 2);
        const std::string g = game.Game().string(), i = game.Install().string();
        const char* argv[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KERB_FAULT_STEP,
                              "switch", g.c_str(), i.c_str(), "cop", "army", nullptr};
        ::execv(argv[0], const_cast<char**>(argv));
        return 127;
    }, &err);
    if (status == 2) GTEST_SKIP() << "the helper cannot run as another user here";
    EXPECT_EQ(status, 1) << err;
    Told("gta3.img read-only", err);
    EXPECT_NE(err.find("gta3.img"), std::string::npos) << err;
    EXPECT_EQ(Hashes(game.Game()), before) << "the switch changed the game before it stopped";
    EXPECT_TRUE(fs::exists(game.Game() / "skins"));
}

// ---------------------------------------------------------------- permissions

TEST(Permissions, AReplacedFileKeepsItsPermissionsAndGroup) {
    FaultGame game;
    const fs::path stats = game.Game() / "data" / "pedstats.dat";
    struct Case {
        mode_t mode;
        gid_t group;
    } cases[] = {{0640, 100}, {0664, 0}, {0444, 0}};
    for (const Case& c : cases) {
        if (c.group != 0 && !RunningAsRoot()) continue;
        game.Reset();
        ASSERT_EQ(::chmod(stats.c_str(), c.mode), 0);
        if (RunningAsRoot()) {
            ASSERT_EQ(::chown(stats.c_str(), 0, c.group), 0);
        }
        if (c.mode == 0444 && !RunningAsRoot()) continue;  // refused for others: below
        EditAndSave(game.folders(), "pedstats.dat", [] {});
        struct stat st {};
        ASSERT_EQ(::stat(stats.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
        if (RunningAsRoot()) {
            EXPECT_EQ(st.st_gid, c.group) << std::oct << c.mode;
        }
    }
}

TEST(Permissions, AReadOnlyFileIsNotReplacedByAnotherUser) {
    if (!RunningAsRoot() || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    FaultGame game;
    for (const auto& e : fs::recursive_directory_iterator(game.Game())) (void)!::lchown(e.path().c_str(), 65534, 65534);
    (void)!::chown(game.Game().c_str(), 65534, 65534);
    const fs::path stats = game.Game() / "data" / "pedstats.dat";
    ::chmod(stats.c_str(), 0444);
    const std::string before = ReadFileBytes(stats);
    std::string err;
    const int status = InChild([&](int fd) {
        ::dup2(fd, 2);
        const std::string g = game.Game().string(), i = game.Install().string();
        const char* argv[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KERB_FAULT_STEP,
                              "save", g.c_str(), i.c_str(), "pedstats.dat", nullptr};
        ::execv(argv[0], const_cast<char**>(argv));
        return 127;
    }, &err);
    if (status == 2) GTEST_SKIP() << "the helper cannot run as another user here";
    EXPECT_EQ(status, 1) << err;
    Told("read-only pedstats.dat", err);
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_EQ(ReadFileBytes(stats), before);
    struct stat st {};
    ::stat(stats.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// ---------------------------------------------------------------- across file systems

// A small file system of its own (a tmpfs), when this process may mount one.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        const std::string opts = std::string("size=") + size;
        mounted_ = RunningAsRoot() && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// Skins moved to another file system that fills up: the move stops with the
// disk named as full, no torn copy is left, and every skin is still in skins.
TEST(AcrossFileSystems, AFullDiskIsNamedAndLeavesNoTornCopy) {
    FaultGame game;
    const fs::path root = game.Game().parent_path();
    SmallDisk skinsDisk(root / "skins-disk", "4m"), fullDisk(root / "full-disk", "64k");
    if (!skinsDisk.mounted() || !fullDisk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path skins = root / "skins-disk" / "skins";
    fs::create_directories(skins);
    WriteFile(skins / "a.bmp", std::string(20000, 'a'));
    WriteFile(skins / "b.bmp", std::string(200000, 'b'));  // does not fit
    const auto before = Hashes(skins);
    try {
        MoveFolderFiles(skins, root / "full-disk" / "skins.old");
        ADD_FAILURE() << "the move went through";
    } catch (const Error& e) {
        Told("full disk", e.what());
        EXPECT_NE(std::string(e.what()).find("the disk is full"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
    }
    // What moved is whole, what did not is still in skins; no work file anywhere.
    auto after = Hashes(skins);
    for (const auto& [file, hash] : Hashes(root / "full-disk" / "skins.old")) {
        EXPECT_EQ(before.at(file), hash) << file << " is torn";
        after[file] = hash;
    }
    EXPECT_EQ(after, before);
    for (const auto& e : fs::directory_iterator(root / "full-disk" / "skins.old"))
        EXPECT_FALSE(e.path().filename().string().starts_with("TEMP")) << e.path();
}

// ---------------------------------------------------------------- durable writes

// Every file the first run writes is flushed to the disk before the marker
// that says the run is done; a flush that fails stops the run before it.
TEST(DurableWrites, ExtractedFilesAreFlushedBeforeTheMarker) {
    FaultGame game;
    const fs::path install = game.FreshInstall();
    const Folders f = FoldersFor(game.Game().string(), install.string());
    std::vector<std::string> points;
    {
        faults::ScopedHook hook([&](std::string_view p, const fs::path& file) {
            points.push_back(std::string(p) + " " + file.filename().string());
        });
        RunExtraction(f.install, *f.game, nullptr);
    }
    const auto sync2 = std::find_if(points.begin(), points.end(), [](const std::string& s) { return s.starts_with("extract.sync"); });
    const auto marker = std::find_if(points.begin(), points.end(),
                                     [](const std::string& s) { return EqualsNoCase(s, "extract.write army.txd"); });
    ASSERT_NE(sync2, points.end());
    ASSERT_NE(marker, points.end());
    EXPECT_LT(sync2, marker);
    EXPECT_EQ(std::count_if(sync2, points.end(), [](const std::string& s) { return s.starts_with("extract.write"); }), 1)
        << "a file was written after the flush";

    // A failed flush: no marker, so the next start offers the first run again.
    const Folders g = FoldersFor(game.Game().string(), game.FreshInstall("second").string());
    faults::ScopedHook hook([](std::string_view p, const fs::path&) {
        if (p == "extract.sync") throw Error("the disk did not confirm the write");
    });
    EXPECT_THROW(RunExtraction(g.install, *g.game, nullptr), Error);
    EXPECT_TRUE(g.install.ExtractionNeeded());
}

}  // namespace
}  // namespace kerb::faulttest
