// POSIX: the calls of platform.h, but for the range reads, copies and the folder
// held open (platform_posix_copy.cpp).
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "error.h"

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kerb::platform {

namespace {
// Reads errno, so it must run before any call that may change it, ::close included. IsDiskFull
// relies on the generic category for its EDQUOT test.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
}  // namespace

// ---------------------------------------------------------------- syncing

std::error_code SyncFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
    // EINVAL means the descriptor is of a kind that cannot be synced, which counts as success. The
    // error is taken before the close can overwrite errno.
    if (::fsync(fd) != 0 && errno != EINVAL) ec = LastError();
    ::close(fd);
    return ec;
}

std::error_code SyncFolder(const fs::path& folder) {
    // An empty path means the current folder, since open("") would fail. O_DIRECTORY turns away
    // anything that is not a folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
    // Some file systems cannot sync a folder at all; that is no failure of ours.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EBADF && errno != ENOTSUP && errno != EROFS) ec = LastError();
    ::close(fd);
    return ec;
}

void ReplaceByRename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // rename puts the new file in place of an old one in a single step, so no reader finds the
    // name missing. It does not copy: both paths must be on one file system, or this throws.
    fs::rename(from, to, ec);
    if (ec) throw Error("Could not replace " + to.string() + ": " + Reason(ec));
}

bool IsTerminal(std::FILE* stream) {
    return stream && ::isatty(::fileno(stream)) == 1;
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    // The link names the running program itself, whatever the current folder is. Without a
    // readable /proc the current folder stands in.
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return p.parent_path();
}

bool IsHiddenOrSystem(const fs::path& file) {
    // Dot files are the hidden files of POSIX systems.
    auto name = file.filename().string();
    // Only the last part of the path counts: ".git/config" is not hidden, ".git" is.
    return !name.empty() && name[0] == '.';
}

FileStamp StampOf(const std::filesystem::path& file) {
    // native() is a std::string here, so this picks the overload below rather than calling itself.
    return StampOf(file.native());
}

FileStamp StampOf(const std::string& file) {
    FileStamp f;
    struct stat st;
    // stat follows links: a link is judged by its target, and a dangling one is Missing.
    if (::stat(file.c_str(), &st) != 0) {
        f.status = errno == ENOENT ? FileStamp::Missing : FileStamp::Failed;
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.status = FileStamp::NotRegular;
        return f;
    }
    f.size = static_cast<std::uintmax_t>(st.st_size);
    using namespace std::chrono;
    // file_clock may count from another epoch than the Unix time in st_mtim, hence the conversion.
    // Seconds and nanoseconds are joined first: 10 s and 5 ns give 10000000005 ns.
    f.time = file_clock::from_sys(sys_time<nanoseconds>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    f.status = FileStamp::Ok;
    return f;
}

// True with an empty `out` is an empty folder; on false `out` is empty too, never a partial
// listing. `error` may be null and is not touched on success.
bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& out, std::error_code* error) {
    out.clear();
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) {
        if (error) *error = std::error_code(errno, std::generic_category());
        return false;
    }
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            const int failed = errno;
            ::closedir(d);
            if (failed == 0) return true;
            if (error) *error = std::error_code(failed, std::generic_category());
            out.clear();
            return false;
        }
        const char* n = e->d_name;
        // Skips just "." and ".."; names such as ".a" or "..." are kept.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        EntryKind kind = EntryKind::Other;
        // The kind comes from the listing without a stat for each name, so a link is a Link
        // whatever it points to. Some file systems do not fill in d_type, and then the caller gets
        // Unknown.
        switch (e->d_type) {
            case DT_REG: kind = EntryKind::File; break;
            case DT_DIR: kind = EntryKind::Folder; break;
            case DT_LNK: kind = EntryKind::Link; break;
            case DT_UNKNOWN: kind = EntryKind::Unknown; break;
            default: break;
        }
        out.push_back({n, kind});
    }
}

bool NamesIgnoreCase() {
    return false;
}

// The file is not looked at: false says nothing of whether it exists or is open elsewhere.
bool HeldByAnotherProgram(const std::filesystem::path& file) {
    (void)file;
    return false;
}

