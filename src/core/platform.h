#pragma once
// The few calls that differ between platforms. Everything else is standard C++.
#include <filesystem>
#include <optional>
#include <string>

namespace kerb::platform {

// Flushes an open-and-closed file's contents to the disk (best effort).
void SyncFile(const std::filesystem::path& file);
// Renames `from` over `to` in one step, replacing `to`.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);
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

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif
// The user's home folder ($HOME, or %USERPROFILE% on Windows); empty when unknown.
std::filesystem::path HomeFolder();
// A text value of the registry ("HKCU" or "HKLM", a key path with backslashes,
// the value's name); nothing when it is absent, and always nothing off Windows.
std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name);

}  // namespace kerb::platform
