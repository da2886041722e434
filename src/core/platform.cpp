// The only file with platform-specific calls.
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "error.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif
#endif

namespace fs = std::filesystem;

namespace kerb::platform {

namespace {
#ifdef _WIN32
std::error_code LastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }
#else
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
#endif
}  // namespace

// ---------------------------------------------------------------- syncing

std::error_code SyncFile(const fs::path& file) {
#ifdef _WIN32
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    std::error_code ec;
    if (!FlushFileBuffers(h)) ec = LastError();
    CloseHandle(h);
    return ec;
#else
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
    if (::fsync(fd) != 0 && errno != EINVAL) ec = LastError();
    ::close(fd);
    return ec;
#endif
}

std::error_code SyncFolder(const fs::path& folder) {
#ifdef _WIN32
    // Renames are made with MOVEFILE_WRITE_THROUGH; a folder has no handle to flush.
    (void)folder;
    return {};
#else
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
    // Some file systems cannot sync a folder at all; that is no failure of ours.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EBADF && errno != ENOTSUP && errno != EROFS) ec = LastError();
    ::close(fd);
    return ec;
#endif
}

void ReplaceByRename(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // ReplaceFileW keeps the replaced file's attributes and access rights;
    // where it cannot be used (no file there yet, some network shares) a plain
    // replacing move does the job.
    // Windows refuses to replace a read-only file; say so before trying.
    const DWORD attrs = GetFileAttributesW(to.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        throw Error("Could not replace " + to.string() + ": the file is read-only.");
    if (attrs != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return;
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
            throw Error("Could not replace " + to.string() +
                        ": it is in use by another program (is the game running?). Close the game first, then try again.");
        throw Error("Could not replace " + to.string() + ": " + Reason(std::error_code(static_cast<int>(err), std::system_category())));
    }
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw Error("Could not replace " + to.string() + ": " + Reason(ec));
#endif
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return stream && _isatty(_fileno(stream)) != 0;
#else
    return stream && ::isatty(::fileno(stream)) == 1;
#endif
}

std::filesystem::path ExecutableFolder() {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return p.parent_path();
#endif
}

bool IsHiddenOrSystem(const fs::path& file) {
#ifdef _WIN32
    DWORD a = GetFileAttributesW(file.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#else
    // Dot files are the hidden files of POSIX systems.
    auto name = file.filename().string();
    return !name.empty() && name[0] == '.';
#endif
}

FileStamp StampOf(const std::filesystem::path& file) {
#ifdef _WIN32
    FileStamp f;
    // Two calls, so the time is the one std::filesystem gives (and digests kept
    // by it still match); something not a regular file is Failed here.
    std::error_code ec;
    f.size = std::filesystem::file_size(file, ec);
    if (ec) {
        f.status = ec == std::errc::no_such_file_or_directory ? FileStamp::Missing : FileStamp::Failed;
        return f;
    }
    f.time = std::filesystem::last_write_time(file, ec);
    f.status = ec ? FileStamp::Failed : FileStamp::Ok;
    return f;
#else
    return StampOf(file.native());
#endif
}

FileStamp StampOf(const std::string& file) {
#ifdef _WIN32
    return StampOf(std::filesystem::path(file));
#else
    FileStamp f;
    struct stat st;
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
    f.time = file_clock::from_sys(sys_time<nanoseconds>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    f.status = FileStamp::Ok;
    return f;
#endif
}

bool NamesIgnoreCase() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool HeldByAnotherProgram(const std::filesystem::path& file) {
#ifdef _WIN32
    // Ask for write access while sharing everything ourselves: only someone else's
    // share mode can make this fail with a sharing or lock violation.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD err = GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
#else
    (void)file;
    return false;
#endif
}

#ifdef _WIN32
namespace {
std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
std::wstring SettingsKey(const std::string& app, const std::string& section) {
    return L"Software\\" + Wide(app) + L"\\" + Wide(app) + L"\\" + Wide(section);
}
}  // namespace
#endif

bool ReadUserSetting(const std::string& app, const std::string& section, const std::string& key,
                     std::string& value) {
#ifdef _WIN32
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    const std::wstring name = Wide(key);
    DWORD type = 0, bytes = 0;
    LONG rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &bytes);
    std::wstring data;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        data.resize(bytes / sizeof(wchar_t) + 1);
        rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
        data.resize(bytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
    } else {
        rc = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return false;
    value = Narrow(data);
    return true;
#else
    (void)app, (void)section, (void)key, (void)value;
    return false;
#endif
}

void WriteUserSetting(const std::string& app, const std::string& section, const std::string& key,
                      const std::string& value) {
#ifdef _WIN32
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        throw Error("Could not open the settings of " + app + " in the registry.");
    const std::wstring data = Wide(value);
    const LONG rc = RegSetValueExW(k, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) throw Error("Could not save the setting " + key + " of " + app + " in the registry.");
#else
    (void)section, (void)value;
    throw Error("There is no registry here to save the setting " + key + " of " + app + " in.");
#endif
}

#ifdef _WIN32

RangeSource::RangeSource(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER n;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n)) {
        CloseHandle(h);
        return;
    }
    handle_ = h;
    size_ = n.QuadPart;
}

RangeSource::~RangeSource() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool RangeSource::IsOpen() const { return handle_ != nullptr; }

std::int64_t RangeSource::ReadAt(std::int64_t offset, char* out, std::int64_t length) const {
    std::int64_t got = 0;
    while (got < length) {
        OVERLAPPED at{};
        const std::int64_t pos = offset + got;
        at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(length - got, 1 << 30));
        DWORD n = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out + got, want, &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay, std::error_code* error) {
    std::error_code scratch;
    std::error_code& why = error ? *error : scratch;
    why.clear();
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return CopyResult::Taken;
        why = std::error_code(static_cast<int>(e), std::system_category());
        return CopyResult::CannotCreate;
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)));
    CopyResult result = CopyResult::Done;
    std::int64_t done = 0;
    while (done < length) {
        const std::int64_t n = from.ReadAt(offset + done, buffer.data(),
                                           std::min<std::int64_t>(length - done, std::int64_t(buffer.size())));
        if (n < 0) {
            result = CopyResult::CannotRead;
            break;
        }
        if (n == 0) break;
        DWORD written = 0;
        if (!WriteFile(out, buffer.data(), static_cast<DWORD>(n), &written, nullptr) || written != n) {
            why = written != n && GetLastError() == ERROR_SUCCESS ? std::error_code(ERROR_DISK_FULL, std::system_category())
                                                                  : LastError();
            result = CopyResult::CannotWrite;
            break;
        }
        done += n;
    }
    if (result == CopyResult::Done && done < length) {
        LARGE_INTEGER end;
        end.QuadPart = length;
        if (!SetFilePointerEx(out, end, nullptr, FILE_BEGIN) || !SetEndOfFile(out)) result = CopyResult::CannotWrite;
    }
    if (!CloseHandle(out) && result == CopyResult::Done) result = CopyResult::CannotWrite;
    return result;
}

