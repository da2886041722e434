#pragma once
// What the four game text files share: the game-folder guard, the first-run
// ".old" backup, and the rewrite through a "TEMP" work file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

// A data file of the game, resolved without regard to case.
std::filesystem::path DataFile(const GameFolder& game, GameFile file);

// First-run backup (name + ".old"), then the file's lines. Throws kerb::Error
// when the file cannot be read; a failed backup is added to `problems`.
std::vector<std::string> LoadDataFileLines(const GameFolder& game, GameFile file, Problems& problems);
std::string LoadDataFileBytes(const GameFolder& game, GameFile file, Problems& problems);

// The same, with a file that cannot be read reported (followed by what then
// cannot be done) instead of thrown; nothing when it could not be read.
std::optional<std::vector<std::string>> LoadDataFileOrReport(const GameFolder& game, GameFile file,
                                                             Problems& problems, const std::string& consequence);

// A list file of the tool's data folder into `into`: one name a line, taken as
// it stands; empty lines skipped, a repeated name reported and skipped.
void LoadListFile(const Installation& install, ToolFile file, TextCollection& into, Problems& problems,
                  const std::string& consequence);

// Rewrites the data file from `lines` (CR LF after each) through "TEMP" + its name.
void SaveDataFileLines(const GameFolder& game, GameFile file, const std::vector<std::string>& lines);

// The data file's lines as they stand now, for a saver. Throws kerb::Error
// naming the file when it is missing or cannot be read (nothing is created).
std::vector<std::string> ReadDataFileLinesForSave(const GameFolder& game, GameFile file);

// A decimal number as the files and the tabs give it: an optional sign, digits
// and an optional fraction ("007", "-1.5", "2.", ".5"); no exponent, no blanks.
// Converted to a whole number without floating point, so no locale and no
// rounding error plays a part. Magnitudes far beyond 16 bits saturate.
enum class Rounding { Down, HalfToEven };
std::optional<std::int32_t> DecimalToInteger(std::string_view text, Rounding rounding);
bool FitsInt16(std::int32_t value);

}  // namespace kerb
