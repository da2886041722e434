#pragma once
// The one owner of background work: every thread of the program is started
// here, by one of two shapes.
//
// - A Team: a few threads, this one among them, taking the items of one or
//   more stages of work (ParallelFor is a team of one stage).
// - A Worker: one thread working through a queue of tasks in order.
//
// What keeps their users correct, in one place:
// 1. Every thread started is joined before the object that started it is
//    gone, on every way out (a failure of the owner's own work included): a
//    body never outlives the data it was given, which must outlive the Team
//    or Worker.
// 2. A body runs with no lock of ours held. Each item is taken by exactly one
//    thread; a body writes only its own item's results (or shares under a lock
//    of its own), and reads nothing another item writes. The owner reads the
//    results once Finish (or ParallelFor, or Worker::Wait) has returned: the
//    count of items done (acquire-release) and the lock of the wait order
//    every write of a body before that read.
// 3. A thread that cannot be had is no failure: the owner's thread does the
//    work of those missing (a Worker runs the task where it is posted, unless
//    the caller asked TryPost). Nothing ever waits for a thread that was not
//    started.
// 4. A failed item does not stop the others; once all have stopped, the
//    exception of the lowest failed item is rethrown (of the first stage that
//    had one), the others dropped. After a failure of the owner (the Team gone
//    before Finish) items not begun are skipped.
// 5. Waits are on a mutex and a condition variable, never on the atomics
//    themselves (those hung under the Windows build's C++ library); the lock is
//    taken between a change and its notification so no waiter misses it.
// 6. Only the owner starts threads, all at once at the start: a thread started
//    by a thread only just started itself often lands on that one's processor
//    and waits there for milliseconds.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kerb::workers {

// How many threads share `items`, the caller's among them: one for each
// `grain` items, at most four and at most the processors, at least one.
std::size_t ThreadsFor(std::size_t items, std::size_t grain);

// A few threads working through stages of items in order of the stages; the
// owner joins in at Finish, taking the newest stage first (the helpers are
// on the oldest).
class Team {
public:
    using Body = std::function<void(std::size_t item)>;
    using Before = std::function<void()>;

    // `threads` counts the owner's: threads - 1 helpers are started with the
    // first stage (as many as can be had).
    explicit Team(std::size_t threads);
    // Stops the helpers (items not begun are skipped) and joins them.
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // The next stage: `items` calls of `body`. `before`, when given, is run
    // once by the first thread to reach the stage while the others wait; when
    // it fails the stage's items are skipped and its failure is the stage's.
    void Add(std::size_t items, Body body, Before before = {});
    // Works with the helpers until every stage is done, then rethrows the
    // failure (see 4 above). The helpers end on their own; they are joined
    // when the team goes (a join costs as much as a tenth of a read of the
    // game's state).
    void Finish();
    // Helpers running (for tests).
    std::size_t Helpers() const { return helpers_.size(); }

private:
    struct Stage {
        std::size_t items = 0;
        Body body;
        Before before;
        enum { kWaiting, kRunning, kDone } beforeState = kWaiting;  // under mutex_
        bool beforeFailed = false;                                  // under mutex_
        std::atomic<std::size_t> next{0}, done{0};
        std::mutex failedLock;
        std::size_t failedAt = 0;  // 0: `before`, else item + 1
        std::exception_ptr failed;
    };
    void StartHelpers();
    void Help();
    void Run(Stage& stage);
    bool Ready(Stage& stage);
    void Fail(Stage& stage, std::size_t at);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Stage> stages_;  // under mutex_; elements never move
    bool closed_ = false;       // under mutex_: no stage comes after the last
    std::atomic<bool> stop_{false};
    std::size_t wanted_;  // helpers still to start
    std::vector<std::thread> helpers_;
};

// body(i) for every i below `items`, on ThreadsFor(items, grain) threads.
void ParallelFor(std::size_t items, std::size_t grain, const std::function<void(std::size_t)>& body);

// One thread and a queue of tasks, run in the order posted. The thread is
// started by the first task. Its owner's thread alone posts, waits and stops.
class Worker {
public:
    using Task = std::function<void()>;
    Worker() = default;
    // Stop.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues the task; false when no thread can be had (the task is dropped
    // and the caller does the work its own way).
    bool TryPost(Task task);
    // Queues the task, or runs it here and now when no thread can be had.
    void Post(Task task);
    // Waits until every task posted so far has run, then rethrows the first
    // exception a task let out since the last Wait.
    void Wait();
    // Drops the tasks not begun, waits for the one under way and joins the
    // thread. A task posted later starts a new one.
    void Stop();

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;  // under mutex_
    bool busy_ = false;       // under mutex_: a task is running
    bool stopping_ = false;   // under mutex_
    std::exception_ptr failed_;  // under mutex_
    std::thread thread_;      // started and joined by the owner's thread only
};

// For tests: while one lives, no thread can be had, as on a system out of them.
class NoThreadsForTest {
public:
    NoThreadsForTest();
    ~NoThreadsForTest();
    NoThreadsForTest(const NoThreadsForTest&) = delete;
    NoThreadsForTest& operator=(const NoThreadsForTest&) = delete;
};

}  // namespace kerb::workers
