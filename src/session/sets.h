#pragma once
// Sets of switches: the game's switches kept under a name (catalogue and own
// models, models and heads), applied at once, their targets restored at once,
// and handed to someone else as one zip file (setarchive.h).
//
// A set is a small text file in the installation's data folder ("sets"), one
// per set, read as outside input: bounded in size and every field checked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "models/restore.h"
#include "session/appstate.h"

namespace kerb {

// Where a switch's files come from.
enum class SetSource { Model, Head, Own };

struct SetSwitch {
    bool head = false;   // the target is a head
    std::string target;  // the target's catalogue id
    SetSource source = SetSource::Model;
    std::string with;     // the source's catalogue id, or the own model's id
    std::string ownName;  // SetSource::Own: the own model's name
};

struct SwitchSet {
    std::string name;
    std::vector<SetSwitch> switches;
};

inline constexpr std::uint64_t kMaxSetFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxSetSwitches = 512;
inline constexpr const char* kSetsFolderName = "sets";
inline constexpr const char* kSetFileExtension = ".kwset";

// The set's text (CR LF line ends), and the set read back from one: throws
// kerb::Error naming `where` and the line for anything not as written here.
std::string SetText(const SwitchSet& set);
SwitchSet ReadSetText(const std::string& text, const std::string& where);
// A set's name as it is kept (CleanOwnName's rule); refuses an empty one.
std::string CheckedSetName(const std::string& name);

// The folder of the installation's sets.
std::filesystem::path SetsFolder(const Installation& install);

struct SetListing {
    std::filesystem::path file;
    SwitchSet set;      // when it could be read
    std::string error;  // else why not
};
// Every set file of the folder, in name order (none when it is not there).
std::vector<SetListing> ListSets(const Installation& install);
// The set of that name (without regard to case). Throws kerb::Error.
SwitchSet FindSet(const Installation& install, const std::string& name);

// Writes the set into the installation's sets folder: over the set of that
// name when `replace`, else refusing when there is one. Throws kerb::Error.
void WriteSet(const Installation& install, const SwitchSet& set, bool replace);
// Throws kerb::Error when a set of that name is there.
void CheckSetFree(const Installation& install, const std::string& name);

// ---- Operations ---------------------------------------------------------------

// The game's whole switches, read afresh (ReadStateOrThrow): each entry whose
// model and textures (now and after a rebuild of the cache) come from one
// other catalogue entry or own model. `left` gets the entries that are
// changed otherwise (half switched, another tool's files), which a set
// cannot hold.
SwitchSet CurrentSwitches(AppState& state, const std::string& name, std::vector<std::string>* left = nullptr);

// Reads the game's switches and writes them as the set `name` (replacing a set
// of that name when `replace`, else refusing). Throws kerb::Error, Refused;
// a set without a switch is refused.
SwitchSet SaveSet(AppState& state, const std::string& name, bool replace, std::vector<std::string>* left = nullptr);

struct SetApplyResult {
    BatchResult applied;   // one item per switch tried, in the set's order
    bool failed = false;   // a switch failed: what was changed was put back
    BatchResult putBack;   // the targets changed before the failure, given back what they had
    bool Complete() const { return !failed && applied.Complete(); }
    // What was done, and after a failure what was put back (CR LF between lines).
    std::string Describe() const;
};

// Checks that every entry the set names is there (Error before anything is
// changed), then under one writer lock makes each switch by SwitchEntry. A
// switch that fails ends the run, and every target the set changed gets what
// the game loaded for it before, again by SwitchEntry.
SetApplyResult ApplySet(AppState& state, const SwitchSet& set, IPrompter& prompter);
// Gives each target of the set that the game does not load as its own its own
// files back, under one writer lock.
BatchResult RestoreSet(AppState& state, const SwitchSet& set, IPrompter& prompter);

// The confirmations (CR LF between lines).
std::string ApplySetQuestion(const SwitchSet& set);
std::string RestoreSetQuestion(const SwitchSet& set);
// "Cop <- Soldier" for each switch, one a line.
std::string DescribeSwitches(const SwitchSet& set);

}  // namespace kerb
