/*
 * Supplies the parts of loading and saving that do not depend on a record type: message texts,
 * paths, and reading and replacing the file. The templates in rewrite.h call these around their
 * own scan and rewrite. Load problems are collected in a list so that loading can go on, while a
 * save throws.
 */
#include "peddata/rewrite.h"

#include "core/paths.h"
#include "core/textfile.h"
#include "peddata/conventions.h"

namespace fs = std::filesystem;

namespace kerb {

// The enumerator's value is the index, so the rows must stay in the order of DataFileId and a new
// enumerator needs its row at the same place.
const DataFileTexts& TextsOf(DataFileId file) {
    static const DataFileTexts texts[] = {
        {GameFile::PedStats, "ped statistics", "ped statistics type",
         "a value of {} is empty or holds a blank or a comma, so the line would not read back as written",
         "The ped statistics cannot be edited."},
        {GameFile::PedBehaviors, "ped behaviours", "ped type", "a threat or avoid name of {} is empty or holds a blank or a comma",
         "The ped behaviours cannot be edited."},
        {GameFile::PedGroups, "ped groups", "ped group",
         "a ped name of the group {} is empty, holds a blank or a comma, or begins with #",
         "The ped groups cannot be edited."},
        {GameFile::PedDefaults, "ped definitions", "ped",
         "a value of the ped {} is empty or holds a blank or a comma, so the line would not read back as written",
         "The ped definitions cannot be edited."},
    };
    return texts[static_cast<int>(file)];
}

// Replaces the first "{}" only; a text without one comes back unchanged.
std::string WithName(const char* text, const std::string& name) {
    std::string s = text;
    if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, name);
    return s;
}

// Builds the error without throwing it. `what` must bring its own full stop, as the closing line
// follows directly.
Error SaveRefused(const fs::path& file, const std::string& what) {
    return Error("Could not save " + PathText(file) + ": " + what + "\r\nThe file was left as it was.");
}

fs::path DataFilePath(const GameFolder& game, DataFileId file) { return DataFile(game, TextsOf(file).file); }

std::string ReadDataFileForSave(const fs::path& file) {
    if (!FileExists(file)) throw Error("The game file " + PathText(file) + " was not found.");
    return ReadFileBytes(file);
}

void ReplaceDataFile(const fs::path& file, std::string_view bytes) { SafeReplaceFile(file, bytes); }

std::optional<std::string> ReadDataFileForLoad(const std::optional<GameFolder>& game, DataFileId file,
                                               Problems& problems) {
    if (!game) return std::nullopt;
    const DataFileTexts& t = TextsOf(file);
    try {
        return LoadDataFileBytes(*game, t.file, problems);
    } catch (const Error& e) {
        problems.push_back({PathText(DataFile(*game, t.file)), 0, std::string(e.what()) + " " + t.cannotEdit});
        return std::nullopt;
    }
}

void ReportIfMissing(const std::optional<GameFolder>& game, DataFileId file, Problems& problems) {
    if (!game) return;
    const DataFileTexts& t = TextsOf(file);
    // The path is used in the message even when the file is absent.
    const auto [path, present] = game->Find(t.file);
    if (!present) problems.push_back({PathText(path), 0, DataFileNotFound(path) + " " + t.cannotEdit});
}

}  // namespace kerb
