// The only file with platform-specific calls.
#include "platform.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "error.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif
#include <cerrno>
#endif

namespace kerb::platform {

void SyncFile(const std::filesystem::path& file) {
#ifdef _WIN32
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
#else
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // Windows refuses to replace a read-only file; say so before trying.
    const DWORD attrs = GetFileAttributesW(to.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        throw Error("Could not replace " + to.string() + ": the file is read-only.");
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
            throw Error("Could not replace " + to.string() +
                        ": it is in use by another program (is the game running?). Close the game first, then try again.");
        throw Error("Could not replace " + to.string() + ": " + std::system_category().message(static_cast<int>(err)));
    }
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw Error("Could not replace " + to.string() + ": " + ec.message());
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
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return p.parent_path();
#endif
}

bool IsHiddenOrSystem(const std::filesystem::path& file) {
#ifdef _WIN32
    DWORD a = GetFileAttributesW(file.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#else
    // Dot files are the hidden files of POSIX systems.
    auto name = file.filename().string();
    return !name.empty() && name[0] == '.';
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
    if (!GetFileSizeEx(h, &n)) {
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
                              const std::filesystem::path& to, CopyWay) {
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return CopyResult::CannotCreate;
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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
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

}  // namespace

CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay way) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return CopyResult::CannotCreate;
    const int in = from.fd_;
    // Never more than the source holds: the rest is zeros, written below.
    const std::int64_t available = std::max<std::int64_t>(0, std::min(length, from.size_ - offset));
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
    if (result == CopyResult::Done && moved < length && ::ftruncate(out, static_cast<off_t>(length)) != 0)
        result = CopyResult::CannotWrite;
    if (::close(out) != 0 && result == CopyResult::Done) result = CopyResult::CannotWrite;
    return result;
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

}  // namespace kerb::platform
