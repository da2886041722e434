// What a failing disk, a read-only game and a killed process leave of the game:
// every data file is either the old one or the new one, whole, and the game
// still finds a model and a texture dictionary for every name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/text.h"
#include "fixture.h"

namespace kerb::faulttest {
namespace {

const std::vector<std::string> kDataFiles = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};

// The game folder as before, apart from the files listed.
// A "TEMP" name in `mayChange` stands for every work file of that file.
bool MayChange(const std::string& file, const std::set<std::string>& mayChange) {
    if (mayChange.count(file)) return true;
    const fs::path f(file);
    for (const fs::path m : mayChange)
        if (m.parent_path() == f.parent_path() && m.filename().string().starts_with("TEMP") &&
            IsWorkFileOf(f.filename().string(), m.filename().string().substr(4)))
            return true;
    return false;
}

void ExpectUnchangedBut(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& now,
                        const std::set<std::string>& mayChange, const std::string& when) {
    for (const auto& [file, hash] : before) {
        if (MayChange(file, mayChange)) continue;
        auto it = now.find(file);
        if (it == now.end())
            ADD_FAILURE() << when << ": " << file << " is gone";
        else
            EXPECT_EQ(it->second, hash) << when << ": " << file << " changed";
    }
    for (const auto& [file, hash] : now)
        if (!before.count(file) && !MayChange(file, mayChange)) ADD_FAILURE() << when << ": new file " << file;
}

// A helper run as the unprivileged user when we are root (root ignores
// permissions), as ourselves otherwise. Returns the exit status; stderr in `err`.
int RunAsUser(const std::vector<std::string>& args, std::string* err) {
    std::vector<std::string> cmd;
    if (::geteuid() == 0) cmd = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    cmd.push_back(KERB_FAULT_STEP);
    cmd.insert(cmd.end(), args.begin(), args.end());
    return InChild([&](int fd) {
        ::dup2(fd, 2);
        std::vector<char*> argv;
        for (auto& a : cmd) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        return 127;
    }, err);
}

// What the user would read, shown in the log.
void Told(const std::string& when, const std::string& message) {
    std::printf("[ told     ] %s: %s\n", when.c_str(), message.c_str());
}

// The helper must start as that user: setpriv present, and the build folder
// readable by others (it answers a call without arguments with its usage, 2).
bool CanRunAsAnotherUser() {
    static const bool can = [] {
        if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) return false;
        std::string err;
        return RunAsUser({}, &err) == 2;
    }();
    return can;
}

void MakeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// ---------------------------------------------------------------- saves

class SaveFaults : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        old_ = ReadFileBytes(game_.DataFile(GetParam()));
        before_ = Hashes(game_.Game());
        EditAndSave(game_.folders(), GetParam(), [] {});
        new_ = ReadFileBytes(game_.DataFile(GetParam()));
        ASSERT_NE(new_, old_) << "the edit must change the file";
        game_.Reset();
    }
    // The data file, its backup and its work file may change; nothing else.
    std::set<std::string> Own() const {
        return {"data/" + GetParam(), "data/" + GetParam() + ".old", "data/TEMP" + GetParam()};
    }
    void Save(const std::function<void()>& arm) { EditAndSave(game_.folders(), GetParam(), arm); }

    FaultGame game_;
    std::string old_, new_;
    std::map<std::string, std::string> before_;
};

TEST_P(SaveFaults, KilledAtEveryStepLeavesTheOldFileAndTheNextSaveWorks) {
    const auto steps = RecordSteps([&](const std::function<void()>& arm) { Save(arm); });
    game_.Reset();
    ASSERT_FALSE(steps.empty());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "replace.rename " + GetParam()), steps.end());

    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "killed at " + steps[n - 1];
        game_.Reset();
        ASSERT_EQ(InChild([&](int) {
            Save([n] { KillAtStep(n); });
            return 0;
        }), kKilled) << when;
        const std::string now = ReadFileBytes(game_.DataFile(GetParam()));
        EXPECT_TRUE(now == old_ || now == new_) << when << ": " << GetParam() << " is neither the old nor the new file";
        EXPECT_EQ(ReadFileBytes(game_.DataFile(GetParam() + ".old")), old_) << when;
        ExpectUnchangedBut(before_, Hashes(game_.Game()), Own(), when);

        // A work file left by the kill does not stand in the way.
        Save([] {});
        EXPECT_EQ(ReadFileBytes(game_.DataFile(GetParam())), new_) << when << ", then saved again";
        EXPECT_FALSE(WorkFileIn(game_.Game() / "data", GetParam())) << when << ", then saved again";
    }
}