#else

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

#endif

// ---------------------------------------------------------------- a folder held open

#ifdef _WIN32
// Windows holds no folder open here: each call goes by the folder's path.
OpenFolder::OpenFolder(fs::path folder, bool) : path_(std::move(folder)) {}

OpenFolder::~OpenFolder() = default;

std::error_code OpenFolder::ListInto(void* f, void (*call)(void*, std::string_view)) const {
    std::error_code ec;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) call(f, it->path().filename().string());
    return ec;
}

CopyResult OpenFolder::CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                                          const std::string& name, std::error_code* error, CopyWay way) const {
    return platform::CopyRangeToNewFile(from, offset, length, path_ / name, way, error);
}

void OpenFolder::StartWriteback(const std::string&) const {}

bool OpenFolder::StartsWriteback() { return false; }

std::error_code OpenFolder::FlushFile(const std::string& name) const { return SyncFile(path_ / name); }

std::error_code OpenFolder::Flush() const { return SyncFolder(path_); }

std::optional<std::uint64_t> OpenFolder::FileSystem() const { return std::nullopt; }

std::error_code OpenFolder::FlushFileSystem() const { return std::make_error_code(std::errc::not_supported); }

#else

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

#endif

bool CreateNewFile(const std::filesystem::path& file) {
#ifdef _WIN32
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
#else
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

std::filesystem::path HomeFolder() {
#ifdef _WIN32
    if (const wchar_t* v = _wgetenv(L"USERPROFILE"); v && *v) return std::filesystem::path(v);
#else
    if (const char* v = std::getenv("HOME"); v && *v) return std::filesystem::path(v);
#endif
    return {};
}

std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name) {
#ifdef _WIN32
    HKEY root = hive == "HKCU" ? HKEY_CURRENT_USER : hive == "HKLM" ? HKEY_LOCAL_MACHINE : nullptr;
    if (!root) return std::nullopt;
    auto wide = [](const std::string& s) { return std::filesystem::path(s).wstring(); };
    const std::wstring k = wide(key), n = wide(name);
    DWORD bytes = 0;
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes == 0)
        return std::nullopt;
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buf.data(), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    return std::filesystem::path(buf).string();
#else
    (void)hive;
    (void)key;
    (void)name;
    return std::nullopt;
