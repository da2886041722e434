// What a kill or a full disk leaves of an install of own files: the game loads
// for every name what it loaded before or the own files, whole; the library of
// own models holds whole entries only; and the next install completes.
#include <gtest/gtest.h>

#include "core/paths.h"
#include "fixture.h"
#include "models/ownmodel.h"
#include "rwwriter.h"

namespace kerb::faulttest {
namespace {

// The clump holds one quad whose material asks for the texture "body", the name OwnTxd gives its
// only texture, so the pair belongs together. The tests call both builders again to get the
// expected bytes, which therefore must not vary between calls.
std::string OwnDff() {
    rw::Material m;
    m.texture = "body";
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(m));
    return rwtest::WriteModel({clump});
}
std::string OwnTxd() {
    // A 4 by 4 texture at four bytes a pixel needs 4 * 4 * 4 = 64 bytes, which is the length of
    // the fill.
    return rwtest::WriteTextureDictionary(
        {rwtest::EncodeTexture("body", rw::kFormat8888, 4, 4, std::vector<std::uint8_t>(64, 77))});
}

class OwnInstallFaults : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = game_.Install().parent_path() / "download";
        WriteFile(files_ / "mine.dff", OwnDff());
        WriteFile(files_ / "mine.txd", OwnTxd());
        // Both baselines must be taken before anything is installed: the hashes show whether files
        // changed, the loaded set shows what each name resolves to.
        before_ = Hashes(game_.Game());
        loaded_ = WhatTheGameLoads(game_.Game());
        // Archive entries are counted in whole 2048-byte sectors, so the hash to look for is that
        // of the padded file, not of the file as downloaded.
        newDff_ = Hash(gameview::SectorPadded(OwnDff()));
        newTxd_ = Hash(gameview::SectorPadded(OwnTxd()));
    }
    fs::path Library() const { return game_.Install().parent_path() / "user" / kOwnModelsFolderName; }
    // Both halves are needed: an entry left in the library would carry over into the next round
    // and blur what that round's fault did.
    void Reset() {
        game_.Reset();
        std::error_code ec;
        fs::remove_all(Library(), ec);
    }
    // One pair of files goes onto two targets, so a fault can also fall between the first target
    // and the second.
    OwnInstallResult DoInstall() {
        const Folders f = game_.folders();
        const OwnFileCheck check = CheckOwnFiles(files_ / "mine.dff", files_ / "mine.txd", f.game);
        RecordingPrompter prompter;
        return InstallOwnModel(*f.game, Library(), "Mine", check, {CatalogueEntry(f, "cop"), CatalogueEntry(f, "army")},
                               false, prompter);
    }
    // A run without faults yields the step names in order. The state is put back afterwards, so
    // step n of a later run is steps[n - 1] here.
    std::vector<std::string> Steps() {
        auto steps = RecordSteps([&](const std::function<void()>& arm) {
            arm();
            DoInstall();
        });
        Reset();
        return steps;
    }
    // The library: entries whole or absent; the game: every name as before or the own files.
    void ExpectIntact(const std::string& when) {
        // Model and textures are judged separately for each target, so a stop halfway may leave
        // cop new and army old. Names other than these two must not change at all.
        const Loaded now = WhatTheGameLoads(game_.Game());
        for (const auto& [kind, was, is, fresh] :
             {std::tuple{"model", &loaded_.dff, &now.dff, &newDff_}, std::tuple{"textures", &loaded_.txd, &now.txd, &newTxd_}})
            for (const auto& [name, hash] : *was) {
                // A name that has vanished makes at() throw, so a lost entry fails the test too.
                const std::string got = is->at(name);
                if (name == "cop" || name == "army")
                    EXPECT_TRUE(got == hash || got == *fresh) << when << ": " << kind << " " << name;
                else
                    EXPECT_EQ(got, hash) << when << ": " << kind << " " << name << " changed";
            }
        EXPECT_TRUE(gameview::GameView(game_.Game()).Crashers().empty()) << when;
        // Directory records are 32 bytes long; an append cut off partway leaves a remainder, for
        // example 70 % 32 = 6.
        for (const char* dir : {"models/gta3.dir", "models/txd.dir"})
            EXPECT_EQ(fs::file_size(game_.Game() / dir) % 32, 0u) << when << ": " << dir << " holds a torn record";
        ModelCollection own;
        Problems problems;
        LoadOwnModels(Library(), own, problems);
        EXPECT_TRUE(problems.empty()) << when << ": " << FormatProblems(problems);
        // No entry and one entry both pass, as the fault may come before or after the library got
        // its copy. An entry that is there must match the source files byte for byte.
        EXPECT_LE(own.Count(), 1u) << when;
        for (const auto& item : own) {
            EXPECT_EQ(ReadFileBytes(item.value.sPath / (item.value.sId + ".dff")), OwnDff()) << when;
            EXPECT_EQ(ReadFileBytes(item.value.sPath / (item.value.sId + ".txd")), OwnTxd()) << when;
        }
        // This holds the install to its order: the library entry has to be in place before the
        // game's archive points at the new model.
        if (now.dff.at("cop") == newDff_) {
            EXPECT_EQ(own.Count(), 1u) << when << ": the game loads a model the library lacks";
        }
    }
    // Runs on whatever the fault left behind, with no Reset in between. The final count of one
    // shows that repeating the install does not add a second entry.
    void ExpectInstalledAfterRetry(const std::string& when) {
        const OwnInstallResult r = DoInstall();
        EXPECT_TRUE(r.Complete()) << when << ", then installed again: " << r.targets.Describe("Installed", "Not installed");
        const Loaded now = WhatTheGameLoads(game_.Game());
        for (const char* id : {"cop", "army"}) {
            EXPECT_EQ(now.dff.at(id), newDff_) << when << ", then installed again: " << id;
            EXPECT_EQ(now.txd.at(id), newTxd_) << when << ", then installed again: " << id;
        }
        ModelCollection own;
        Problems problems;
        LoadOwnModels(Library(), own, problems);
        EXPECT_EQ(own.Count(), 1u) << when << ", then installed again";
    }

    FaultGame game_;
    fs::path files_;
    std::map<std::string, std::string> before_;
    Loaded loaded_;
    std::string newDff_, newTxd_;
};

