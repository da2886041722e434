// A writer killed at any moment of a switch, a restore, an install or Restore
// all: the next command finishes or takes back what was cut short, so every
// name then has one live record per archive and both archives agree. Kills
// come from the fault seam (at a step) and as a real SIGKILL of the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/dirrecord.h"
#include "archive/intent.h"
#include "cli/cli.h"
#include "core/faults.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textfile.h"
#include "fixture.h"
#include "models/ownmodel.h"
#include "rwwriter.h"
#include "support/samplecopy.h"

namespace kerb::faulttest {
namespace {

// What the archives hold: names with more than one live record in one
// archive, and texture dictionaries whose bytes differ between the two.
struct Damage {
    int doubled = 0;
    int halves = 0;
};

struct Live {
    std::map<std::string, int> count;          // game name -> live records
    std::map<std::string, std::string> first;  // game name -> bytes of the first
};

Live LiveRecords(const fs::path& dir, const fs::path& img) {
    Live live;
    const std::string records = ReadFileBytes(dir), data = ReadFileBytes(img);
    const dir::View view(records);
    for (std::size_t i = 0; i < view.Count(); ++i) {
        const dir::Record r = view[i];
        const dir::LoadedName f = dir::LoadedNameOf(r.Name());
        if (!r.Live() || f.kind == dir::Kind::Ignored) continue;
        const std::string name = ToLower(std::string(f.stem)) + (f.kind == dir::Kind::Model ? ".dff" : ".txd");
        if (live.count[name]++ == 0) {
            const std::size_t at = std::size_t(r.offset) * kSectorSize, n = std::size_t(r.size) * kSectorSize;
            live.first[name] = at < data.size() ? data.substr(at, n) : std::string();
        }
    }
    return live;
}

Damage Inspect(const fs::path& game) {
    Damage d;
    const Live gta3 = LiveRecords(game / "models" / "gta3.dir", game / "models" / "gta3.img");
    const Live txd = LiveRecords(game / "models" / "txd.dir", game / "models" / "txd.img");
    for (const Live* l : {&gta3, &txd})
        for (const auto& [name, n] : l->count) d.doubled += n > 1;
    for (const auto& [name, bytes] : txd.first)
        if (gta3.first.count(name) && gta3.first.at(name) != bytes) ++d.halves;
    return d;
}

std::string OwnDff() {
    rw::Material m;
    m.texture = "body";
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(m));
    return rwtest::WriteModel({clump});
}
std::string OwnTxd() {
    return rwtest::WriteTextureDictionary(
        {rwtest::EncodeTexture("body", rw::kFormat8888, 4, 4, std::vector<std::uint8_t>(64, 77))});
}

struct Operation {
    const char* name;
    std::vector<std::vector<std::string>> before;  // commands that bring the game to where it starts
    std::vector<std::string> words;                // the command killed
};

const Operation kOperations[] = {
    {"switch", {}, {"switch", "cop", "army"}},
    {"restore", {{"switch", "cop", "army"}}, {"restore", "cop"}},
    {"install", {}, {"install", "--name", "Mine", "--force", "cop", "army", "@dff", "@txd"}},
    {"RestoreAll",
     {{"switch", "cop", "army"}, {"switch", "medic", "fbi"}, {"switch", "--head", "playerh", "mickyh"}},
     {"restore", "--all"}},
};

// The sample game with its catalogue extracted once, the built program, and
// a pair of own files to install.
class CliGames {
public:
    static void SetUpTestSuite() {
        sample_ = std::make_unique<kerb::testing::SampleCopy>("kerb-cut", sample::Options{}, KERB_BIN_DIR "/data");
        const fs::path root = sample_->root();
        WriteFile(root / "download" / "mine.dff", OwnDff());
        WriteFile(root / "download" / "mine.txd", OwnTxd());
        WriteFile(root / "download" / "other.dff", OwnDff());
        WriteFile(root / "download" / "other.txd", OwnTxd() + std::string(16, '\0'));
        CopyTree(root / "game", root / "scratch");
        ASSERT_EQ(RunHere({"--game", PathText(root / "scratch"), "--install", PathText(root / "install"), "extract"}).rc, 0);
        fs::remove_all(root / "scratch");
    }
    static void TearDownTestSuite() { sample_.reset(); }

protected:
    struct Ran {
        int rc = 0;
        std::string out, err;
    };
    static Ran RunHere(const std::vector<std::string>& words) {
        MemorySettingsStore store;
        std::ostringstream out, err;
        Ran r;
        r.rc = cli::Run(words, store, KERB_BIN_DIR, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    static void CopyTree(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::remove_all(to, ec);
        fs::copy(from, to, fs::copy_options::recursive);
    }

    fs::path Root() const { return sample_->root(); }
    fs::path Pristine() const { return Root() / "pristine"; }
    fs::path Game() const { return Root() / "game-run"; }
    fs::path Library() const { return Root() / "library"; }
    std::vector<std::string> Words(const std::vector<std::string>& command, const fs::path& game) const {
        std::vector<std::string> w{"--game", PathText(game), "--install", PathText(Root() / "install"), "--library",
                                   PathText(Library())};
        for (const std::string& c : command)
            w.push_back(c == "@dff" ? PathText(Root() / "download" / "mine.dff")
                        : c == "@txd" ? PathText(Root() / "download" / "mine.txd")
                                      : c);
        return w;
    }
    void Fresh() {
        CopyTree(Pristine(), Game());
        std::error_code ec;
        fs::remove_all(Library(), ec);
    }
    void Prepare(const Operation& op) {
        CopyTree(Root() / "game", Pristine());
        for (const auto& c : op.before) ASSERT_EQ(RunHere(Words(c, Pristine())).rc, 0);
        const Damage d = Inspect(Pristine());
        ASSERT_EQ(d.doubled + d.halves, 0) << "the game the kills start from is not whole";
    }

    // A real kerbwright-cli; what it prints goes to `err` (or nowhere).
    static pid_t Start(const std::vector<std::string>& words, const fs::path& err = {}) {
        std::vector<std::string> all{KERB_CLI};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string errFile = err.empty() ? "/dev/null" : err.string();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(null, 1);
            ::dup2(e, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ended by SIGKILL `delay` after it started, or after it began to change
    // the archives (its note appeared in `game`), when it is not done by then.
    // Returns how long it had been changing them when it was ended (or ended).
    // Without a delay it is not ended at all.
    static std::chrono::microseconds KillProgramAfter(const std::vector<std::string>& words,
                                                      std::optional<std::chrono::microseconds> delay,
                                                      const fs::path& fromNoteIn = {}) {
        const pid_t pid = Start(words);
        if (!fromNoteIn.empty()) {
            int status = 0;
            while (!HasUnfinishedWrite(fromNoteIn)) {
                if (::waitpid(pid, &status, WNOHANG) == pid) return {};  // done before it wrote
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        const auto noted = std::chrono::steady_clock::now();
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(pid, SIGKILL);  // an ended child is not reaped yet, so its id is still its own
        }
        Wait(pid);
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - noted);
    }

    static inline std::unique_ptr<kerb::testing::SampleCopy> sample_;
};

class CutShort : public CliGames, public ::testing::TestWithParam<Operation> {
protected:
    static void SetUpTestSuite() { CliGames::SetUpTestSuite(); }
    static void TearDownTestSuite() { CliGames::TearDownTestSuite(); }
};

TEST_P(CutShort, KilledAtRandomMomentsTheNextCommandLeavesWholeSwitchesOnly) {
    const Operation& op = GetParam();
    Prepare(op);
    const char* env = std::getenv("KERB_KILL_TRIALS");
    const int trials = env ? std::max(1, std::atoi(env)) : 200;

    // The steps the operation passes, and how long the whole program takes.
    Fresh();
    const std::vector<std::string> words = Words(op.words, Game());
    const auto steps = RecordSteps([&](const std::function<void()>& arm) {
        arm();
        RunHere(words);
    });
    ASSERT_FALSE(steps.empty());
    Fresh();
    const auto start = std::chrono::steady_clock::now();
    Wait(Start(words));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // And how long it changes the archives (from its note on), the longest of a few runs.
    std::chrono::microseconds writing{1};
    for (int i = 0; i < 3; ++i) {
        Fresh();
        writing = std::max(writing, KillProgramAfter(words, std::nullopt, Game()));
    }

    std::mt19937 random(20270104);
    struct Tally {
        int trials = 0, cutShort = 0, finished = 0, undone = 0, setAside = 0, settlingKilled = 0;
        Damage left, after;
    };
    std::map<std::string, Tally> tally;
    for (const char* kind : {"seam", "SIGKILL", "SIGKILL while writing"}) {
        Tally& t = tally[kind];
        for (int i = 0; i < trials; ++i) {
            Fresh();
            std::string when;
            if (std::string(kind) == "seam") {
                const int n = std::uniform_int_distribution<int>(1, int(steps.size()))(random);
                when = "killed at step " + std::to_string(n) + " (" + steps[std::size_t(n) - 1] + ")";
                ASSERT_EQ(InChild([&](int) {
                    KillAtStep(n);
                    RunHere(words);
                    return 0;
                }), kKilled) << when;
            } else if (std::string(kind) == "SIGKILL") {
                // The program spends its first half starting and reading; the
                // kills fall from there to its end.
                const auto delay = std::chrono::microseconds(
                    std::uniform_int_distribution<long>(long(whole.count()) / 2, long(whole.count()))(random));
                when = "SIGKILL after " + std::to_string(delay.count()) + " us";
                KillProgramAfter(words, delay);
            } else {
                // A busy machine stretches the run past a delay measured once;
                // these kills fall while the archives are being changed.
                const auto delay =
                    std::chrono::microseconds(std::uniform_int_distribution<long>(0, long(writing.count()))(random));
                when = "SIGKILL " + std::to_string(delay.count()) + " us after the note";
                KillProgramAfter(words, delay, Game());
            }
            ++t.trials;
            const Damage left = Inspect(Game());
            t.left.doubled += left.doubled;
            t.left.halves += left.halves;
            const bool cut = HasUnfinishedWrite(Game());
            t.cutShort += cut;
            // Every fourth time the settling itself is killed too, at one of its
            // first steps: what it leaves is settled by the status after it.
            if (cut && i % 4 == 3) {
                const int n = std::uniform_int_distribution<int>(1, 3)(random);
                const int rc = InChild([&](int) {
                    KillAtStep(n);
                    RunHere(Words({"status"}, Game()));
                    return 0;
                });
                t.settlingKilled += rc == kKilled;
            }

            const bool stillCut = HasUnfinishedWrite(Game());
            const Ran status = RunHere(Words({"status"}, Game()));
            EXPECT_EQ(status.rc, 0) << when << ": " << status.err;
            if (stillCut) {
                EXPECT_NE(status.err.find("was cut short"), std::string::npos) << when << ": the user is not told";
            }
            t.finished += status.err.find("has finished it") != std::string::npos;
            t.undone += status.err.find("has taken it back") != std::string::npos;
            t.setAside += status.err.find("Nothing was done with it") != std::string::npos;
            EXPECT_EQ(status.err.find("Nothing was done with it"), std::string::npos) << when << ": " << status.err;
            EXPECT_FALSE(HasUnfinishedWrite(Game())) << when;
            const Damage after = Inspect(Game());
            EXPECT_EQ(after.doubled, 0) << when << ": a name holds two live records";
            EXPECT_EQ(after.halves, 0) << when << ": the archives disagree on a texture dictionary";
            t.after.doubled += after.doubled;
            t.after.halves += after.halves;
            if (::testing::Test::HasFailure()) return;
        }
    }
    for (const auto& [kind, t] : tally)
        std::printf("[ figures  ] %s, %s: %d kills; cut short %d (finished %d, taken back %d; the settling "
                    "killed too %d); left by the kill: %d half switches, %d doubled records; after status: %d, %d\n",
                    op.name, kind.c_str(), t.trials, t.cutShort, t.finished, t.undone, t.settlingKilled, t.left.halves,
                    t.left.doubled, t.after.halves, t.after.doubled);
}

// Two installs into one library at once, each into a game of its own (so the
// games' locks keep nothing apart): both succeed, and the library holds one
// entry for the same two files, two for different ones.
class SharedLibrary : public CliGames, public ::testing::Test {
protected:
    static void SetUpTestSuite() { CliGames::SetUpTestSuite(); }
    static void TearDownTestSuite() { CliGames::TearDownTestSuite(); }
};

TEST_F(SharedLibrary, TwoInstallsAtOnceBothSucceed) {
    for (const bool sameFiles : {true, false}) {
        for (int run = 0; run < 50; ++run) {
            const std::string when = std::string(sameFiles ? "the same files" : "other files") + ", run " + std::to_string(run);
            std::error_code ec;
            fs::remove_all(Library(), ec);
            std::vector<pid_t> pids;
            for (int i = 0; i < 2; ++i) {
                const fs::path game = Root() / ("game-" + std::to_string(i));
                CopyTree(Root() / "game", game);
                const std::string stem = sameFiles || i == 0 ? "mine" : "other";
                pids.push_back(Start(Words({"install", "--name", "Mine", "--force", "cop",
                                            PathText(Root() / "download" / (stem + ".dff")),
                                            PathText(Root() / "download" / (stem + ".txd"))},
                                           game),
                                     Root() / ("err-" + std::to_string(i))));
            }
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(Wait(pids[std::size_t(i)]), 0)
                    << when << ", install " << i << ": " << ReadFileBytes(Root() / ("err-" + std::to_string(i)));
            ModelCollection own;
            Problems problems;
            LoadOwnModels(Library(), own, problems);
            EXPECT_TRUE(problems.empty()) << when;
            EXPECT_EQ(own.Count(), sameFiles ? 1u : 2u) << when;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachOperation, CutShort, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kerb::faulttest