#endif
}

// ---------------------------------------------------------------- errors

bool IsDiskFull(const std::error_code& ec) {
    if (!ec) return false;
#ifdef _WIN32
    if (ec.category() == std::system_category())
        return ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL ||
               ec.value() == 1295 /* quota exceeded */;
#endif
    return ec == std::errc::no_space_on_device || ec == std::errc::file_too_large
#ifdef EDQUOT
           || (ec.category() == std::generic_category() && ec.value() == EDQUOT)
#endif
        ;
}

std::string Reason(const std::error_code& ec) {
    if (!ec) return "it failed";
    if (ec == std::errc::file_too_large) return "the file would grow past the size this system allows (is the disk full?)";
    if (IsDiskFull(ec)) return "the disk is full";
    return ec.message();
}

std::uint64_t ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

bool ProcessAlive(std::uint64_t pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// ---------------------------------------------------------------- files written

struct OutFile::Handle {
#ifdef _WIN32
    HANDLE h = INVALID_HANDLE_VALUE;
#else
    int fd = -1;
#endif
};

OutFile::OutFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

OutFile::~OutFile() { (void)Close(); }

std::error_code OutFile::Write(std::string_view bytes) {
#ifdef _WIN32
    if (h_->h == INVALID_HANDLE_VALUE) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)), done = 0;
        if (!WriteFile(h_->h, bytes.data(), chunk, &done, nullptr)) return LastError();
        if (done == 0) return std::error_code(ERROR_DISK_FULL, std::system_category());
        bytes.remove_prefix(done);
    }
#else
    if (h_->fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        ssize_t n = ::write(h_->fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
#endif
    return {};
}

std::error_code OutFile::Sync() {
#ifdef _WIN32
    if (h_->h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h_->h)) return LastError();
#else
    if (h_->fd < 0 || (::fsync(h_->fd) != 0 && errno != EINVAL)) return LastError();
#endif
    return {};
}

std::error_code OutFile::Close() {
    std::error_code ec;
    if (!h_) return ec;
#ifdef _WIN32
    if (h_->h != INVALID_HANDLE_VALUE && !CloseHandle(h_->h)) ec = LastError();
    h_->h = INVALID_HANDLE_VALUE;
#else
    if (h_->fd >= 0 && ::close(h_->fd) != 0 && errno != EINTR) ec = LastError();
    h_->fd = -1;
#endif
    return ec;
}

std::error_code OutFile::TakeModeAndGroupOf(const fs::path& model) {
#ifdef _WIN32
    (void)model;  // ReplaceFileW carries them over
    return {};
#else
    struct stat st {};
    if (::stat(model.c_str(), &st) != 0) return LastError();
    // The owner only root may give away; the group whoever belongs to it. A
    // group we are not in cannot be kept, and the bits still are.
    const uid_t owner = ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
    if (::fchown(h_->fd, owner, st.st_gid) != 0 && ::geteuid() == 0) return LastError();
    if (::fchmod(h_->fd, st.st_mode & 07777) != 0) return LastError();
    return {};
#endif
}

std::unique_ptr<OutFile> CreateExclusive(const fs::path& file, bool& taken, std::error_code& ec) {
    taken = false;
    ec.clear();
    auto h = std::make_unique<OutFile::Handle>();
#ifdef _WIN32
    // CREATE_NEW fails on any existing name, a link included, and never follows one.
    h->h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h->h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
            taken = true;
        else
            ec = std::error_code(static_cast<int>(e), std::system_category());
        return nullptr;
    }
#else
    // O_EXCL fails on any existing name, a dangling link included.
    h->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (h->fd < 0) {
        if (errno == EEXIST)
            taken = true;
        else
            ec = LastError();
        return nullptr;
    }
#endif
    return std::make_unique<OutFile>(std::move(h));
}

