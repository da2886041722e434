#pragma once
// What the four game text files share: the game-folder guard, the first-run
// ".old" backup, and the rewrite through a "TEMP" work file.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/settings.h"

namespace kerb {

// The data file `name` in the game's data folder, resolved without regard to case.
std::filesystem::path DataFile(const Folders& folders, const std::string& name);

// First-run backup (name + ".old"), then the file's lines. Throws kerb::Error
// when the file cannot be read; a failed backup is added to `problems`.
std::vector<std::string> LoadDataFileLines(const Folders& folders, const std::string& name, Problems& problems);

// Rewrites the data file from `lines` (CR LF after each) through "TEMP" + name.
void SaveDataFileLines(const Folders& folders, const std::string& name, const std::vector<std::string>& lines);

}  // namespace kerb
