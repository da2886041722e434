// POSIX: the lock file of platform.h, made and judged as Qt 6's QLockFile
// (qlockfile.cpp, qlockfile_unix.cpp) makes and judges it.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kerb::platform {

// Keeps what a taken lock needs until ~LockFile: the descriptor, whose flock stops RemoveStale in
// other processes, and the path to unlink at the end. TakeLockFile loops in Take: Create makes the
// file exclusively and writes who holds it; if the name exists, Stale judges the holder by that
// text and the file's age, and RemoveStale clears a dead lock away under a second lock.
struct LockFile::Handle {
    int fd = -1;
    fs::path name;
};

LockFile::LockFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

LockFile::~LockFile() {
    ::close(h_->fd);
    ::unlink(h_->name.c_str());
}

namespace {

// One read of at most `max` bytes, as Qt reads these small files.
std::string ReadOnce(const char* path, std::size_t max, int* error = nullptr) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return {};
    }
    std::string buf(max, '\0');
    const ssize_t n = ::read(fd, buf.data(), max);
    ::close(fd);
    // A failed read gives an empty string, as a failed open does, but only the open sets `error`.
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
}

std::string MachineId() {
    int error = 0;
    std::string id = ReadOnce("/var/lib/dbus/machine-id", 32, &error);
    // The second place is tried only when the first file does not exist, not when it is empty or
    // unreadable.
    if (id.empty() && error == ENOENT) id = ReadOnce("/usr/local/var/lib/dbus/machine-id", 32);
    return id;
}

std::string BootId() {
    const std::string id = ReadOnce("/proc/sys/kernel/random/boot_id", 36);
    // The id is 36 characters without its line end; anything shorter counts as unknown.
    return id.size() == 36 ? id : std::string();
}