// ---------------------------------------------------------------- files read

ReadResult ReadRegularFile(const fs::path& file, std::uint64_t maxBytes, std::string& out) {
    ReadResult r;
    out.clear();
#ifdef _WIN32
    const DWORD attrs = GetFileAttributesW(file.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        r.ec = LastError();
        const DWORD e = GetLastError();
        r.status = (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? ReadResult::Missing : ReadResult::Failed;
        return r;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        r.status = ReadResult::NotRegular;
        return r;
    }
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.ec = LastError();
        r.status = ReadResult::Failed;
        return r;
    }
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    if (GetFileType(h) != FILE_TYPE_DISK) {
        r.status = ReadResult::NotRegular;
        return r;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        r.ec = LastError();
        return r;
    }
    r.size = static_cast<std::uint64_t>(size.QuadPart);
    if (r.size > maxBytes) {
        r.status = ReadResult::TooLarge;
        return r;
    }
    out.resize(static_cast<std::size_t>(r.size));
    std::size_t got = 0;
    while (got < out.size()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
        if (!ReadFile(h, out.data() + got, chunk, &n, nullptr)) {
            r.ec = LastError();
            out.clear();
            return r;
        }
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
#else
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.ec = LastError();
        r.status = (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
        return r;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.ec = LastError();
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = ReadResult::NotRegular;
        return r;
    }
    r.size = static_cast<std::uint64_t>(st.st_size);
    if (r.size > maxBytes) {
        r.status = ReadResult::TooLarge;
        return r;
    }
    out.resize(static_cast<std::size_t>(r.size));
    std::size_t got = 0;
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
    out.resize(got);
#endif
    r.status = ReadResult::Ok;
    return r;
}

bool CanChangeFolder(const fs::path& folder) {
#ifdef _WIN32
    // The read-only attribute of a folder means nothing on Windows: try it.
    const fs::path probe = folder / ("~kerbwright-probe-" + std::to_string(ProcessId()));
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
#else
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

bool CanWriteFile(const fs::path& file) {
#ifdef _WIN32
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
#else
    return ::access(file.c_str(), W_OK) == 0;
#endif
}

// ---------------------------------------------------------------- the lock

struct FolderLock::Handle {
#ifdef _WIN32
    HANDLE h = nullptr;  // the folder's named semaphore, taken
#else
    int fd = -1;
#endif
};

FolderLock::FolderLock(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

FolderLock::~FolderLock() {
#ifdef _WIN32
    if (h_->h) {
        ReleaseSemaphore(h_->h, 1, nullptr);
        CloseHandle(h_->h);
    }
#else
    if (h_->fd >= 0) ::close(h_->fd);  // closing the descriptor gives the lock up
#endif
}

std::unique_ptr<FolderLock> TryLockFolder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    auto h = std::make_unique<FolderLock::Handle>();
#ifdef _WIN32
    // A folder cannot be locked on Windows, and a lock file would be left in the
    // game. A semaphore named after the folder's real path (every spelling and
    // link of it alike) serves instead: one holder at a time among this user's
    // programs. A holder that dies gives it up with its last handle, since a
    // waiter keeps none open between tries.
    HANDLE dir = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return nullptr;
    }
    std::wstring real(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(dir, real.data(), static_cast<DWORD>(real.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(dir);
    if (n == 0 || n >= real.size()) {
        ec = LastError();
        return nullptr;
    }
    real.resize(n);
    CharUpperBuffW(real.data(), n);
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: a name without the path's backslashes
    for (wchar_t c : real) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    std::wstring name = L"Local\\kerbwright-writer-";
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    h->h = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    if (!h->h) {
        ec = LastError();
        return nullptr;
    }
    if (WaitForSingleObject(h->h, 0) != WAIT_OBJECT_0) {
        CloseHandle(h->h);
        h->h = nullptr;
        return nullptr;
    }
#else
    // The folder itself is locked: nothing is created in the game, a read-only
    // game folder can be locked too, and every path that leads to the folder
    // (links, other spellings) meets the same lock.
    h->fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h->fd < 0) {
        ec = LastError();
        return nullptr;
    }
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
        h->fd = -1;
        if (e != EWOULDBLOCK && e != EAGAIN) ec = std::error_code(e, std::generic_category());
        return nullptr;
    }
#endif
    return std::make_unique<FolderLock>(std::move(h));
}

}  // namespace kerb::platform