TEST_P(SaveFaults, FailedStepChangesNothingAndNamesTheFile) {
    const auto steps = RecordSteps([&](const std::function<void()>& arm) { Save(arm); });
    game_.Reset();
    for (const std::string& step : steps) {
        game_.Reset();
        const std::string point = step.substr(0, step.find(' '));
        std::string message;
        try {
            Save([&] {
                faults::SetHook([point](std::string_view p, const fs::path&) {
                    if (p == point) throw Error("the disk refused the write");
                });
            });
            ADD_FAILURE() << step << ": the save went through";
        } catch (const Error& e) {
            message = e.what();
        }
        faults::SetHook(nullptr);
        EXPECT_NE(message.find(PathText(ResolveCase(game_.DataFile(GetParam())))), std::string::npos)
            << step << ": " << message;
        EXPECT_NE(message.find("left as it was"), std::string::npos) << step << ": " << message;
        EXPECT_EQ(ReadFileBytes(game_.DataFile(GetParam())), old_) << step;
        EXPECT_FALSE(WorkFileIn(game_.Game() / "data", GetParam())) << step << ": work file left";
        ExpectUnchangedBut(before_, Hashes(game_.Game()), Own(), step);
    }
}

TEST_P(SaveFaults, FullDiskLeavesTheFileAsItWas) {
    std::string message;
    const int status = InChild([&](int fd) {
        ::signal(SIGXFSZ, SIG_IGN);
        try {
            Save([] {
                // No file may grow past 1 KiB from here on: the work file cannot be written whole.
                const rlimit limit{1024, 1024};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        } catch (const Error& e) {
            Send(fd, e.what());
            return 1;
        }
        return 0;
    }, &message);
    ASSERT_EQ(status, 1) << message;
    Told("full disk", message);
    EXPECT_NE(message.find(PathText(ResolveCase(game_.DataFile(GetParam())))), std::string::npos) << message;
    EXPECT_NE(message.find("disk full"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(game_.DataFile(GetParam())), old_);
    EXPECT_FALSE(WorkFileIn(game_.Game() / "data", GetParam()));
    ExpectUnchangedBut(before_, Hashes(game_.Game()), Own(), "full disk");
}

TEST_P(SaveFaults, ReadOnlyDataFolderLeavesEverythingAsItWas) {
    if (!CanRunAsAnotherUser()) GTEST_SKIP() << "the helper cannot run as an unprivileged user here (no setpriv, or the build folder is private)";
    for (const auto& e : fs::directory_iterator(game_.Game() / "data")) MakeReadOnly(e.path());
    MakeReadOnly(game_.Game() / "data");
    std::string err;
    const int status = RunAsUser({"save", game_.Game().string(), game_.Install().string(), GetParam()}, &err);
    EXPECT_EQ(status, 1) << err;
    Told("read-only data folder", err);
    EXPECT_NE(err.find(PathText(ResolveCase(game_.DataFile(GetParam())))), std::string::npos) << err;
    EXPECT_EQ(Hashes(game_.Game()), before_);
}

// The first load keeps a copy of the untouched file, and no later load
// replaces it: a torn copy would be the only backup for good.
TEST_P(SaveFaults, FullDiskDuringTheFirstLoadLeavesNoTornBackup) {
    const fs::path backup = game_.DataFile(GetParam() + ".old");
    ASSERT_FALSE(fs::exists(backup));
    std::string told;
    const int status = InChild([&](int fd) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Problems problems;
        const std::size_t records = LoadFile(game_.folders(), GetParam(), problems);
        for (const auto& p : problems) Send(fd, FormatProblem(p) + "\n");
        return records > 0 ? 0 : 1;
    }, &told);
    EXPECT_EQ(status, 0) << "the file still loads: " << told;
    Told("full disk at the first load", told);
    EXPECT_NE(told.find(GetParam()), std::string::npos) << "the failed backup is reported: " << told;
    EXPECT_EQ(ReadFileBytes(game_.DataFile(GetParam())), old_);
    if (fs::exists(backup)) {
        EXPECT_EQ(Hash(ReadFileBytes(backup)), Hash(old_))
            << "a torn backup of " << fs::file_size(backup) << " bytes was left";
    }

    Problems problems;
    LoadFile(game_.folders(), GetParam(), problems);
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(Hash(ReadFileBytes(backup)), Hash(old_)) << "the backup made once there is room";
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, SaveFaults, ::testing::ValuesIn(kDataFiles),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// ---------------------------------------------------------------- switch

// The switches a user makes, each from the game state it needs.
struct SwitchCase {
    const char* name;
    const char* target;
    const char* replacement;
    bool headMode;
    std::vector<std::string> steps;  // points the switch must pass through
    // Brings the sample game into the state the case starts from.
    void (*prepare)(const FaultGame& game);
};

const SwitchCase kSwitchCases[] = {
    {"FirstModelSwitch", "cop", "army", false, {"img.append", "dir.append", "dir.rename"}, [](const FaultGame&) {}},
    {"FirstPlayerSwitch", "player", "army", false,
     {"move.mkdir", "move.copy", "move.rmdir", "player.rename", "img.append", "dir.append", "dir.rename"},
     [](const FaultGame&) {}},
    // A restore after a switch: the archives hold a player.dff.old already,
    // and the skins set aside by the switch come back.
    {"RestoreAfterASwitch", "player", "player", false,
     {"img.append", "dir.append", "dir.rename", "skins.back"},
     [](const FaultGame& game) {
         const Folders f = FoldersFor(game.Pristine().string(), game.Install().string());
         if (!Switch(f, "player", "army").Complete()) throw Error("the first switch failed");
     }},
    {"HeadSwitch", "tonyh", "mickyh", true, {"img.append", "dir.append", "dir.rename"}, [](const FaultGame&) {}},
};

class SwitchFaultsBase {
protected:
    void Prepare(const SwitchCase& c) {
        case_ = &c;
        c.prepare(game_);
        game_.Reset();
        before_ = Hashes(game_.Game());
        loaded_ = WhatTheGameLoads(game_.Game());
        newDff_ = Hash(gameview::SectorPadded(CatalogueBytes(std::string(c.replacement) + ".dff")));
        newTxd_ = Hash(gameview::SectorPadded(CatalogueBytes(std::string(c.replacement) + ".txd")));
        ASSERT_FALSE(loaded_.dff.at(c.target).empty());
    }
    SwitchResult DoSwitch() { return Switch(game_.folders(), case_->target, case_->replacement, case_->headMode); }

    // After any fault: the game loads something for every name, the target
    // either as before or as the replacement; the data files are untouched;
    // no skin is lost (a head switch touches none); every directory holds
    // whole records.
    void ExpectGameIntact(const std::string& when) {
        ExpectEveryNameLoadsOldOrNew(loaded_, WhatTheGameLoads(game_.Game()), case_->target, newDff_, newTxd_, when);
        EXPECT_TRUE(gameview::GameView(game_.Game()).Crashers().empty()) << when;
        const auto now = Hashes(game_.Game());
        for (const auto& f : {"data/pedstats.dat", "data/ped.dat", "data/pedgrp.dat", "data/default.ide", "gta3.exe"})
            EXPECT_EQ(now.at(f), before_.at(f)) << when << ": " << f;
        for (const char* dir : {"models/gta3.dir", "models/txd.dir"})
            EXPECT_EQ(fs::file_size(game_.Game() / dir) % 32, 0u) << when << ": " << dir << " holds a torn record";
        auto isSkin = [](const std::string& f) {
            return f.starts_with("skins/") || f.starts_with("skins.old/") || f.starts_with("models/generic/player.bmp");
        };
        std::multiset<std::string> skinsBefore, skinsNow;
        for (const auto& [f, h] : before_)
            if (isSkin(f)) {
                skinsBefore.insert(h);
                if (case_->headMode) {
                    EXPECT_EQ(now.count(f) ? now.at(f) : "", h) << when << ": " << f << " was touched";
                }
            }
        for (const auto& [f, h] : now)
            if (isSkin(f)) skinsNow.insert(h);
        for (const auto& h : skinsBefore)
            EXPECT_GE(skinsNow.count(h), skinsBefore.count(h)) << when << ": a skin or player.bmp was lost";
    }
    void ExpectSwitchedAfterRetry(const std::string& when) {
        const SwitchResult r = DoSwitch();
        EXPECT_TRUE(r.Complete()) << when << ", then switched again: " << r.failure;
        const Loaded now = WhatTheGameLoads(game_.Game());
        EXPECT_EQ(now.dff.at(case_->target), newDff_) << when << ", then switched again";
        EXPECT_EQ(now.txd.at(case_->target), newTxd_) << when << ", then switched again";
        ExpectEveryNameLoadsOldOrNew(loaded_, now, case_->target, newDff_, newTxd_, when + ", then switched again");
    }
    std::vector<std::string> Steps() {
        auto steps = RecordSteps([&](const std::function<void()>& arm) {
            arm();
            DoSwitch();
        });
        game_.Reset();
        return steps;
    }

    FaultGame game_;
    const SwitchCase* case_ = nullptr;
    std::map<std::string, std::string> before_;
    Loaded loaded_;
    std::string newDff_, newTxd_;
};

class SwitchFaults : public SwitchFaultsBase, public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override { Prepare(GetParam()); }
};

// The first model switch, for the faults that need no table.
class CopSwitchFaults : public SwitchFaultsBase, public ::testing::Test {
protected:
    void SetUp() override { Prepare(kSwitchCases[0]); }
};

TEST_P(SwitchFaults, KilledAtEveryStepLeavesAPlayableGameAndTheNextSwitchWorks) {
    const auto steps = Steps();
    for (const std::string& expected : GetParam().steps)
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const std::string& s) { return s.starts_with(expected); }))
            << expected << " is not among the switch's steps";

    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "killed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        game_.Reset();
        ASSERT_EQ(InChild([&](int) {
            KillAtStep(n);
            DoSwitch();
            return 0;
        }), kKilled) << when;
        ExpectGameIntact(when);
        ExpectSwitchedAfterRetry(when);
    }
}

