/*
 * Runs work on background threads in two forms: a Team shares out the numbered items of its
 * stages, and a Worker runs queued tasks one after another. Both get their threads through Start,
 * whose false answer leaves the work to the calling thread. In a Team, Add appends stages that the
 * helpers walk from the first on, while Finish closes the list, works from the last stage back and
 * waits for the done counts. Add must therefore not follow Finish. A Worker's thread sleeps in
 * Loop until TryPost queues a task or Stop ends it.
 */
#include "core/workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kerb::workers {

namespace {
// A count, not a flag, so that several NoThreadsForTest objects may overlap.
std::atomic<int> noThreads{0};

template <class F>
bool Start(std::thread& thread, F&& f) {
    if (noThreads.load() > 0) return false;
    try {
        thread = std::thread(std::forward<F>(f));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
}  // namespace

NoThreadsForTest::NoThreadsForTest() { ++noThreads; }
NoThreadsForTest::~NoThreadsForTest() { --noThreads; }

std::size_t ThreadsFor(std::size_t items, std::size_t grain) {
    // hardware_concurrency may answer 0 when the number is unknown; the clamp makes that 1. With
    // 100 items, a grain of 30 and 8 processors, 100 / 30 gives 3 threads.
    const std::size_t most = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    return std::max<std::size_t>(std::min<std::size_t>(items / std::max<std::size_t>(grain, 1), most), 1);
}

// ---------------------------------------------------------------- team

Team::Team(std::size_t threads) : wanted_(threads > 0 ? threads - 1 : 0) {}

// The reserve keeps push_back from throwing while the local thread is running; destroying a
// joinable thread would terminate the program.
void Team::StartHelpers() {
    // Started with the first stage there, so none sleeps before its first item.
    helpers_.reserve(wanted_);
    for (std::size_t t = 0; t < wanted_; ++t) {
        std::thread thread;
        if (!Start(thread, [this] { Help(); })) break;  // those there are do the work
        helpers_.push_back(std::move(thread));
    }
    // Later calls of Add then start nothing, even when fewer helpers were had than wanted.
    wanted_ = 0;
}

Team::~Team() {
    stop_.store(true);
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void Team::Add(std::size_t items, Body body, Before before) {
    {
        const std::lock_guard lock(mutex_);
        // Built in place, since a Stage holds atomics and a mutex and cannot be moved.
        Stage& s = stages_.emplace_back();
        s.items = items;
        s.body = std::move(body);
        s.before = std::move(before);
    }
    changed_.notify_all();
    if (wanted_ > 0) StartHelpers();
}

void Team::Help() {
    for (std::size_t s = 0;; ++s) {
        Stage* stage = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stages_.size() > s || closed_; });
            // Reached only when the list is closed and used up; stages added before closing are
            // still served.
            if (stages_.size() <= s) return;
            stage = &stages_[s];
        }
        Run(*stage);
    }
}

bool Team::Ready(Stage& stage) {
    if (!stage.before) return true;
    std::unique_lock lock(mutex_);
    if (stage.beforeState == Stage::kWaiting) {
        stage.beforeState = Stage::kRunning;
        // `before` runs unlocked, so helpers can go on with other stages meanwhile.
        lock.unlock();
        bool failed = false;
        try {
            stage.before();
        } catch (...) {
            Fail(stage, 0);
            failed = true;
        }
        lock.lock();
        stage.beforeFailed = failed;
        stage.beforeState = Stage::kDone;
        lock.unlock();
        changed_.notify_all();
        return !failed;
    }
    changed_.wait(lock, [&] { return stage.beforeState == Stage::kDone; });
    return !stage.beforeFailed;
}

void Team::Run(Stage& stage) {
    // Skipped items count as done, so the owner's wait ends.
    const bool work = !stop_.load() && Ready(stage);
    // Each fetch_add hands out a different index. `next` may run past `items`, which merely ends
    // the loop.
    for (std::size_t i; (i = stage.next.fetch_add(1)) < stage.items;) {
        if (work && !stop_.load()) {
            try {
                stage.body(i);
            } catch (...) {
                Fail(stage, i + 1);
            }
        }
        if (stage.done.fetch_add(1, std::memory_order_acq_rel) + 1 == stage.items) {
            { const std::lock_guard lock(mutex_); }
            changed_.notify_all();
        }
    }
}

// Call it from a catch block, as it takes the current exception. `before` reports 0 and item i
// reports i + 1, so the lowest number wins whatever the timing.
void Team::Fail(Stage& stage, std::size_t at) {
    const std::lock_guard lock(stage.failedLock);
    if (!stage.failed || at < stage.failedAt) {
        stage.failedAt = at;
        stage.failed = std::current_exception();
    }
}

void Team::Finish() {
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        count = stages_.size();
    }
    changed_.notify_all();
    // No stage is added from here on: the list is read without the lock.
    for (std::size_t s = count; s-- > 0;) Run(stages_[s]);
    // Done, not joined: the helpers end on their own and are joined when the
    // team goes, while this thread goes on with the results.
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return std::all_of(stages_.begin(), stages_.end(), [](const Stage& s) { return s.done.load() >= s.items; });
        });
    }
    for (Stage& s : stages_)
        if (s.failed) std::rethrow_exception(s.failed);
}

void ParallelFor(std::size_t items, std::size_t grain, const std::function<void(std::size_t)>& body) {
    Team team(ThreadsFor(items, grain));
    team.Add(items, body);
    team.Finish();
}

// ---------------------------------------------------------------- worker

Worker::~Worker() { Stop(); }

bool Worker::TryPost(Task task) {
    {
        const std::lock_guard lock(mutex_);
        // The new thread's Loop first needs mutex_, held here, so it finds the task already
        // queued.
        if (!thread_.joinable() && !Start(thread_, [this] { Loop(); })) return false;
        queue_.push_back(std::move(task));
    }
    changed_.notify_all();
    return true;
}

// Without a thread the queue is empty, so running the task here overtakes nothing; its exception
// goes straight to the caller.
void Worker::Post(Task task) {
    // Kept here when no thread takes it.
    Task kept = task;
    if (!TryPost(std::move(task))) kept();
}

void Worker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        // The queue can be empty while the last task still runs; Wait needs this flag to tell.
        busy_ = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            task();
        } catch (...) {
            failed = std::current_exception();
        }
        // Destroys what the task captured before Wait can return, and without holding the lock.
        task = nullptr;
        lock.lock();
        busy_ = false;
        if (failed && !failed_) failed_ = failed;
        changed_.notify_all();
    }
}

void Worker::Wait() {
    std::exception_ptr failed;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
        failed = std::exchange(failed_, nullptr);
    }
    if (failed) std::rethrow_exception(failed);
}

void Worker::Stop() {
    // Declared before the locks, so the dropped tasks are destroyed after mutex_ is released.
    std::deque<Task> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    // Reset only after the join: earlier, the old thread could miss the stop, and left set, a new
    // one would end at once.
    stopping_ = false;
    failed_ = nullptr;
}

}  // namespace kerb::workers
