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
