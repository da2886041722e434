#pragma once
#include <string>

namespace kerb {

// Moves the files of one folder into another (created when missing; its parent
// must exist), then removes the first folder. Both paths end with a separator.
// A file already in the target is never overwritten: the newcomer is kept
// under a numbered name. Throws kerb::Error naming the file on failure.
void MoveFolderFiles(const std::string& sourceFolder, const std::string& targetFolder);

// "name" if free in `folder`, else "name.1", "name.2", ... (first free one).
std::string FreeName(const std::string& folder, const std::string& name);

}  // namespace kerb
