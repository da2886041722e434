#pragma once
// The few calls that differ between platforms. Everything else is standard C++.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace kerb::platform {

// Flushes an open-and-closed file's contents to the disk; the error when that fails.
std::error_code SyncFile(const std::filesystem::path& file);
// Flushes a folder's entries (a rename, a new file) to the disk. A file system
// that cannot sync a folder is not an error.
std::error_code SyncFolder(const std::filesystem::path& folder);
// Renames `from` over `to` in one step, replacing `to`.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);
// True when the stream writes to a terminal (a console window on Windows).
bool IsTerminal(std::FILE* stream);
// The folder of the running executable.
std::filesystem::path ExecutableFolder();
// True when a file is hidden or a system file (never on POSIX, by the attribute on Windows).
bool IsHiddenOrSystem(const std::filesystem::path& file);
// A file's length and the time it was last written (as std::filesystem gives
// it), from one call where the system has one. Missing: nothing of the name;
// a failure or something not a regular file is never Ok.
struct FileStamp {
    enum Status { Ok, Missing, NotRegular, Failed } status = Failed;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
};
FileStamp StampOf(const std::filesystem::path& file);
// The same for a name already spelled as a string, without a path object
// made of it where the system takes the string as it is.
FileStamp StampOf(const std::string& file);
// What a folder's listing says a name is, without a look at the entry
// itself: a link or an entry the system does not type is looked at when it
// matters.
enum class EntryKind : unsigned char { File, Folder, Link, Other, Unknown };
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Unknown;
};
// The names in `folder` ("." and ".." left out), in the system's order, with
// what each is; false (and `out` empty, the reason in `error` when given)
// when the folder cannot be listed. One pass over the folder, no call per
// entry where the system types them.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& out,
                std::error_code* error = nullptr);
// True where file names are matched without regard to case (Windows).
bool NamesIgnoreCase();
// True when another program holds the file open and lets no one write it, as the
// running game does with its archives on Windows. POSIX has no such locks: false.
bool HeldByAnotherProgram(const std::filesystem::path& file);

// The per-user registry settings of Windows, under HKEY_CURRENT_USER\Software\app\app\section,
// where the window's Qt store keeps them too. Texts are in the system's 8-bit code page, as
// the rest of the core spells file names. Elsewhere there is no registry: Read yields no value
// and Write throws.
bool ReadUserSetting(const std::string& app, const std::string& section, const std::string& key,
                     std::string& value);
void WriteUserSetting(const std::string& app, const std::string& section, const std::string& key,
                      const std::string& value);

// How the bytes of a range copy are moved. Fastest lets the system copy them
// without passing them through the program where it can (copy_file_range,
// then sendfile) and reads and writes them otherwise; the others are there to
// be measured against each other.
enum class CopyWay { Fastest, CopyFileRange, SendFile, ReadWrite };
// Taken: something (a link included) already has the name; nothing was opened.
enum class CopyResult { Done, Taken, CannotCreate, CannotRead, CannotWrite };

// A file opened for reading ranges of it (an archive's data file).
class RangeSource {
public:
    explicit RangeSource(const std::filesystem::path& file);
    ~RangeSource();
    RangeSource(const RangeSource&) = delete;
    RangeSource& operator=(const RangeSource&) = delete;
    bool IsOpen() const;
    // The file's length when it was opened; -1 when it is not open.
    std::int64_t Size() const { return size_; }
    // Up to `length` bytes from `offset` into `out`: the count read (fewer at
    // the end of the file), -1 when reading failed.
    std::int64_t ReadAt(std::int64_t offset, char* out, std::int64_t length) const;

private:
    friend CopyResult CopyRangeToNewFile(const RangeSource&, std::int64_t, std::int64_t, const std::filesystem::path&,
                                         CopyWay, std::error_code*);
    friend class OpenFolder;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::int64_t size_ = -1;
};

// Creates `to` exclusively (anything already there, a link included, is
// neither followed nor emptied: Taken) and fills it with `length` bytes from
// `offset` of `from`; what lies past the end of `from` reads as zeros. On
// failure the caller removes what was written; `error` gets the reason.
CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay way = CopyWay::Fastest,
                              std::error_code* error = nullptr);
// A folder in which many files are made (the first-run extraction makes
// hundreds): held open where the system allows, so that each file is created
// and flushed by its name inside it without the folder being found again.
// Where it cannot be held (Windows, or an open that fails) each call goes by
// the folder's path, with the same results.
class OpenFolder {
public:
    // A link to a folder is followed. `hold` false: never held, each call
    // goes by the path (for a caller that has many open already).
    explicit OpenFolder(std::filesystem::path folder, bool hold = true);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // Calls `name` with each entry's name ("." and ".." apart); the error when
    // the folder cannot be read.
    template <class F>
    std::error_code List(F&& name) const {
        return ListInto(&name, [](void* f, std::string_view n) { (*static_cast<std::remove_reference_t<F>*>(f))(n); });
    }
    // CopyRangeToNewFile for the file `name` in this folder.
    CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                                  const std::string& name, std::error_code* error = nullptr,
                                  CopyWay way = CopyWay::Fastest) const;
    // Asks the system to start writing the file's data to the disk, without
    // waiting (where it can; elsewhere nothing is done): a later flush then
    // finds the work done or under way. Safe from another thread.
    void StartWriteback(const std::string& name) const;
    // True where StartWriteback does anything.
    static bool StartsWriteback();
    // Flushes the file's data to the disk, with what is needed to read it
    // back (its length, its blocks), not its times.
    std::error_code FlushFile(const std::string& name) const;
    // Flushes the folder's entries (the files made in it) to the disk. A file
    // system that cannot sync a folder is not an error.
    std::error_code Flush() const;
    // The file system the folder is on (folders on one share the number);
    // nothing when it is not known.
    std::optional<std::uint64_t> FileSystem() const;
    // Flushes everything written on the folder's file system, by any program,
    // in one call, and reports a failed write to it since the folder was
    // opened (folders' entries included). Not supported where the system has
    // no such call or does not report what failed (Linux before 5.8).
    std::error_code FlushFileSystem() const;

