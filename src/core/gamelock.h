#pragma once
// One writer per game at a time, across processes: every operation that changes
// a game (a switch, a restore, the extraction, a text save) holds the game
// folder's advisory lock from its first read to its last write. A second
// writer waits a short while, then is refused with a message; the two never
// interleave.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kerb {

namespace platform {
class FolderLock;
}

class WriterLock {
public:
    // Locks `folder` (a folder value or path; resolved without regard to case)
    // for the life of the object. A folder this process already holds is held
    // again. Throws kerb::Error when another program keeps it past the wait,
    // or when it cannot be locked at all.
    explicit WriterLock(const std::filesystem::path& folder);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Told once when a wait begins (the command line prints it; the window
    // shows the busy pointer meanwhile). Process-wide; nullptr for none.
    static void SetWaitNotice(std::function<void(const std::string&)> notice);
    // How long a second writer waits before it is refused.
    static void SetWaitLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds WaitLimit();
    // Run each time this process takes a folder's lock (not when it holds it
    // again), before the holder reads anything: where a write that a kill cut
    // short is finished or taken back. It returns what it did ("" for
    // nothing), which goes to the report notice; what it throws ends the
    // taking (the lock is given up). Process-wide; nullptr for none.
    static void SetOnTaken(std::function<std::string(const std::filesystem::path& folder)> hook);
    // Told what the hook did (the command line prints it, the window shows it).
    static void SetReportNotice(std::function<void(const std::string&)> notice);

private:
    std::string key_;
};

}  // namespace kerb
