// Windows: the calls of platform.h.
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "error.h"

#include <io.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace kerb::platform {

namespace {
// Wraps the calling thread's last Win32 error, so it has to be called before any other API call
// that could overwrite that value.
std::error_code LastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }
}  // namespace

// ---------------------------------------------------------------- syncing

std::error_code SyncFile(const fs::path& file) {
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE although nothing is
    // written. Sharing reads and writes lets the flush work while others have the file open,
    // provided their own share modes allow it.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    std::error_code ec;
    // The error is taken before CloseHandle, which could change the thread's last error.
    if (!FlushFileBuffers(h)) ec = LastError();
    CloseHandle(h);
    return ec;
}

// Always reports success, so callers can run the same file-then-folder sequence without a special
// case here.
std::error_code SyncFolder(const fs::path& folder) {
    // Renames are made with MOVEFILE_WRITE_THROUGH; a folder has no handle to flush.
    (void)folder;
    return {};
}

void ReplaceByRename(const fs::path& from, const fs::path& to) {
    // ReplaceFileW keeps the replaced file's attributes and access rights;
    // where it cannot be used (no file there yet, some network shares) a plain
    // replacing move does the job.
    // Windows refuses to replace a read-only file; say so before trying.
    const DWORD attrs = GetFileAttributesW(to.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the read-only bit
    // is tested; otherwise a missing target would look read-only.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        throw Error("Could not replace " + to.string() + ": the file is read-only.");
    if (attrs != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return;
    // Reached when the target's attributes could not be read or ReplaceFileW failed. Only this
    // call's error is reported; the one from ReplaceFileW is dropped. WRITE_THROUGH makes the move
    // wait until it is on disk, which SyncFolder relies on.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
            throw Error("Could not replace " + to.string() +
                        ": it is in use by another program (is the game running?). Close the game first, then try again.");
        throw Error("Could not replace " + to.string() + ": " + Reason(std::error_code(static_cast<int>(err), std::system_category())));
    }
}

// A null stream counts as no terminal; the test comes first because _fileno needs a real stream.
bool IsTerminal(std::FILE* stream) {
    return stream && _isatty(_fileno(stream)) != 0;
}

std::filesystem::path ExecutableFolder() {
    wchar_t buf[32768];
    // n is the length without the terminator. On failure it is 0, which gives an empty path.
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return fs::path(std::wstring(buf, n)).parent_path();
}

// Returns true only for a complete listing. If the folder cannot be opened, or an error comes
// halfway, out ends up empty and the cause goes to error when that is not null; on success error
// is left untouched.
bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& out, std::error_code* error) {
    out.clear();
    std::error_code ec;
    // An empty path means the current folder; directory_iterator would fail on an empty one.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) {
        if (error) *error = ec;
        return false;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code e2;
        // Asks about the entry itself rather than a link's target. It has its own error code, so
        // one unreadable entry is listed as Unknown and does not end the loop or fail the listing.
        const fs::file_status st = it->symlink_status(e2);
        EntryKind kind = EntryKind::Unknown;
        if (!e2) {
            if (fs::is_symlink(st)) kind = EntryKind::Link;
            else if (fs::is_regular_file(st)) kind = EntryKind::File;
            else if (fs::is_directory(st)) kind = EntryKind::Folder;
            else kind = EntryKind::Other;
        }
        out.push_back({it->path().filename().string(), kind});
    }
    if (ec) {
        // A failed increment ends the loop, so the entries gathered so far are only a part and are
        // thrown away.
        out.clear();
        if (error) *error = ec;
    }
    return !ec;
}