TEST_P(SwitchFaults, FailedStepLeavesAPlayableGameAndTheNextSwitchWorks) {
    const auto steps = Steps();
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "failed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        game_.Reset();
        auto count = std::make_shared<int>(0);
        faults::SetHook([count, n](std::string_view, const fs::path& file) {
            if (++*count == n) throw Error("Could not write " + PathText(file) + ": the disk refused the write.");
        });
        const SwitchResult r = DoSwitch();
        faults::SetHook(nullptr);
        EXPECT_FALSE(r.Complete()) << when;
        EXPECT_FALSE(r.failure.empty()) << when;
        ExpectGameIntact(when);
        ExpectSwitchedAfterRetry(when);
    }
}

INSTANTIATE_TEST_SUITE_P(EachSwitch, SwitchFaults, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopSwitchFaults, FullDiskDuringTheModelAppendIsReportedAndTheNextSwitchWorks) {
    // Room for the texture dictionary half, not for the model's sectors.
    const auto imgBefore = fs::file_size(game_.Game() / "models" / "gta3.img");
    const auto dirBefore = fs::file_size(game_.Game() / "models" / "gta3.dir");
    const auto limit = static_cast<rlim_t>(imgBefore + 1000);
    ASSERT_LT(fs::file_size(game_.Game() / "models" / "txd.img") + 8192, limit);
    std::string failure;
    const int status = InChild([&](int fd) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit l{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &l);
        const SwitchResult r = DoSwitch();
        Send(fd, r.Describe() + "\n" + r.failure);
        return r.Complete() ? 0 : 1;
    }, &failure);
    ASSERT_EQ(status, 1) << failure;
    Told("full disk", failure);
    EXPECT_NE(failure.find(PathText(ResolveCase(game_.Game() / "models" / "gta3.img"))), std::string::npos) << failure;
    EXPECT_NE(failure.find("texture dictionary was switched"), std::string::npos) << failure;
    // The part of the model that was written is taken back: the archive keeps its length.
    EXPECT_EQ(fs::file_size(game_.Game() / "models" / "gta3.img"), imgBefore);
    EXPECT_EQ(fs::file_size(game_.Game() / "models" / "gta3.dir"), dirBefore);
    ExpectGameIntact("disk full");
    EXPECT_EQ(WhatTheGameLoads(game_.Game()).txd.at("cop"), newTxd_);
    ExpectSwitchedAfterRetry("disk full");
}

