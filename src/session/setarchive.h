#pragma once
// A set handed to someone else: one zip file holding the set and the files of
// the own models it needs, written and read with libarchive. The zip is
// outside input when it comes back: only the names written here are taken
// (no folders of its own, no absolute paths, no "..", no links), every size is
// bounded before it is read, and nothing in it is ever written under a name it
// gives. The own models are checked by the readers like any install.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "session/appstate.h"
#include "session/sets.h"

namespace kerb {

// False in a build without libarchive (the Windows cross build): export and
// import then throw kerb::Error with this text.
bool SetArchivesInBuild();
inline constexpr const char* kSetArchivesNotInBuildText =
    "Export and import of sets are not in this build (it was made without libarchive).";

inline constexpr std::uint64_t kMaxSetArchiveBytes = 256ull << 20;  // the zip file
inline constexpr std::uint64_t kMaxOwnFileBytes = 64ull << 20;      // each model file or dictionary
inline constexpr std::size_t kMaxSetArchiveEntries = 4 + 2 * kMaxSetSwitches;

// The zip's names: the set, and each own model's two files.
inline constexpr const char* kSetEntryName = "set.kwset";
std::string OwnEntryName(const std::string& ownId, const char* extension);  // "own/<id>/<id>.dff"

// Writes the set with the files of every own model it names into `zipFile`,
// whole or not at all. Throws kerb::Error (an own model not in the library).
void ExportSet(const AppState& state, const SwitchSet& set, const std::filesystem::path& zipFile);

struct SetImport {
    SwitchSet set;                      // as saved, naming the own models as this library has them
    std::vector<std::string> warnings;  // what the checks of its own models warned of
};

// Reads a zip written by ExportSet: checks every own model's files as an
// install does (with the game's archives when a game folder is set), adds
// them to the library, and saves the set (replacing one of that name when
// `replace`, else refusing). Anything refused stops the import before the
// library or the sets change. Throws kerb::Error.
SetImport ImportSet(AppState& state, const std::filesystem::path& zipFile, bool replace);

}  // namespace kerb