// Always false, with `value` left as the caller had it.
bool ReadUserSetting(const std::string& app, const std::string& section, const std::string& key,
                     std::string& value) {
    (void)app, (void)section, (void)key, (void)value;
    return false;
}

void WriteUserSetting(const std::string& app, const std::string& section, const std::string& key,
                      const std::string& value) {
    (void)section, (void)value;
    throw Error("There is no registry here to save the setting " + key + " of " + app + " in.");
}

bool CreateNewFile(const std::filesystem::path& file) {
    // O_EXCL makes the check and the creation one step, so of two processes racing for a name only
    // one gets true. False covers both a taken name and any other failure.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::filesystem::path HomeFolder() {
    // A HOME that is set but empty counts as unset; the caller then gets an empty path.
    if (const char* v = std::getenv("HOME"); v && *v) return std::filesystem::path(v);
    return {};
}

std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name) {
    (void)hive;
    (void)key;
    (void)name;
    return std::nullopt;
}

// ---------------------------------------------------------------- errors

bool IsDiskFull(const std::error_code& ec) {
    if (!ec) return false;
    // A file that outgrows the limit of its file system counts as a full disk too. EDQUOT has no
    // std::errc value, so its raw number is compared below, and only in the generic category.
    return ec == std::errc::no_space_on_device || ec == std::errc::file_too_large
#ifdef EDQUOT
           || (ec.category() == std::generic_category() && ec.value() == EDQUOT)
#endif
        ;
}

std::uint64_t ProcessId() {
    return static_cast<std::uint64_t>(::getpid());
}

bool ProcessAlive(std::uint64_t pid) {
    // kill gives special meaning to 0 and negative numbers: they address whole groups of
    // processes. A larger number could turn negative in the cast, as 4294967295 would become -1.
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
    // Signal 0 is not delivered, only checked. EPERM means the process exists but belongs to
    // someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------- libraries loaded late

void* LoadSharedLibrary(const std::string& name, std::string& error) {
    // Bound now, so a missing function shows here and not in the middle of a read.
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, and a std::string must not be assigned from that.
        const char* why = ::dlerror();
        error = why ? why : "it cannot be loaded";
    }
    return library;
}

// Null when the library has no such name, so check the result before calling it.
LibraryFunction SharedLibraryFunction(void* library, const char* name) {
    // POSIX lets a dlsym address be taken as a function's.
    return reinterpret_cast<LibraryFunction>(::dlsym(library, name));
}

// ---------------------------------------------------------------- files written

struct OutFile::Handle {
    int fd = -1;
};

// `h` must not be null: Write and Sync use it unchecked.
OutFile::OutFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

// An error from this Close is lost; call Close first where it matters.
OutFile::~OutFile() { (void)Close(); }