TEST_F(CopSwitchFaults, ReadOnlyArchivesAreReportedAndLeftAsTheyWere) {
    if (!CanRunAsAnotherUser()) GTEST_SKIP() << "the helper cannot run as an unprivileged user here (no setpriv, or the build folder is private)";
    // Without skins the first file the switch changes is an archive.
    fs::remove_all(game_.Game() / "skins");
    fs::remove(game_.Game() / "models" / "generic" / "player.bmp");
    const auto before = Hashes(game_.Game());
    for (const char* f : {"gta3.img", "gta3.dir", "txd.img", "txd.dir"}) MakeReadOnly(game_.Game() / "models" / f);
    std::string err;
    const int status = RunAsUser({"switch", game_.Game().string(), game_.Install().string(), "cop", "army"}, &err);
    EXPECT_EQ(status, 1) << err;
    Told("read-only archives", err);
    EXPECT_NE(err.find(PathText(ResolveCase(game_.Game() / "models" / "txd.img"))), std::string::npos) << err;
    EXPECT_EQ(Hashes(game_.Game()), before);
}


// ---------------------------------------------------------------- first-run extraction

class ExtractionFaults : public ::testing::Test {
protected:
    void SetUp() override {
        Fresh();
        RunExtraction((folders()).install, *(folders()).game, nullptr);
        reference_ = CatalogueFiles();
        ASSERT_GT(reference_.size(), 200u);
        Fresh();
    }
    // The shipped catalogue, before any first run: what a run extracted is removed.
    void Fresh() {
        if (install_.empty()) {
            install_ = game_.FreshInstall();
            return;
        }
        std::vector<fs::path> extracted;
        for (const auto& e : fs::recursive_directory_iterator(install_ / "data")) {
            const std::string lower = ToLower(e.path().filename().string());
            if (e.is_regular_file() && (lower.ends_with(".dff") || lower.ends_with(".txd"))) extracted.push_back(e.path());
        }
        for (const auto& f : extracted) fs::remove(f);
    }
    Folders folders() const { return FoldersFor(game_.Game().string(), install_.string()); }
    // Every extracted file of the catalogue (relative path -> hash); work files apart.
    std::map<std::string, std::string> CatalogueFiles(std::vector<std::string>* workFiles = nullptr) const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(install_ / "data")) {
            const std::string name = e.path().filename().string();
            const std::string lower = ToLower(name);
            if (!e.is_regular_file() || !(lower.ends_with(".dff") || lower.ends_with(".txd"))) continue;
            const std::string rel = e.path().lexically_relative(install_).generic_string();
            if (name.starts_with("TEMP")) {
                if (workFiles) workFiles->push_back(rel);
                continue;
            }
            out[rel] = Hash(ReadFileBytes(e.path()));
        }
        return out;
    }
    std::vector<std::string> Steps() {
        auto steps = RecordSteps([&](const std::function<void()>& arm) {
            arm();
            RunExtraction((folders()).install, *(folders()).game, nullptr);
        });
        Fresh();
        return steps;
    }

    FaultGame game_;
    fs::path install_;
    // A fresh first run, killed at step n.
    void KillFreshExtractionAt(int n, const std::string& when) {
        Fresh();
        ASSERT_EQ(InChild([&](int) {
            KillAtStep(n);
            RunExtraction((folders()).install, *(folders()).game, nullptr);
            return 0;
        }), kKilled) << when;
    }
    std::map<std::string, std::string> reference_;
};

