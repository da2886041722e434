// The owner of background work: every item done once, the lowest failure
// told, the work done where no thread can be had, and the single worker's
// order, stop and join.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/workers.h"

namespace kerb::workers {
namespace {

struct Shape {
    const char* what;
    bool threads;  // false: none can be had
};
const Shape kShapes[] = {{"with threads", true}, {"without threads", false}};

TEST(Workers, ParallelForDoesEveryItemOnceAndRethrowsTheLowestFailure) {
    for (const Shape& shape : kShapes) {
        std::optional<NoThreadsForTest> none;
        if (!shape.threads) none.emplace();
        std::vector<std::atomic<int>> done(1000);
        ParallelFor(done.size(), 16, [&](std::size_t i) { ++done[i]; });
        for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << shape.what << " item " << i;

        // Items 700, 300 and 900 fail, in whatever order the threads reach
        // them: 300's failure is the one told, and every other item still runs.
        std::atomic<int> ran{0};
        try {
            ParallelFor(1000, 16, [&](std::size_t i) {
                ++ran;
                if (i == 700 || i == 300 || i == 900) throw std::runtime_error("item " + std::to_string(i));
            });
            ADD_FAILURE() << shape.what << ": no failure told";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 300") << shape.what;
        }
        EXPECT_EQ(ran.load(), 1000) << shape.what;
    }
}

TEST(Workers, ATeamWithoutThreadsDoesEveryStageOnTheOwnersThread) {
    NoThreadsForTest none;
    Team team(4);
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> order;  // the owner alone writes it
    bool opened = false;
    team.Add(3, [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        EXPECT_TRUE(opened);
        order.push_back(static_cast<int>(i));
    }, [&] { opened = true; });
    team.Add(2, [&](std::size_t i) { order.push_back(10 + static_cast<int>(i)); });
    EXPECT_EQ(team.Helpers(), 0u);
    team.Finish();
    // The newest stage first, as the owner always takes it.
    EXPECT_EQ(order, (std::vector<int>{10, 11, 0, 1, 2}));
}

TEST(Workers, ATeamRunsBeforeOnceAndSkipsTheStageWhenItFails) {
    for (const Shape& shape : kShapes) {
        std::optional<NoThreadsForTest> none;
        if (!shape.threads) none.emplace();
        std::atomic<int> before{0}, items{0}, later{0};
        Team team(4);
        team.Add(200, [&](std::size_t) { ++items; }, [&] {
            ++before;
            throw std::runtime_error("no digests");
        });
        team.Add(100, [&](std::size_t i) {
            ++later;
            if (i == 5) throw std::runtime_error("record 5");
        });
        try {
            team.Finish();
            ADD_FAILURE() << shape.what;
        } catch (const std::runtime_error& e) {
            // The first stage's failure, its `before` lowest of all.
            EXPECT_STREQ(e.what(), "no digests") << shape.what;
        }
        EXPECT_EQ(before.load(), 1) << shape.what;
        EXPECT_EQ(items.load(), 0) << shape.what;
        EXPECT_EQ(later.load(), 100) << shape.what;
    }
}

// Items that wait until the test opens the way.
struct Gate {
    std::atomic<bool> open{false};
    void Pass() const {
        while (!open.load()) std::this_thread::yield();
    }
    // Opens it from another thread a little later, while this one waits in a join.
    std::thread OpenSoon() {
        return std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            open = true;
        });
    }
};

TEST(Workers, ATeamGoneBeforeFinishSkipsWhatIsNotBegunAndJoins) {
    std::atomic<int> started{0};
    Gate gate;
    auto team = std::make_unique<Team>(4);
    team->Add(1000, [&](std::size_t) {
        ++started;
        gate.Pass();
    });
    const std::size_t helpers = team->Helpers();
    while (static_cast<std::size_t>(started.load()) < helpers) std::this_thread::yield();
    std::thread opener = gate.OpenSoon();
    team.reset();  // the owner's failure, say: stops, and joins the helpers once they pass
    opener.join();
    EXPECT_EQ(static_cast<std::size_t>(started.load()), helpers);
}

TEST(Workers, TheWorkerRunsTasksInOrderOnOneThreadAndWaitTellsAFailure) {
    Worker worker;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        worker.Post([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    worker.Wait();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    worker.Post([] { throw std::runtime_error("drawn badly"); });
    worker.Post([&] { order.push_back(50); });
    EXPECT_THROW(worker.Wait(), std::runtime_error);
    EXPECT_EQ(order.size(), 51u);  // a failed task does not stop the queue
    EXPECT_NO_THROW(worker.Wait());
}

TEST(Workers, StopDropsWhatIsNotBegunWaitsForTheTaskUnderWayAndJoins) {
    Worker worker;
    Gate gate;
    std::atomic<bool> first{false}, firstDone{false};
    std::atomic<int> rest{0};
    worker.Post([&] {
        first = true;
        gate.Pass();
        firstDone = true;
    });
    for (int i = 0; i < 10; ++i) worker.Post([&] { ++rest; });
    while (!first.load()) std::this_thread::yield();
    std::thread opener = gate.OpenSoon();
    worker.Stop();  // returns once the first task is done
    EXPECT_TRUE(firstDone.load());
    opener.join();
    EXPECT_EQ(rest.load(), 0);
    // A task after the stop starts a new thread.
    worker.Post([&] { ++rest; });
    worker.Wait();
    EXPECT_EQ(rest.load(), 1);
}

TEST(Workers, WithoutAThreadTheWorkerRunsTheTaskWhereItIsPosted) {
    NoThreadsForTest none;
    Worker worker;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id ran;
    EXPECT_FALSE(worker.TryPost([] {}));
    worker.Post([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, owner);
    worker.Wait();
    worker.Stop();
}

TEST(Workers, TheThreadCountFollowsTheGrainAndStaysWithinFour) {
    EXPECT_EQ(ThreadsFor(0, 16), 1u);
    EXPECT_EQ(ThreadsFor(15, 16), 1u);
    EXPECT_EQ(ThreadsFor(1000, 0), std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_LE(ThreadsFor(1u << 20, 1), 4u);
}

}  // namespace
}  // namespace kerb::workers