// A file whose attributes cannot be read, a missing one included, counts as neither hidden nor
// system.
bool IsHiddenOrSystem(const fs::path& file) {
    DWORD a = GetFileAttributesW(file.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

FileStamp StampOf(const std::filesystem::path& file) {
    FileStamp f;
    // Two calls, so the time is the one std::filesystem gives (and digests kept
    // by it still match); something not a regular file is Failed here.
    std::error_code ec;
    f.size = std::filesystem::file_size(file, ec);
    if (ec) {
        // Only an absent file is Missing. A folder or a refused access becomes Failed, so callers
        // can tell "not there" from "could not look".
        f.status = ec == std::errc::no_such_file_or_directory ? FileStamp::Missing : FileStamp::Failed;
        return f;
    }
    f.time = std::filesystem::last_write_time(file, ec);
    // A file that vanishes between the two calls ends here as Failed, not Missing, with its size
    // already filled in.
    f.status = ec ? FileStamp::Failed : FileStamp::Ok;
    return f;
}

FileStamp StampOf(const std::string& file) {
    return StampOf(std::filesystem::path(file));
}

bool NamesIgnoreCase() {
    return true;
}

// True only for a sharing or lock violation. A missing file or a refused access also fails to
// open, but gives false, so false does not mean the file can be written.
bool HeldByAnotherProgram(const std::filesystem::path& file) {
    // Ask for write access while sharing everything ourselves: only someone else's
    // share mode can make this fail with a sharing or lock violation.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Read straight after the failed open, before another call can replace it.
    const DWORD err = GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

namespace {
// Converts from the ANSI code page in two calls: the first measures, the second fills. The length
// is passed explicitly, so no terminator is counted and embedded nulls survive. Empty text returns
// early because the API rejects a length of 0.
std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
// The reverse of Wide, with the same two calls. Characters the ANSI code page lacks are replaced
// by its default character, so a round trip can lose them.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
// The app name appears twice: app "A" with section "S" gives Software\A\A\S. Reading and writing
// both build the key here, so they cannot drift apart.
std::wstring SettingsKey(const std::string& app, const std::string& section) {
    return L"Software\\" + Wide(app) + L"\\" + Wide(app) + L"\\" + Wide(section);
}
}  // namespace

// Leaves value untouched whenever it returns false, which happens for a missing key, a missing
// entry or an entry that is not text.
bool ReadUserSetting(const std::string& app, const std::string& section, const std::string& key,
                     std::string& value) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    const std::wstring name = Wide(key);
    DWORD type = 0, bytes = 0;
    // With no buffer this call only reports the type and the size in bytes.
    LONG rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &bytes);
    std::wstring data;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Sizes from the registry are in bytes, and stored text may lack its terminator. For 10
        // bytes this makes room for 6 wide characters; after the read it is cut back to 5, and
        // trailing nulls are then stripped.
        data.resize(bytes / sizeof(wchar_t) + 1);
        rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
        data.resize(bytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
    } else {
        // A failed query and a value of another type are folded into one failure, so the key is
        // still closed below before returning.
        rc = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return false;
    value = Narrow(data);
    return true;
}

void WriteUserSetting(const std::string& app, const std::string& section, const std::string& key,
                      const std::string& value) {
    HKEY k;
    // Creates the key if it is absent and opens it otherwise, so the first write for an app needs
    // no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        throw Error("Could not open the settings of " + app + " in the registry.");
    const std::wstring data = Wide(value);
    // The size is in bytes and must count the terminator: "abc" is stored as (3 + 1) * 2 = 8
    // bytes.
    const LONG rc = RegSetValueExW(k, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    // Closed before the result is checked, so the throw below does not leak the key.
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) throw Error("Could not save the setting " + key + " of " + app + " in the registry.");
}

// The constructor does not throw: any failure leaves handle_ unset, and callers must ask IsOpen
// before relying on the source.
RangeSource::RangeSource(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER n;
    // Pipes and devices can be opened by name too, but have no fixed size or offsets to read at,
    // so only disk files are accepted.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n)) {
        CloseHandle(h);
        return;
    }
    handle_ = h;
    size_ = n.QuadPart;
}

RangeSource::~RangeSource() {
    // Null is the one "not open" value here; INVALID_HANDLE_VALUE is never stored in handle_.
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool RangeSource::IsOpen() const { return handle_ != nullptr; }

// Returns the number of bytes read, which is less than length only when the file ends first, or -1
// on an error, even if earlier rounds had read something.
std::int64_t RangeSource::ReadAt(std::int64_t offset, char* out, std::int64_t length) const {
    std::int64_t got = 0;
    while (got < length) {
        // The position travels with each call, so a read does not depend on where an earlier one
        // left the file pointer. It is split into two 32-bit halves: 5 GiB is 0x140000000, giving
        // OffsetHigh 1 and Offset 0x40000000.
        OVERLAPPED at{};
        const std::int64_t pos = offset + got;
        at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        // ReadFile takes a 32-bit count, so long ranges are read in pieces of at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(length - got, 1 << 30));
        DWORD n = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out + got, want, &n, &at)) {
            // With an explicit offset, reading at or past the end is reported as this error rather
            // than as 0 bytes; it is a normal end.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Copies a range into a file that must not exist yet. The CopyWay argument is ignored, as there is
// one way to copy here. After CannotRead or CannotWrite the partial file stays on disk, so
// removing it is up to the caller.
CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay, std::error_code* error) {
    std::error_code scratch;
    // why always refers to something, so the code below can set it without checking whether the
    // caller wanted the error.
    std::error_code& why = error ? *error : scratch;
    why.clear();
    // CREATE_NEW makes the existence check and the creation one step, and share mode 0 keeps
    // others from opening the file until it is complete.
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // An existing file is an outcome of its own: Taken comes back with the error left clear.
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return CopyResult::Taken;
        why = std::error_code(static_cast<int>(e), std::system_category());
        return CopyResult::CannotCreate;
    }
    // At most 1 MiB, and no more than the range needs: 1000 bytes get a 1000-byte buffer, while 3
    // MiB go through in three rounds.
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
            // A write that stores too few bytes without setting an error is reported as a full
            // disk.
            why = written != n && GetLastError() == ERROR_SUCCESS ? std::error_code(ERROR_DISK_FULL, std::system_category())
                                                                  : LastError();
            result = CopyResult::CannotWrite;
            break;
        }
        done += n;
    }
    // The source ended early, yet the new file still gets its full length: with length 100 and 60
    // bytes read, the end is set at 100. The result stays Done.
    if (result == CopyResult::Done && done < length) {
        LARGE_INTEGER end;
        end.QuadPart = length;
        if (!SetFilePointerEx(out, end, nullptr, FILE_BEGIN) || !SetEndOfFile(out)) result = CopyResult::CannotWrite;
    }
    // A failed close spoils a copy that had succeeded, but does not replace an earlier, more
    // telling result.
    if (!CloseHandle(out) && result == CopyResult::Done) result = CopyResult::CannotWrite;
    return result;
}

