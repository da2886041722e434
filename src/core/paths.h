#pragma once
// Case-insensitive resolution of paths that come whole from outside: the game
// folder as the user chose it, a file named on a command line or in a dialog, a
// place found on the machine. Windows matches file names without regard to case
// and the game relies on it; on a case-sensitive file system every component is
// mapped onto what exists on disk. Locations in the game folder and in the
// tool's installation go through GameFolder and Installation (gamefolder.h),
// which keep listings of their folders instead.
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
// Each component is looked up, so the cost grows with the depth of the path.
std::filesystem::path ResolveCase(const std::filesystem::path& p);

// An ordinary file that is neither hidden nor a system file, at `p` as spelled
// (a path that GameFolder or Installation resolved, or one from a listing).
bool IsOrdinaryFile(const std::filesystem::path& p);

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
