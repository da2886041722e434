#pragma once
// Case-insensitive resolution of paths. Windows matches file names without
// regard to case and the game relies on it; on a case-sensitive file system
// every component is mapped onto what exists on disk. Game locations go
// through GameFolder (gamefolder.h), which keeps listings of the folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

// Maps every component of `p` onto an existing entry whose name matches it
// without regard to case (an exact match wins). A component that matches
// nothing keeps its own spelling, and so do the ones after it, so a file the
// tool creates lands in the folder that really exists.
std::filesystem::path ResolveCase(const std::filesystem::path& p);

// The entry of `folder` (spelled as on disk) whose name matches `name`
// without regard to case: a look at the exact name, else one listing of the
// folder; nothing when there is none. Its cost does not grow with the depth
// of the folder, as ResolveCase's does.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, std::string_view name);

// Existence tests through the resolver.
bool FileExists(const std::filesystem::path& p);     // an ordinary file
bool FolderExists(const std::filesystem::path& p);   // a folder
bool AnythingExists(const std::filesystem::path& p); // a file or a folder

// The platform's separator as text ("/" or "\\").
std::string Sep();
// `folder` with exactly one trailing platform separator.
std::string WithTrailingSep(std::string folder);

}  // namespace kerb

namespace kerb {
// Immediate subfolders / ordinary files of a folder, as full paths, in name
// order (without regard to case). Hidden and system files are not listed.
// Throws kerb::Error when the folder cannot be listed.
// A folder already spelled as on disk (from a listing) needs no resolving.
enum class Spelling { Resolve, AsOnDisk };
std::vector<std::filesystem::path> ListSubfolders(const std::filesystem::path& folder,
                                                  Spelling spelling = Spelling::Resolve);
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder);
}  // namespace kerb
