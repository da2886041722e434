// POSIX: reading ranges of a file, copying them into new files, and a folder
// held open for the many files made in it.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace fs = std::filesystem;

namespace kerb::platform {

namespace {
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
}  // namespace

// ---------------------------------------------------------------- ranges of a file

RangeSource::RangeSource(const std::filesystem::path& file) {
    // O_NONBLOCK: a named pipe in the archive's place must not wait for a
    // writer; only a regular file is taken.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
}

RangeSource::~RangeSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool RangeSource::IsOpen() const { return fd_ >= 0; }

std::int64_t RangeSource::ReadAt(std::int64_t offset, char* out, std::int64_t length) const {
    std::int64_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd_, out + got, static_cast<std::size_t>(length - got), static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

namespace {

// Each returns the bytes moved (stopping early at the end of the source), or
// -1 with errno set.
std::int64_t ByReadWrite(int in, std::int64_t offset, std::int64_t length, int out) {
    thread_local std::vector<char> buffer(1 << 20);
    std::int64_t done = 0;
    while (done < length) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, std::int64_t(buffer.size())));
        const ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        for (ssize_t w = 0; w < n;) {
            const ssize_t k = ::write(out, buffer.data() + w, static_cast<std::size_t>(n - w));
            if (k < 0) {
                if (errno == EINTR) continue;
                return -2;
            }
            w += k;
        }
        done += n;
    }
    return done;
}

#ifdef __linux__
std::int64_t ByCopyFileRange(int in, std::int64_t offset, std::int64_t length, int out) {
    std::int64_t done = 0;
    loff_t from = offset;
    while (done < length) {
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<std::size_t>(length - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done == 0 ? -1 : -2;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t BySendFile(int in, std::int64_t offset, std::int64_t length, int out) {
    std::int64_t done = 0;
    off_t from = static_cast<off_t>(offset);
    while (done < length) {
        const ssize_t n = ::sendfile(out, in, &from, static_cast<std::size_t>(length - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done == 0 ? -1 : -2;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Errors that mean "not this way here" (another file system, an old kernel),
// after which the next way is tried; anything else is a real failure.
bool Unsupported(int e) { return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF; }
#endif

// `to` is taken relative to the folder `at` (AT_FDCWD: as it stands).
CopyResult CopyRangeToNewFileAt(int in, std::int64_t inSize, std::int64_t offset, std::int64_t length, int at,
                                const char* to, CopyWay way, std::error_code* error) {
    std::error_code scratch;
    std::error_code& why = error ? *error : scratch;
    why.clear();
    // Exclusive: nothing there (a link included) is opened, let alone emptied.
    const int out = ::openat(at, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EEXIST) return CopyResult::Taken;
        why = LastError();
        return CopyResult::CannotCreate;
    }
    // Never more than the source holds: the rest is zeros, written below.
    const std::int64_t available = std::max<std::int64_t>(0, std::min(length, inSize - offset));
    // Bytes moved, or kReadFailed / kWriteFailed.
    constexpr std::int64_t kReadFailed = -1, kWriteFailed = -2;
    std::int64_t moved = kReadFailed;
#ifdef __linux__
    // The kernel's ways report one error for both sides: a first call that is
    // refused for the kind of file tries the next way, anything else counts as
    // a failed write (a full disk, mostly).
    bool next = way == CopyWay::Fastest;
    auto kernelWay = [&](auto copy) {
        const std::int64_t n = copy(in, offset, available, out);
        if (n >= 0) return n;
        if (n == -1 && next && Unsupported(errno)) return std::int64_t(-3);
        return kWriteFailed;
    };
    if (way == CopyWay::Fastest || way == CopyWay::CopyFileRange) moved = kernelWay(ByCopyFileRange);
    if ((way == CopyWay::Fastest && moved == -3) || way == CopyWay::SendFile) moved = kernelWay(BySendFile);
    if ((way == CopyWay::Fastest && moved == -3) || way == CopyWay::ReadWrite) moved = ByReadWrite(in, offset, available, out);
#else
    (void)way;
    moved = ByReadWrite(in, offset, available, out);
#endif
    CopyResult result = moved >= 0 ? CopyResult::Done
                        : moved == kReadFailed ? CopyResult::CannotRead
                                               : CopyResult::CannotWrite;
    if (result != CopyResult::Done) why = LastError();
    if (result == CopyResult::Done && moved < length && ::ftruncate(out, static_cast<off_t>(length)) != 0) {
        why = LastError();
        result = CopyResult::CannotWrite;
    }
    if (::close(out) != 0 && result == CopyResult::Done) {
        why = LastError();
        result = CopyResult::CannotWrite;
    }
    return result;
}

}  // namespace

CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay way, std::error_code* error) {
    return CopyRangeToNewFileAt(from.fd_, from.size_, offset, length, AT_FDCWD, to.c_str(), way, error);
}

// ---------------------------------------------------------------- a folder held open

namespace {
// The folder's path as the calls take it.
const char* FolderText(const fs::path& folder) { return folder.empty() ? "." : folder.c_str(); }
}  // namespace

OpenFolder::OpenFolder(fs::path folder, bool hold) : path_(std::move(folder)) {
    if (!hold) return;
    // Held as a listing: it is read through the same descriptor the files are made by.
    if (DIR* d = ::opendir(FolderText(path_))) {
        listing_ = d;
        fd_ = ::dirfd(d);
    }
}

OpenFolder::~OpenFolder() {
    if (listing_) ::closedir(static_cast<DIR*>(listing_));
}

std::error_code OpenFolder::ListInto(void* f, void (*call)(void*, std::string_view)) const {
    DIR* d = static_cast<DIR*>(listing_);
    DIR* own = nullptr;
    if (!d) {
        own = d = ::opendir(FolderText(path_));
        if (!d) return LastError();
    } else {
        ::rewinddir(d);
    }
    std::error_code ec;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) ec = LastError();
            break;
        }
        const std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        call(f, n);
    }
    if (own) ::closedir(own);
    return ec;
}

CopyResult OpenFolder::CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                                          const std::string& name, std::error_code* error, CopyWay way) const {
    if (fd_ < 0)
        return CopyRangeToNewFileAt(from.fd_, from.size_, offset, length, AT_FDCWD, (path_ / name).c_str(), way, error);
    return CopyRangeToNewFileAt(from.fd_, from.size_, offset, length, fd_, name.c_str(), way, error);
}