std::string HostName() {
    struct utsname u;
    return ::uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the program a process runs; "/ERROR/" when the process is gone.
std::string ProcessName(long long pid) {
    if (::access("/proc/version", F_OK) != 0) return {};  // no procfs: not known
    char exe[64];
    std::snprintf(exe, sizeof exe, "/proc/%lld/exe", pid);
    char buf[4096];
    const ssize_t n = ::readlink(exe, buf, sizeof buf);
    if (n <= 0) return "/ERROR/";
    // readlink does not end its text with a zero, so the length has to come from `n`.
    std::string target(buf, static_cast<std::size_t>(n));
    static const std::string deleted = " (deleted)";
    // Linux adds this suffix once the program file has been removed or replaced under a running
    // process: "/opt/kerb (deleted)" gives "kerb".
    if (target.size() >= deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return BaseName(target);
}

// Five lines in the order ReadInfo takes them: process, program, host, machine, boot. An unknown
// value leaves its line empty, so the ones after it keep their places.
std::string Contents() {
    const long long pid = ::getpid();
    return std::to_string(pid) + '\n' + ProcessName(pid) + '\n' + HostName() + '\n' + MachineId() + '\n' + BootId() +
           '\n';
}

struct Info {
    long long pid = 0;
    std::string app, host, hostId, bootId;
};

// False when no usable process number is found, as in a lock file just created and still empty;
// Stale then goes by age alone.
bool ReadInfo(const fs::path& file, Info& info) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buf[4096];
    ssize_t n;
    while (data.size() < (1u << 16) && (n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t pos = 0;
    // Each line less its last character (its line end), as Qt reads them.
    auto line = [&] {
        const std::size_t end = data.find('\n', pos);
        std::string l = data.substr(pos, end == std::string::npos ? std::string::npos : end + 1 - pos);
        pos = end == std::string::npos ? data.size() : end + 1;
        // "4242\n" becomes "4242" and an empty line becomes "". Past the end of the data each call
        // gives "", so missing lines read as unknown values.
        if (!l.empty()) l.pop_back();
        return l;
    };
    std::string pidLine = line();
    if (pidLine.empty()) return false;
    info.app = line();
    info.host = line();
    info.hostId = line();
    info.bootId = line();
    // QByteArray::toLongLong: spaces around, a sign, decimal digits.
    std::size_t b = pidLine.find_first_not_of(" \t\n\v\f\r"), e = pidLine.find_last_not_of(" \t\n\v\f\r");
    if (b == std::string::npos) return false;
    const std::string digits = pidLine.substr(b, e + 1 - b);
    char* end = nullptr;
    errno = 0;
    info.pid = std::strtoll(digits.c_str(), &end, 10);
    // The whole text must be a number in range and above zero: "42x", "0" and "-5" are refused.
    return errno == 0 && end && *end == '\0' && end != digits.c_str() && info.pid > 0;
}

bool ProcessRunning(long long pid, const std::string& app) {
    // Only ESRCH proves the process gone; EPERM means it runs under another user.
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) return false;
    const std::string name = ProcessName(pid);
    // A number taken again by another program is not the holder.
    return name.empty() || name == BaseName(app);
}

bool Stale(const fs::path& file, std::chrono::milliseconds staleAfter) {
    Info info;
    if (ReadInfo(file, info)) {
        // A lock without a host name counts as made here. When both machine ids are known they
        // overrule the names.
        bool sameHost = info.host.empty() || info.host == HostName();
        if (!info.hostId.empty()) {
            const std::string ours = MachineId();
            if (!ours.empty()) sameHost = ours == info.hostId;
        }
        // A process number means something only on its own machine, so a lock from another host is
        // judged by age alone.
        if (sameHost) {
            // Another boot id means the machine restarted since, so the holder cannot be running,
            // even if its number is in use again.
            if (!info.bootId.empty() && info.bootId != BootId()) return true;
            if (!ProcessRunning(info.pid, info.app)) return true;
        }
    }
    struct stat st;
    // The file may have gone since Create found it; then there is nothing to remove.
    if (::stat(file.c_str(), &st) != 0) return false;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // In milliseconds: 100.2 s now against 70.5 s gives 30000 - 300 = 29700.
    const long long age = (now.tv_sec - st.st_mtim.tv_sec) * 1000LL + (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
    // Zero or less turns the age test off. The distance counts in both directions, so a file dated
    // far in the future goes stale too.
    return staleAfter.count() > 0 && (age < 0 ? -age : age) > staleAfter.count();
}

// Removed only when no one holds it locked (a holder keeps its flock).
bool RemoveStale(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The unlink runs only once the flock is granted; a lock still held by its maker makes this
    // false.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Held is no error and leaves `ec` clear; Failed sets it.
enum class Made { Taken, Held, Failed };

Made Create(const fs::path& file, std::unique_ptr<LockFile::Handle>& h, std::error_code& ec) {
    // O_EXCL lets only one process make the file, and that decides who has the lock.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Made::Held;
        ec = std::error_code(errno, std::generic_category());
        return Made::Failed;
    }
    // So that no one removes it as stale while it is ours.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string data = Contents();
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < data.size()) {
        // errno is read before close and unlink can change it. The half-written file is removed so
        // that it does not block others.
        ec = std::error_code(errno ? errno : ENOSPC, std::generic_category());
        ::close(fd);
        ::unlink(file.c_str());
        return Made::Failed;
    }
    ::fdatasync(fd);
    h = std::make_unique<LockFile::Handle>();
    h->fd = fd;
    h->name = file;
    return Made::Taken;
}

// With `wait` false, null and a clear `ec` mean the lock is held by another. With `wait` true it
// tries until the lock is taken or Create fails, without a time limit.
std::unique_ptr<LockFile> Take(const fs::path& file, std::chrono::milliseconds staleAfter, bool wait,
                               std::error_code& ec) {
    ec.clear();
    std::chrono::milliseconds sleep{100};
    for (;;) {
        std::unique_ptr<LockFile::Handle> h;
        const Made made = Create(file, h, ec);
        if (made == Made::Taken) return std::make_unique<LockFile>(std::move(h));
        if (made == Made::Failed) return nullptr;
        if (Stale(file, staleAfter)) {
            // One remover at a time, or two could each remove the other's new lock.
            std::error_code rmError;
            // Does not wait: if another process is already removing, this one just goes on to its
            // pause. The .rmlock file can go stale too and is then cleared by the same steps.
            const auto remover = Take(fs::path(file.string() + ".rmlock"), staleAfter, false, rmError);
            // Stale is asked again because the old lock may have been replaced by a live one
            // before the remover lock was taken. After a removal the loop goes straight back to
            // Create, which others may still win.
            if (remover && Stale(file, staleAfter) && RemoveStale(file)) continue;
        }
        if (!wait) return nullptr;
        std::this_thread::sleep_for(sleep);
        // The pauses run 100, 200, 400 and so on up to 6400 ms, where they stay.
        if (sleep < std::chrono::milliseconds(5000)) sleep *= 2;
    }
}

}  // namespace

std::unique_ptr<LockFile> TakeLockFile(const fs::path& file, std::chrono::milliseconds staleAfter, std::error_code& ec) {
    return Take(file, staleAfter, true, ec);
}

}  // namespace kerb::platform
