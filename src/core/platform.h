#pragma once
// The few calls that differ between platforms. Everything else is standard C++.
#include <filesystem>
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

}  // namespace kerb::platform
