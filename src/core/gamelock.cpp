/*
 * Counts, per folder, how many WriterLock objects this process has and keeps one platform lock for
 * them all. The constructor reduces the folder to a key, then either joins an existing hold or
 * polls until it has the lock or gives up, and runs the taken hook after a fresh lock. The
 * destructor counts down, and the last one releases. The map, the callbacks and the wait limit are
 * shared by the whole process, so a callback must be set before the first lock that should use it.
 */
#include "gamelock.h"

#include <map>
#include <system_error>
#include <thread>

#include "error.h"
#include "paths.h"
#include "platform.h"
#include "textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
struct Held {
    // Null when the folder does not exist; the hold is counted all the same.
    std::unique_ptr<platform::FolderLock> lock;
    int count = 0;
};
// The folders this process holds. The lock belongs to an open file, so a
// second lock of one folder in this process would wait for itself.
std::map<std::string, Held>& HeldLocks() {
    static std::map<std::string, Held> held;
    return held;
}
std::function<void(const std::string&)>& Notice() {
    static std::function<void(const std::string&)> notice;
    return notice;
}
std::function<std::string(const fs::path&)>& OnTaken() {
    static std::function<std::string(const fs::path&)> hook;
    return hook;
}
std::function<void(const std::string&)>& Report() {
    static std::function<void(const std::string&)> notice;
    return notice;
}
std::chrono::milliseconds& Limit() {
    static std::chrono::milliseconds limit{5000};
    return limit;
}
}  // namespace

void WriterLock::SetWaitNotice(std::function<void(const std::string&)> notice) { Notice() = std::move(notice); }
void WriterLock::SetOnTaken(std::function<std::string(const fs::path&)> hook) { OnTaken() = std::move(hook); }
void WriterLock::SetReportNotice(std::function<void(const std::string&)> notice) { Report() = std::move(notice); }
void WriterLock::SetWaitLimit(std::chrono::milliseconds limit) { Limit() = limit; }
std::chrono::milliseconds WriterLock::WaitLimit() { return Limit(); }

WriterLock::WriterLock(const fs::path& folder) {
    std::string f = folder.string();
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    const fs::path dir = ResolveCase(fs::path(f));
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    // Different spellings of one folder, such as a relative path or a link, must end in the same
    // key, or the second lock would wait for the first. If the canonical form cannot be had, the
    // case-resolved path serves.
    key_ = PathText(ec ? dir : canonical);
    Held& held = HeldLocks()[key_];
    if (held.count > 0) {
        ++held.count;
        return;
    }
    const std::string shown = PathText(dir);
    const auto deadline = std::chrono::steady_clock::now() + Limit();
    bool told = false;
    while (true) {
        held.lock = platform::TryLockFolder(dir, ec);
        if (held.lock) break;
        // A folder that is not there holds nothing to protect; what the
        // operation then finds missing is its own message to give.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) break;
        if (ec) {
            // A constructor that throws gets no destructor call, so the entry made above has to be
            // removed here.
            HeldLocks().erase(key_);
            throw Error("Could not lock the folder " + shown + " for writing: " + platform::Reason(ec) +
                        ". Nothing was changed.");
        }
        // Checked after the attempt, so even a limit of zero tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            HeldLocks().erase(key_);
            throw Error("Another program (another Kerbwright window or kerbwright-cli) is changing the files in " +
                        shown + ". Nothing was changed; try again when it has finished.");
        }
        if (!told && Notice()) Notice()("Waiting for another program that is changing the files in " + shown + "...");
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Set before the hook runs, so a WriterLock the hook takes on this folder joins the hold
    // instead of waiting.
    held.count = 1;
    if (held.lock && OnTaken()) {
        std::string told;
        try {
            told = OnTaken()(dir);
        } catch (...) {
            HeldLocks().erase(key_);
            throw;
        }
        if (!told.empty() && Report()) Report()(told);
    }
}

WriterLock::~WriterLock() {
    auto it = HeldLocks().find(key_);
    if (it == HeldLocks().end()) return;
    // Erasing the entry destroys its FolderLock. With two holders the count goes from 2 to 1 and
    // the lock stays.
    if (--it->second.count <= 0) HeldLocks().erase(it);
}

}  // namespace kerb
