#pragma once
// The user's own models: a model file and a texture dictionary from outside the
// catalogue (a download), checked with the RenderWare readers, kept in a
// per-user library and installed under catalogue entries' names by the switch.
//
// The library is a folder of its own (not the shipped catalogue): one folder
// per own model, holding <id>.dff, <id>.txd and model.des, whose first field
// is the name the user gave it. Its entries are clsModel records like the
// catalogue's, so the switch installs them as it installs catalogue files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/gamefolder.h"
#include "core/prompter.h"
#include "models/catalogue.h"
#include "models/restore.h"
#include "rw/model.h"
#include "rw/texture.h"

namespace kerb {

// The library's folder in the user's data folder.
inline constexpr const char* kOwnModelsFolderName = "own models";
std::filesystem::path OwnModelLibrary(const std::filesystem::path& userDataFolder);

// What the check of a pair of files found. A refusal means the files must not
// go into the game; a warning leaves the choice to the user.
struct OwnFileCheck {
    std::filesystem::path dffFile, txdFile;
    std::string dffBytes, txdBytes;  // as read and checked: these bytes are installed
    rw::Model model;
    rw::TextureDictionary textures;
    std::vector<std::string> refusals, warnings;

    bool Refused() const { return !refusals.empty(); }
    // The refusals (or the warnings), one per line, CR LF between lines.
    std::string Describe() const;
};

// Reads and checks both files: each must be an ordinary, non-empty file the
// readers accept (a clump of RenderWare 3.x with geometry; a PC texture
// dictionary), and fit the game's archives when `game` is given. A material
// naming a texture the dictionary lacks is a warning. Never throws.
OwnFileCheck CheckOwnFiles(const std::filesystem::path& dff, const std::filesystem::path& txd,
                           const std::optional<GameFolder>& game = std::nullopt);

// The name a model gets when the user gives none: the model file's stem.
std::string DefaultOwnName(const std::filesystem::path& dff);
// The name as it is kept: control characters and double quotes left out,
// blanks trimmed, at most 60 characters.
std::string CleanOwnName(const std::string& name);

// Loads every own model of the library (none when the folder is missing or
// empty text). Entries whose files are missing are reported and left out.
void LoadOwnModels(const std::filesystem::path& library, ModelCollection& own, Problems& problems);

// Puts the checked bytes into the library under `name` and returns the entry.
// An entry holding the same two files already is used again (and takes the
// new name). The entry's folder is written under a work name and renamed into
// place, so an entry is whole or not there; the library's lock keeps a
// second writer (another window or command line) out meanwhile. Throws kerb::Error.
clsModel AddOwnModel(const std::filesystem::path& library, const std::string& name, const OwnFileCheck& checked);

struct OwnInstallResult {
    clsModel entry;     // the library's entry that was installed
    BatchResult targets;  // one item per target, in the order given
    bool Complete() const { return targets.Complete(); }
};

// Adds the checked files to the library, then switches each target to them as
// a switch of the tab would (skins step included unless `headMode`). A
// failure other than of one target's halves stops there, leaving the game with
// whole switches only. Throws kerb::Error when the check refused the files
// or the library cannot be written (nothing in the game is changed then).
OwnInstallResult InstallOwnModel(const GameFolder& game, const std::filesystem::path& library,
                                 const std::string& name, const OwnFileCheck& checked,
                                 const std::vector<clsModel>& targets, bool headMode, IPrompter& prompter);

// The confirmation of an install (CR LF between lines).
std::string InstallQuestion(const std::string& name, const std::vector<std::string>& targetNames,
                            const std::vector<std::string>& warnings);

}  // namespace kerb