private:
    std::error_code ListInto(void* f, void (*call)(void*, std::string_view)) const;
    std::filesystem::path path_;
    void* listing_ = nullptr;  // POSIX: the folder held open (a DIR), or nothing to go by its path
    int fd_ = -1;              // its descriptor
};

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif
// Creates an empty file at `file` only when nothing is there yet (never
// through a link); false when something was there or it could not be made.
bool CreateNewFile(const std::filesystem::path& file);

// The user's home folder ($HOME, or %USERPROFILE% on Windows); empty when unknown.
std::filesystem::path HomeFolder();
// A text value of the registry ("HKCU" or "HKLM", a key path with backslashes,
// the value's name); nothing when it is absent, and always nothing off Windows.
std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name);

// What went wrong, in words for a message: a full disk is named as such.
std::string Reason(const std::error_code& ec);
// True for the errors of a full disk (no space, quota, file too large for the limit).
bool IsDiskFull(const std::error_code& ec);

// A number that differs between processes running at the same time, for work file names.
std::uint64_t ProcessId();
// True while the process of that number runs (or may run: when it cannot be told).
bool ProcessAlive(std::uint64_t pid);

// A shared library loaded at run time by its file name (the system's search
// path applies), for a part of the program too seldom used to load at every
// start. Never unloaded. Nothing, with the system's reason in `error`, when
// it cannot be loaded (and always on Windows, which links what it needs).
using LibraryFunction = void (*)();
void* LoadSharedLibrary(const std::string& name, std::string& error);
// A function of a library LoadSharedLibrary gave; nullptr when it has none.
LibraryFunction SharedLibraryFunction(void* library, const char* name);

// A file created by this process for writing. Closing without Close() (the
// destructor) does not sync.
class OutFile {
public:
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    std::error_code Write(std::string_view bytes);
    std::error_code Sync();
    std::error_code Close();
    // The permission bits and group of `model` (and its owner when we may set
    // it), so a replacement is what it replaces. Windows keeps them on replace.
    std::error_code TakeModeAndGroupOf(const std::filesystem::path& model);

    struct Handle;
    explicit OutFile(std::unique_ptr<Handle> h);

private:
    std::unique_ptr<Handle> h_;
};

// Creates `file` exclusively and never through a link: when anything (a link
// included) already has the name, nothing is opened and `taken` is set.
// Other failures are in `ec`.
std::unique_ptr<OutFile> CreateExclusive(const std::filesystem::path& file, bool& taken, std::error_code& ec);

// A regular file read whole, refused before reading when it is anything else
// (a folder, a named pipe, a device) or longer than `maxBytes`; opening never
// blocks.
struct ReadResult {
    enum Status { Ok, Missing, NotRegular, TooLarge, Failed } status = Failed;
    std::uint64_t size = 0;  // the file's length when known
    std::error_code ec;
};
ReadResult ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::string& out);

// True when this process may create and rename entries in `folder`.
bool CanChangeFolder(const std::filesystem::path& folder);
// True when this process may write `file` in place.
bool CanWriteFile(const std::filesystem::path& file);

// The advisory lock on a folder that one writer holds while it changes what is
// in it. Other processes that ask for it meanwhile do not get it; it goes with
// the object (and with the process).
class FolderLock {
public:
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    struct Handle;
    explicit FolderLock(std::unique_ptr<Handle> h);

private:
    std::unique_ptr<Handle> h_;
};

// A lock file made as Qt's QLockFile makes it (POSIX only): created exclusively,
// holding this process's number and name, the host's name, the machine's and the
// boot's ids, and locked with flock, so that a program using QLockFile on the same
// name and this one never hold it at once. Removed when the object goes.
class LockFile {
public:
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    struct Handle;
    explicit LockFile(std::unique_ptr<Handle> h);

private:
    std::unique_ptr<Handle> h_;
};

// Takes the lock file `file` as QLockFile::lock() does: waits while another
// process holds it, and removes (under "<file>.rmlock") one that is stale: its
// process is gone from this host, it is from an earlier boot, or it is older than
// `staleAfter` (Qt's default is 30 s). nullptr with `ec` set when it cannot be
// made at all (no permission, a read-only file system).
inline constexpr std::chrono::milliseconds kQtStaleLockTime{30000};
std::unique_ptr<LockFile> TakeLockFile(const std::filesystem::path& file, std::chrono::milliseconds staleAfter,
                                       std::error_code& ec);

// Takes the lock without waiting: nullptr with `ec` clear when another process
// holds it, nullptr with `ec` set when it cannot be taken at all.
std::unique_ptr<FolderLock> TryLockFolder(const std::filesystem::path& folder, std::error_code& ec);

}  // namespace kerb::platform
