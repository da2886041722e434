#pragma once
// What the four game text files share: the first-run ".old" backup, the tool's
// list files, and the decimal numbers of the files and the tabs. The load and
// the save of the files themselves are in rewrite.h.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"
#include "core/replacebatch.h"

namespace kerb {

// A data file of the game, resolved without regard to case.
std::filesystem::path DataFile(const GameFolder& game, GameFile file);

// "The game file FILE was not found."
std::string DataFileNotFound(const std::filesystem::path& file);

// First-run backup (name + ".old"), then the file's bytes. Throws kerb::Error
// when the file cannot be read; a failed backup is added to `problems`.
std::string LoadDataFileBytes(const GameFolder& game, GameFile file, Problems& problems);

// While one lives, the first-run backups this thread's loads make go into
// `batch` (their work files written, nothing flushed or renamed yet) instead of
// being made one by one: a flush that follows (the first-run extraction's)
// covers them, and whoever holds the batch commits it.
class BackupsInto {
public:
    explicit BackupsInto(ReplaceBatch& batch);
    ~BackupsInto();
    BackupsInto(const BackupsInto&) = delete;
    BackupsInto& operator=(const BackupsInto&) = delete;

private:
    ReplaceBatch* previous_;
};
// The failed backups of a batch, as the load reports a failed backup.
void AddBackupProblems(const std::vector<ReplaceBatch::Failure>& failed, Problems& problems);

// A list file of the tool's data folder into `into`: one name a line, taken as
// it stands; empty lines skipped, a repeated name reported and skipped.
void LoadListFile(const Installation& install, ToolFile file, TextCollection& into, Problems& problems,
                  const std::string& consequence);


// A decimal number as the files and the tabs give it: an optional sign, digits
// and an optional fraction ("007", "-1.5", "2.", ".5"); no exponent, no blanks.
// Converted to a whole number without floating point, so no locale and no
// rounding error plays a part. Magnitudes far beyond 16 bits saturate.
enum class Rounding { Down, HalfToEven };
std::optional<std::int32_t> DecimalToInteger(std::string_view text, Rounding rounding);
bool FitsInt16(std::int32_t value);

}  // namespace kerb