// ---------------------------------------------------------------- a folder held open

// Windows holds no folder open here: each call goes by the folder's path.
OpenFolder::OpenFolder(fs::path folder, bool) : path_(std::move(folder)) {}

OpenFolder::~OpenFolder() = default;

// The name handed to call points into a temporary string, so it is valid only during that call and
// must be copied to be kept. Names seen before an error have already been passed on.
std::error_code OpenFolder::ListInto(void* f, void (*call)(void*, std::string_view)) const {
    std::error_code ec;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) call(f, it->path().filename().string());
    return ec;
}

CopyResult OpenFolder::CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                                          const std::string& name, std::error_code* error, CopyWay way) const {
    // The platform:: prefix is needed: inside the class the plain name finds this member, not the
    // free function.
    return platform::CopyRangeToNewFile(from, offset, length, path_ / name, way, error);
}

void OpenFolder::StartWriteback(const std::string&) const {}

// Tells callers that StartWriteback does nothing here, so data reaches the disk for certain only
// through FlushFile.
bool OpenFolder::StartsWriteback() { return false; }

std::error_code OpenFolder::FlushFile(const std::string& name) const { return SyncFile(path_ / name); }

std::error_code OpenFolder::Flush() const { return SyncFolder(path_); }

std::optional<std::uint64_t> OpenFolder::FileSystem() const { return std::nullopt; }

// Always an error, never a silent success, so a caller cannot mistake it for a finished flush and
// must flush file by file.
std::error_code OpenFolder::FlushFileSystem() const { return std::make_error_code(std::errc::not_supported); }

// False covers both a name already in use and any other failure; the two are not told apart.
bool CreateNewFile(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::filesystem::path HomeFolder() {
    // An unset and an empty variable are treated alike, and both give an empty path.
    if (const wchar_t* v = _wgetenv(L"USERPROFILE"); v && *v) return std::filesystem::path(v);
    return {};
}

std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name) {
    // Only the short names HKCU and HKLM are known, in exactly this spelling; anything else yields
    // no value.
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
    // Cuts at the first null, dropping the terminator and the spare character the buffer was
    // given.
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    return std::filesystem::path(buf).string();
}

// ---------------------------------------------------------------- errors

bool IsDiskFull(const std::error_code& ec) {
    if (!ec) return false;
    // On Windows the system category holds raw Win32 codes, so these are compared by number. Codes
    // of other categories, such as those made with make_error_code, fall through to the portable
    // conditions below.
    if (ec.category() == std::system_category())
        return ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL ||
               ec.value() == 1295 /* quota exceeded */;
    return ec == std::errc::no_space_on_device || ec == std::errc::file_too_large
#ifdef EDQUOT
           || (ec.category() == std::generic_category() && ec.value() == EDQUOT)
#endif
        ;
}

std::uint64_t ProcessId() {
    return GetCurrentProcessId();
}

bool ProcessAlive(std::uint64_t pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Being refused access proves that the process exists, so it counts as alive; other failures
    // to open it count as gone.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

// What POSIX builds load late is linked into the program here.
void* LoadSharedLibrary(const std::string& name, std::string& error) {
    error = name + " is not loaded at run time on Windows";
    return nullptr;
}

LibraryFunction SharedLibraryFunction(void*, const char*) { return nullptr; }

// ---------------------------------------------------------------- files written

struct OutFile::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
};

OutFile::OutFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

// A destructor cannot report a failed close, so a writer that cares must call Close itself first.
OutFile::~OutFile() { (void)Close(); }

