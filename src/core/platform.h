#pragma once
// The few calls that differ between platforms. Everything else is standard C++.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kerb::platform {

// Flushes an open-and-closed file's contents to the disk (best effort).
void SyncFile(const std::filesystem::path& file);
// Renames `from` over `to` in one step, replacing `to`.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);
// True when the stream writes to a terminal (a console window on Windows).
bool IsTerminal(std::FILE* stream);
// The folder of the running executable.
std::filesystem::path ExecutableFolder();
// True when a file is hidden or a system file (never on POSIX, by the attribute on Windows).
bool IsHiddenOrSystem(const std::filesystem::path& file);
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
enum class CopyResult { Done, CannotCreate, CannotRead, CannotWrite };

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
                                         CopyWay);
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::int64_t size_ = -1;
};

// Creates `to` (or empties the file there; a link in its place is not
// followed) and fills it with `length` bytes from `offset` of `from`; what
// lies past the end of `from` reads as zeros. On failure the caller removes
// what was written.
CopyResult CopyRangeToNewFile(const RangeSource& from, std::int64_t offset, std::int64_t length,
                              const std::filesystem::path& to, CopyWay way = CopyWay::Fastest);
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

}  // namespace kerb::platform
