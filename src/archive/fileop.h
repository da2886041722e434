#pragma once
#include <filesystem>
#include <string>

#include "core/error.h"

namespace kerb {

// Thrown by MoveFolderFiles when every file was moved but the source folder
// itself could not be removed (it still holds a subfolder, for instance).
class FolderNotRemovedError : public Error {
public:
    using Error::Error;
};

// Moves the files of one folder into another (created when missing; its parent
// must exist), then removes the first folder. Both are resolved without regard to case.
// A file already in the target is never overwritten: the newcomer is kept
// under a numbered name. Throws kerb::Error naming the file on failure.
void MoveFolderFiles(const std::filesystem::path& sourceFolder, const std::filesystem::path& targetFolder);

// Copies one file to `to` (a free name on another file system) through a work
// file beside it, synced, then renamed into place; a link is made again as the
// link it is. A failure removes the work file and leaves `from` as it was; a
// full disk is named as such. Throws kerb::Error.
void CopyAcross(const std::filesystem::path& from, const std::filesystem::path& to);

// "name" if free in `folder`, else "name.1", "name.2", ... (first free one).
std::string FreeName(const std::filesystem::path& folder, const std::string& name);

}  // namespace kerb