std::error_code OutFile::Write(std::string_view bytes) {
    if (h_->h == INVALID_HANDLE_VALUE) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so larger text goes out in pieces of at most 1 GiB. The
        // view is advanced by what was really written, which also handles short writes.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)), done = 0;
        if (!WriteFile(h_->h, bytes.data(), chunk, &done, nullptr)) return LastError();
        // Without this check a write that succeeds with 0 bytes would loop forever.
        if (done == 0) return std::error_code(ERROR_DISK_FULL, std::system_category());
        bytes.remove_prefix(done);
    }
    return {};
}

std::error_code OutFile::Sync() {
    if (h_->h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h_->h)) return LastError();
    return {};
}

std::error_code OutFile::Close() {
    std::error_code ec;
    // h_ is null once the object has been moved from.
    if (!h_) return ec;
    if (h_->h != INVALID_HANDLE_VALUE && !CloseHandle(h_->h)) ec = LastError();
    // Reset even after a failed close, so a second Close, or the destructor after it, does nothing
    // and a later Write is refused.
    h_->h = INVALID_HANDLE_VALUE;
    return ec;
}

std::error_code OutFile::TakeModeAndGroupOf(const fs::path& model) {
    (void)model;  // ReplaceFileW carries them over
    return {};
}

// A null result has two meanings: taken is true if the name exists, and otherwise ec holds the
// reason. They are never both set.
std::unique_ptr<OutFile> CreateExclusive(const fs::path& file, bool& taken, std::error_code& ec) {
    taken = false;
    ec.clear();
    auto h = std::make_unique<OutFile::Handle>();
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
    return std::make_unique<OutFile>(std::move(h));
}

// ---------------------------------------------------------------- files read

ReadResult ReadRegularFile(const fs::path& file, std::uint64_t maxBytes, std::string& out) {
    ReadResult r;
    out.clear();
    const DWORD attrs = GetFileAttributesW(file.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        r.ec = LastError();
        const DWORD e = GetLastError();
        // Both codes mean the file is absent: either its name or a folder on the way to it does
        // not exist.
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
    // Closes the handle on every return below. LastError is evaluated before this destructor runs,
    // so the close cannot disturb it.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    // Names can also lead to a device or a pipe, which passes the folder test above.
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
    // Checked before out is resized, so an oversized file costs no memory; r.size still tells the
    // caller how large it is.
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
        // The file became shorter after its size was taken. out is then cut to what was read and
        // the result is still Ok; growth is ignored, as the loop stops at the first size.
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    r.status = ReadResult::Ok;
    return r;
}

bool CanChangeFolder(const fs::path& folder) {
    // The read-only attribute of a folder means nothing on Windows: try it.
    const fs::path probe = folder / ("~kerbwright-probe-" + std::to_string(ProcessId()));
    // DELETE_ON_CLOSE removes the probe with its handle, and CREATE_NEW makes sure an existing
    // file is never opened and then deleted.
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Opens with OPEN_EXISTING and writes nothing, so the contents stay as they are. A missing file,
// or one another program refuses to share for writing, gives false.
bool CanWriteFile(const fs::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// ---------------------------------------------------------------- the lock

struct FolderLock::Handle {
    HANDLE h = nullptr;  // the folder's named semaphore, taken
};

FolderLock::FolderLock(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

FolderLock::~FolderLock() {
    // Only a lock that was really taken gets here with a handle; releasing a count that was not
    // taken would let two holders in.
    if (h_->h) {
        ReleaseSemaphore(h_->h, 1, nullptr);
        CloseHandle(h_->h);
    }
}

// Never waits. A null result with ec clear means someone else holds the folder; with ec set, the
// lock could not be tried.
std::unique_ptr<FolderLock> TryLockFolder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    auto h = std::make_unique<FolderLock::Handle>();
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
    // Names of kernel objects are case-sensitive while folder names normally are not, so case is
    // folded before hashing.
    CharUpperBuffW(real.data(), n);
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: a name without the path's backslashes
    for (wchar_t c : real) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    std::wstring name = L"Local\\kerbwright-writer-";
    // Writes the hash as 16 hex digits, the highest first: shift 60 gives the top four bits, shift
    // 0 the lowest.
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    // The starting count of 1 applies only when the semaphore is new; if the name exists, this
    // opens it with its present count.
    h->h = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    if (!h->h) {
        ec = LastError();
        return nullptr;
    }
    // A timeout of 0 takes the count if it is free and returns at once if not. Handle has no
    // destructor, so the semaphore must be closed by hand here.
    if (WaitForSingleObject(h->h, 0) != WAIT_OBJECT_0) {
        CloseHandle(h->h);
        h->h = nullptr;
        return nullptr;
    }
    return std::make_unique<FolderLock>(std::move(h));
}

}  // namespace kerb::platform