std::error_code OutFile::Write(std::string_view bytes) {
    if (h_->fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        // write may take only part: if 4 of 10 bytes go out, the prefix is dropped and the next
        // round offers the other 6. After an error the file may hold some of the bytes.
        ssize_t n = ::write(h_->fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        // Without this a write that takes nothing would loop forever.
        if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code OutFile::Sync() {
    if (h_->fd < 0 || (::fsync(h_->fd) != 0 && errno != EINVAL)) return LastError();
    return {};
}

std::error_code OutFile::Close() {
    std::error_code ec;
    if (!h_) return ec;
    // After EINTR the close is not repeated: on Linux the descriptor is already gone, and its
    // number may belong to another file by then.
    if (h_->fd >= 0 && ::close(h_->fd) != 0 && errno != EINTR) ec = LastError();
    // Set even after a failure, so a second Close, such as the destructor's, does nothing and
    // returns success.
    h_->fd = -1;
    return ec;
}

std::error_code OutFile::TakeModeAndGroupOf(const fs::path& model) {
    struct stat st {};
    if (::stat(model.c_str(), &st) != 0) return LastError();
    // The owner only root may give away; the group whoever belongs to it. A
    // group we are not in cannot be kept, and the bits still are.
    const uid_t owner = ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
    if (::fchown(h_->fd, owner, st.st_gid) != 0 && ::geteuid() == 0) return LastError();
    // Comes after fchown, because changing the owner or group can clear the setuid and setgid
    // bits. The mask drops the file type: 0100755 becomes 0755.
    if (::fchmod(h_->fd, st.st_mode & 07777) != 0) return LastError();
    return {};
}

// Null with `taken` set and `ec` clear means the name exists; null with `ec` set is any other
// failure.
std::unique_ptr<OutFile> CreateExclusive(const fs::path& file, bool& taken, std::error_code& ec) {
    taken = false;
    ec.clear();
    auto h = std::make_unique<OutFile::Handle>();
    // O_EXCL fails on any existing name, a dangling link included.
    h->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (h->fd < 0) {
        if (errno == EEXIST)
            taken = true;
        else
            ec = LastError();
        return nullptr;
    }
    return std::make_unique<OutFile>(std::move(h));
}

// ---------------------------------------------------------------- files read

ReadResult ReadRegularFile(const fs::path& file, std::uint64_t maxBytes, std::string& out) {
    ReadResult r;
    out.clear();
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.ec = LastError();
        // ENOTDIR arises when a parent in the path is not a folder, so the file cannot exist
        // either.
        r.status = (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
        return r;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the name
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        r.ec = LastError();
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = ReadResult::NotRegular;
        return r;
    }
    r.size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly maxBytes is still read. r.size is already set, so the caller can tell how
    // large a refused file is.
    if (r.size > maxBytes) {
        r.status = ReadResult::TooLarge;
        return r;
    }
    out.resize(static_cast<std::size_t>(r.size));
    std::size_t got = 0;
    // Stops at the measured size, so a file that grows meanwhile cannot push `out` past maxBytes.
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.ec = LastError();
            out.clear();
            return r;
        }
        if (n == 0) break;  // shorter now than when measured
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the unread tail: measured at 100 bytes but ending after 60, the file gives 60 bytes
    // in `out`, while r.size stays 100.
    out.resize(got);
    r.status = ReadResult::Ok;
    return r;
}

bool CanChangeFolder(const fs::path& folder) {
    // Making, renaming or removing entries in a folder needs both write and search permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool CanWriteFile(const fs::path& file) {
    // Also false when the file does not exist.
    return ::access(file.c_str(), W_OK) == 0;
}

// ---------------------------------------------------------------- the lock

struct FolderLock::Handle {
    int fd = -1;
};

FolderLock::FolderLock(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

FolderLock::~FolderLock() {
    if (h_->fd >= 0) ::close(h_->fd);  // closing the descriptor gives the lock up
}

// Null with `ec` clear means someone else holds the lock; null with `ec` set means locking itself
// failed.
std::unique_ptr<FolderLock> TryLockFolder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    auto h = std::make_unique<FolderLock::Handle>();
    // The folder itself is locked: nothing is created in the game, a read-only
    // game folder can be locked too, and every path that leads to the folder
    // (links, other spellings) meets the same lock.
    h->fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h->fd < 0) {
        ec = LastError();
        return nullptr;
    }
    // Returns 0 or the errno of flock, and does not wait for a holder. It reads h->fd at each
    // call, so it serves the fallback file below as well.
    auto tryLock = [&] {
        while (::flock(h->fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        return 0;
    };
    int e = tryLock();
    if (e == EBADF || e == ENOLCK || e == EOPNOTSUPP || e == EINVAL) {
        // A network file system may lock only files opened for writing: a lock
        // file in the folder, which every such process uses alike.
        ::close(h->fd);
        // The file stays behind when the lock is given up. Were it unlinked, one process could
        // hold the old file and another a new one of the same name, both believing they have the
        // lock.
        const fs::path file = folder / ".kerbwright-lock";
        h->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (h->fd < 0) {
            ec = LastError();
            return nullptr;
        }
        e = tryLock();
    }
    if (e != 0) {
        ::close(h->fd);
        // Handle has no destructor, so each failing path closes the descriptor itself.
        h->fd = -1;
        if (e != EWOULDBLOCK && e != EAGAIN) ec = std::error_code(e, std::generic_category());
        return nullptr;
    }
    return std::make_unique<FolderLock>(std::move(h));
}

}  // namespace kerb::platform
