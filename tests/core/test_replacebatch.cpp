// Safe replaces whose flushes are shared: every target old or new, never torn,
// whichever step fails or a kill falls on; the data flushed before any rename.
#include "core/replacebatch.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/error.h"
#include "core/faults.h"
#include "support/tempdir.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WorkFileIn;
using kerb::testing::WriteFile;

namespace {

// Three targets in two folders: two replaced, one new (as a first-run backup is).
struct Targets {
    explicit Targets(const TempDir& dir)
        : files{dir / "data/ped.dat", dir / "data/pedstats.dat.old", dir / "record/copy-0"} {
        WriteFile(files[0], "old ped\n");
        WriteFile(files[2], "old copy\n");
        fs::create_directories(files[1].parent_path());
    }
    void AddTo(ReplaceBatch& batch) const {
        for (std::size_t i = 0; i < 3; ++i) batch.Add(files[i], New(i));
    }
    static std::string New(std::size_t i) { return "new " + std::to_string(i) + std::string(5000, 'x') + "\r\n"; }
    std::string Old(std::size_t i) const { return i == 0 ? "old ped\n" : i == 2 ? "old copy\n" : ""; }
    // What is there: the new bytes, the old, or nothing where there was nothing.
    enum State { Old_, New_, Torn };
    State Now(std::size_t i) const {
        if (!fs::exists(files[i])) return i == 1 ? Old_ : Torn;
        const std::string bytes = ReadFileBytes(files[i]);
        return bytes == New(i) ? New_ : bytes == Old(i) ? Old_ : Torn;
    }
    bool WorkFilesLeft() const {
        for (const fs::path& f : files)
            if (WorkFileIn(f.parent_path(), f.filename().string())) return true;
        return false;
    }
    fs::path files[3];
};

}  // namespace

TEST(ReplaceBatch, ACommitFlushesEveryWorkFileBeforeTheFirstRenameAndTheFoldersAfterTheLast) {
    TempDir dir;
    Targets t(dir);
    std::mutex m;
    std::vector<std::string> steps;
    {
        faults::ScopedHook hook([&](std::string_view point, const fs::path&) {
            const std::lock_guard lock(m);
            steps.emplace_back(point);
        });
        ReplaceBatch batch;
        t.AddTo(batch);
        EXPECT_EQ(batch.WorkFiles().size(), 3u);
        EXPECT_TRUE(batch.Commit().empty());
        EXPECT_TRUE(batch.WorkFiles().empty());
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.Now(i), Targets::New_) << t.files[i];
    EXPECT_FALSE(t.WorkFilesLeft());
    std::vector<std::string> after;  // the steps after the work files were written
    for (const std::string& s : steps)
        if (s != "replace.open" && s != "replace.write") after.push_back(s);
    const std::vector<std::string> expected = {"replace.sync",   "replace.sync",   "replace.sync", "replace.rename",
                                               "replace.rename", "replace.rename", "batch.folder", "batch.folder"};
    EXPECT_EQ(after, expected);
}

// A failure at a step of one file: that file is named and left as it was,
// the others are made; no work file stays.
TEST(ReplaceBatch, AFailedStepLeavesItsFileAsItWasAndMakesTheOthers) {
    struct Case {
        const char* point;
        bool replaced;  // the file was replaced, only not flushed with its folder
    } cases[] = {{"replace.sync", false}, {"replace.rename", false}, {"batch.folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        TempDir dir;
        Targets t(dir);
        faults::ScopedHook hook([&](std::string_view point, const fs::path& file) {
            const bool ours = file.filename().string().find("ped.dat") != std::string::npos || file.filename() == "data";
            if (point == c.point && ours) throw Error("injected failure");
        });
        ReplaceBatch batch;
        t.AddTo(batch);
        const std::vector<ReplaceBatch::Failure> failed = batch.Commit();
        ASSERT_EQ(failed.size(), c.replaced ? 2u : 1u);  // a folder's failed flush names each file in it
        EXPECT_EQ(failed[0].target, t.files[0]);
        EXPECT_NE(failed[0].message.find(PathText(t.files[0])), std::string::npos) << failed[0].message;
        EXPECT_EQ(failed[0].replaced, c.replaced);
        EXPECT_EQ(t.Now(0), c.replaced ? Targets::New_ : Targets::Old_);
        EXPECT_EQ(t.Now(2), Targets::New_);
        EXPECT_FALSE(t.WorkFilesLeft());
    }
}

TEST(ReplaceBatch, ADroppedBatchLeavesEveryTargetAsItWasAndNoWorkFile) {
    TempDir dir;
    Targets t(dir);
    {
        ReplaceBatch batch;
        t.AddTo(batch);
        EXPECT_TRUE(t.WorkFilesLeft());
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.Now(i), Targets::Old_) << t.files[i];
    EXPECT_FALSE(t.WorkFilesLeft());

    // What a replace refuses, the batch refuses when it is added, changing nothing.
    ReplaceBatch batch;
    fs::create_directories(dir / "data/ped.dat.old");
    EXPECT_THROW(batch.Add(dir / "data/ped.dat.old", "x"), Error);
    EXPECT_TRUE(batch.Empty());
}

#ifndef _WIN32
// A kill at any step (the process ends there, as at a crash): each target
// old or new, never torn; the next replace of it clears the work files left.
TEST(ReplaceBatch, KilledAtAnyStepEachTargetIsOldOrNewNeverTorn) {
    struct Case {
        const char* point;
        int nth;  // of its calls, from 1
    } cases[] = {{"replace.write", 2}, {"replace.sync", 1}, {"replace.rename", 1},
                 {"replace.rename", 3}, {"batch.folder", 1}, {"batch.folder", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " #" + std::to_string(c.nth));
        TempDir dir;
        Targets t(dir);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<int> seen{0};
            faults::SetHook([&](std::string_view point, const fs::path&) {
                if (point == c.point && ++seen == c.nth) ::_exit(3);
            });
            ReplaceBatch batch;
            t.AddTo(batch);
            batch.Commit();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the kill was never reached";
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(t.Now(i), Targets::Torn) << t.files[i];
        for (std::size_t i = 0; i < 3; ++i) SafeReplaceFile(t.files[i], Targets::New(i));
        EXPECT_FALSE(t.WorkFilesLeft());
    }
}
#endif