void OpenFolder::StartWriteback(const std::string& name) const {
#ifdef __linux__
    const int fd = fd_ >= 0 ? ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                            : ::open((path_ / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Only a hint: whatever goes wrong with the writing shows in the flush.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    (void)name;
#endif
}

bool OpenFolder::StartsWriteback() {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

std::error_code OpenFolder::FlushFile(const std::string& name) const {
    // Never through a link: only the file made here is flushed.
    const int fd = fd_ >= 0 ? ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                            : ::open((path_ / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    const int rc = ::fdatasync(fd);
#else
    const int rc = ::fsync(fd);
#endif
    if (rc != 0 && errno != EINVAL) ec = LastError();
    ::close(fd);
    return ec;
}

std::error_code OpenFolder::Flush() const {
    if (fd_ < 0) return SyncFolder(path_);
    std::error_code ec;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EBADF && errno != ENOTSUP && errno != EROFS) ec = LastError();
    return ec;
}

std::optional<std::uint64_t> OpenFolder::FileSystem() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

#ifdef __linux__
namespace {
// syncfs reports failed writes from Linux 5.8 on; before, it said nothing of them.
bool SyncFsReportsFailures() {
    static const bool reports = [] {
        struct utsname u;
        if (::uname(&u) != 0) return false;
        int major = 0, minor = 0;
        if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}
}  // namespace
#endif

std::error_code OpenFolder::FlushFileSystem() const {
#ifdef __linux__
    // The failures it reports are those since this descriptor was opened:
    // the folder's own, opened before its files were written.
    if (fd_ < 0 || !SyncFsReportsFailures()) return std::make_error_code(std::errc::not_supported);
    if (::syncfs(fd_) != 0) return LastError();
    return {};
#else
    return std::make_error_code(std::errc::not_supported);
#endif
}

}  // namespace kerb::platform