TEST_F(OwnInstallFaults, KilledAtEveryStepLeavesAPlayableGameAndAWholeLibrary) {
    const auto steps = Steps();
    // Names are matched by prefix. Should a phase drop out of the recorded steps, the loop below
    // would no longer test it and still pass, so its presence is checked first.
    for (const char* expected : {"own.mkdir", "own.write", "own.rename", "img.append", "dir.append", "dir.rename"})
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const std::string& s) { return s.starts_with(expected); }))
            << expected << " is not among the install's steps";
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "killed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        Reset();
        // The kill ends the whole process, so the install runs in a child and the parent inspects
        // the files. A child that gets through the install returns 0 and fails the check.
        ASSERT_EQ(InChild([&](int) {
            KillAtStep(n);
            DoInstall();
            return 0;
        }), kKilled) << when;
        ExpectIntact(when);
        ExpectInstalledAfterRetry(when);
    }
}

TEST_F(OwnInstallFaults, FailedStepIsReportedAndLeavesAPlayableGame) {
    const auto steps = Steps();
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        const std::string when = "failed at step " + std::to_string(n) + " (" + steps[n - 1] + ")";
        Reset();
        // The counter is shared, so every copy of the hook advances the same count.
        auto count = std::make_shared<int>(0);
        faults::SetHook([count, n](std::string_view, const fs::path& file) {
            // Only call n throws. With n = 3, calls 1 and 2 pass, 3 fails, and 4 onwards pass
            // again, so the install can still clean up or go on to the next target.
            if (++*count == n) throw Error("Could not write " + PathText(file) + ": the disk refused the write.");
        });
        bool reported = false;
        try {
            reported = !DoInstall().Complete();
        } catch (const Error&) {
            reported = true;  // the library could not be written: the game is untouched
            EXPECT_EQ(Hashes(game_.Game()), before_) << when;
        }
        // The retry runs in this same process, so the hook goes first.
        faults::SetHook(nullptr);
        EXPECT_TRUE(reported) << when;
        ExpectIntact(when);
        ExpectInstalledAfterRetry(when);
    }
}

TEST_F(OwnInstallFaults, FullDiskIsReportedAndTheNextInstallWorks) {
    // Room for the library's small files and the txd archive, not for gta3.img to grow.
    const auto imgBefore = fs::file_size(game_.Game() / "models" / "gta3.img");
    // The limit applies to the size of each file, not to the disk as a whole. An extra 100 bytes
    // is less than one 2048-byte sector, so no entry can be appended to gta3.img.
    for (const auto& [name, limit] : std::vector<std::pair<std::string, rlim_t>>{
             {"gta3.img full", static_cast<rlim_t>(imgBefore + 100)}, {"no room for the library", 200}}) {
        Reset();
        std::string told;
        const int status = InChild([&, limit = limit](int fd) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Set in the child only, so the retry in the parent runs without it. With SIGXFSZ
            // ignored, a write past the limit fails with an error instead of ending the process.
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
            try {
                const OwnInstallResult r = DoInstall();
                Send(fd, r.targets.Describe("Installed", "Not installed"));
                // The exit status tells the outcomes apart: 0 complete, 1 reported as incomplete,
                // 2 ended by an Error.
                return r.Complete() ? 0 : 1;
            } catch (const Error& e) {
                Send(fd, e.what());
                return 2;
            }
        }, &told);
        std::printf("[ told     ] %s: %s\n", name.c_str(), told.c_str());
        if (name == "gta3.img full") {
            EXPECT_EQ(status, 1) << told;
            EXPECT_NE(told.find(PathText(ResolveCase(game_.Game() / "models" / "gta3.img"))), std::string::npos) << told;
            // Up to 100 bytes could land before the limit stops the write; the equal size shows
            // that no such tail stays behind.
            EXPECT_EQ(fs::file_size(game_.Game() / "models" / "gta3.img"), imgBefore);
        } else {
            EXPECT_EQ(status, 2) << told;
            EXPECT_EQ(Hashes(game_.Game()), before_);
        }
        ExpectIntact(name);
        ExpectInstalledAfterRetry(name);
    }
}

}  // namespace
}  // namespace kerb::faulttest