TEST_F(ExtractionFaults, KilledAtEveryStepLeavesOnlyWholeFilesAndARerunCompletes) {
    const auto steps = Steps();
    const auto gameBefore = Hashes(game_.Game());
    // One write step per catalogue file (the marker's replace adds its own steps).
    ASSERT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.starts_with("extract.write"); }),
              static_cast<std::ptrdiff_t>(reference_.size()));
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "killed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        ASSERT_NO_FATAL_FAILURE(KillFreshExtractionAt(n, when));
        // Each catalogue file is there whole, or not there.
        for (const auto& [file, hash] : CatalogueFiles())
            EXPECT_EQ(hash, reference_.at(file)) << when << ": " << file << " is not the archive's entry";
        // The game itself is only read.
        EXPECT_EQ(Hashes(game_.Game()), gameBefore) << when;
        // A second run over what the kill left (checked at a spread of steps: each run writes every file).
        if (n % 16 == 1 || n == static_cast<int>(steps.size())) {
            RunExtraction((folders()).install, *(folders()).game, nullptr);
            EXPECT_EQ(CatalogueFiles(), reference_) << when << ", then run again";
        }
    }
}

// A first run cut short must be run again at the next start: the next start
// asks only whether army's texture dictionary is in the catalogue.
TEST_F(ExtractionFaults, KilledFirstRunIsRunAgainAtTheNextStart) {
    const auto steps = Steps();
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "killed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        ASSERT_NO_FATAL_FAILURE(KillFreshExtractionAt(n, when));
        if (!folders().install.ExtractionNeeded()) {
            EXPECT_EQ(CatalogueFiles().size(), reference_.size())
                << when << ": the next start sees a finished first run, but the catalogue is short of files";
        }
    }
}

}  // namespace
}  // namespace kerb::faulttest
