#pragma once
// A sample game and an installation for each run, what the game would load
// from it, and the few POSIX calls the fault tests need (a forked child that a
// fault ends, a file-size limit, another user).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/faults.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gameview.h"
#include "samplegame.h"
#include "steps.h"
#include "support/samplecopy.h"
#include "support/tempdir.h"

namespace kerb::faulttest {

namespace fs = std::filesystem;

using kerb::testing::WorkFileIn;
using kerb::testing::WriteFile;

inline constexpr int kKilled = 77;  // exit status of a child ended by a fault

// FNV-1a: enough to tell a changed file from an unchanged one in a message.
inline std::string Hash(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Every file below `folder` (relative path -> hash of its bytes).
inline std::map<std::string, std::string> Hashes(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().lexically_relative(folder).generic_string()] = Hash(ReadFileBytes(e.path()));
    return out;
}

// Bytes a catalogue file gets in these tests.
inline std::string CatalogueBytes(const std::string& fileName) {
    return sample::EntryBytes(fileName, fileName.ends_with(".dff") ? 9000 : 5000);
}

class FaultGame {
public:
    FaultGame() : copy_("kerb-faults", {}, {}, "pristine"), root_(copy_.root()) {
        fs::permissions(root_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
        for (const auto& [root, id] : {std::pair{"models", "army"}, {"models", "cop"}, {"models", "player"}, {"heads", "mickyh"}})
            for (const char* ext : {".dff", ".txd"}) {
                const std::string name = std::string(id) + ext;
                WriteFile(Install() / "data" / root / id / name, CatalogueBytes(name));
            }
        Reset();
    }
    // What a test made read-only goes with the rest.
    ~FaultGame() { MakeWritable(root_); }
    FaultGame(const FaultGame&) = delete;
    FaultGame& operator=(const FaultGame&) = delete;

    // A fresh copy of the sample game for the next run.
    void Reset() {
        std::error_code ec;
        MakeWritable(Game());
        fs::remove_all(Game(), ec);
        fs::copy(Pristine(), Game(), fs::copy_options::recursive);
    }

    // A copy of the shipped installation beside the game, its first run not made.
    fs::path FreshInstall(const std::string& name = "fresh-install") const {
        const fs::path install = root_ / name;
        sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", install);
        return install;
    }

    fs::path Pristine() const { return root_ / "pristine"; }
    fs::path Game() const { return root_ / "game"; }
    fs::path Install() const { return root_ / "install"; }
    fs::path DataFile(const std::string& name) const { return Game() / "data" / name; }
    Folders folders() const { return FoldersFor(Game().string(), Install().string()); }

    static void MakeWritable(const fs::path& p) {
        std::error_code ec;
        if (!fs::exists(p, ec)) return;
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::is_directory(p, ec))
            for (const auto& e : fs::recursive_directory_iterator(p, ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

private:
    kerb::testing::SampleCopy copy_;
    const fs::path root_;
};

// Names the game loads from the sample (every .dff and .txd it finds).
struct GameNames {
    std::vector<std::string> dffs, txds;
};
inline GameNames SampleNames() {
    GameNames n;
    auto stem = [](const std::string& s) { return ToLower(s.substr(0, s.find('.'))); };
    auto ext = [](const std::string& s) {
        auto dot = s.find('.');
        return dot == std::string::npos ? std::string() : s.substr(dot + 1);
    };
    std::set<std::string> seen;
    for (const auto& layout : {sample::SampleGta3Layout(), sample::SampleTxdLayout()})
        for (const auto& r : layout) {
            const std::string e = ext(r.name), key = ToLower(r.name);
            if (!seen.insert(key).second) continue;
            if (e == "dff" || e == "DFF") n.dffs.push_back(stem(r.name));
            if (e == "txd" || e == "TXD") n.txds.push_back(stem(r.name));
        }
    return n;
}

// What the game loads for every name now, as bytes.
struct Loaded {
    std::map<std::string, std::string> dff, txd;  // name -> hash, "" when nothing loads
};
inline Loaded WhatTheGameLoads(const fs::path& game) {
    gameview::GameView view(game);
    Loaded l;
    const GameNames names = SampleNames();
    for (const auto& n : names.dffs) l.dff[n] = view.DffBytes(n) ? Hash(*view.DffBytes(n)) : "";
    for (const auto& n : names.txds) l.txd[n] = view.TxdBytes(n) ? Hash(*view.TxdBytes(n)) : "";
    return l;
}

// Every name loads something, and each loads either what it loaded before or,
// for the switched name, the replacement's file.
inline void ExpectEveryNameLoadsOldOrNew(const Loaded& before, const Loaded& now, const std::string& target,
                                         const std::string& newDff, const std::string& newTxd,
                                         const std::string& when) {
    for (const auto& [kind, was, is, fresh] :
         {std::tuple{"model", &before.dff, &now.dff, &newDff}, std::tuple{"texture dictionary", &before.txd, &now.txd, &newTxd}}) {
        for (const auto& [name, hash] : *was) {
            const std::string got = is->at(name);
            EXPECT_FALSE(got.empty()) << when << ": the game loads no " << kind << " for " << name;
            if (EqualsNoCase(name, target))
                EXPECT_TRUE(got == hash || got == *fresh) << when << ": " << kind << " " << name << " is neither the old nor the new one";
            else
                EXPECT_EQ(got, hash) << when << ": " << kind << " " << name << " changed";
        }
    }
}

// Runs `body` in a forked child. Returns the child's exit status, or -signal.
// Whatever the child writes to `message` (through the pipe) comes back in it.
inline int InChild(const std::function<int(int messageFd)>& body, std::string* message = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return -1000;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 99;
        try {
            code = body(fds[1]);
        } catch (const std::exception& e) {
            (void)!::write(fds[1], e.what(), std::char_traits<char>::length(e.what()));
            code = 98;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (message) *message = text;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
}

inline void Send(int fd, const std::string& text) { (void)!::write(fd, text.data(), text.size()); }

// A hook that ends the process at the n-th step (counting from 1) that changes a file.
inline void KillAtStep(int n) {
    auto count = std::make_shared<int>(0);
    faults::SetHook([count, n](std::string_view, const fs::path&) {
        if (++*count == n) ::_exit(kKilled);
    });
}

// The steps (point and file name) an operation takes, recorded in a child on
// the game (which the caller resets afterwards). The operation calls `arm`
// where counting begins.
inline std::vector<std::string> RecordSteps(const std::function<void(const std::function<void()>& arm)>& operation) {
    std::string steps;
    InChild([&](int fd) {
        operation([fd] {
            faults::SetHook([fd](std::string_view point, const fs::path& file) {
                Send(fd, std::string(point) + " " + file.filename().string() + "\n");
            });
        });
        return 0;
    }, &steps);
    std::vector<std::string> out;
    for (std::size_t s = 0, e; (e = steps.find('\n', s)) != std::string::npos; s = e + 1) out.push_back(steps.substr(s, e - s));
    // The list of kill points, for whoever reads the log.
    std::string list;
    for (const auto& s : out) list += (list.empty() ? "" : ", ") + s;
    std::printf("[ steps    ] %zu: %s\n", out.size(), list.c_str());
    return out;
}

}  // namespace kerb::faulttest
