#pragma once
// The operations both front ends offer, each whole: its checks before anything
// is read, the game's writer lock, the work of the lower layers, and what the
// game loads read again afterwards. The window and the command line only word
// and show what these return; neither composes the lower layers itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "models/ownlibrary.h"
#include "models/ownmodel.h"
#include "models/restore.h"
#include "models/switch.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "rw/painter.h"
#include "session/appstate.h"
#include "session/asinstalled.h"
#include "session/pack.h"

namespace kerb {

// Why an operation does not start. Each front end gives the text and adds its
// own advice: the command line names its extract command, the window does not.
enum class Refusal { None, NoGameFolder, NotExtracted, NoOwnLibrary };

inline constexpr const char* kNeedGamePathText = "Please go in the options and specify your GTA3 path.";
// Without the extracted originals a restore would install them missing, and a
// later extraction would take switched models for originals.
inline constexpr const char* kNotExtractedText = "The model files of the catalogue have not been extracted yet";
inline constexpr const char* kNoOwnLibraryText = "There is no folder for own models";

// A refusal as an exception, for an operation called without its check. Its
// text is the refusal's, ending with a full stop.
class Refused : public Error {
public:
    explicit Refused(Refusal why);
    Refusal why;
};

// The first thing that stops a change of the game's archives: no game folder,
// then a catalogue without its originals.
Refusal SwitchRefusal(const AppState& state);
// What stops an own model's install: no game folder, then no library.
Refusal InstallRefusal(const AppState& state);
// What stops the preview of a catalogue entry: the catalogue without its files.
Refusal PreviewRefusal(const AppState& state);

// ---- What the game loads --------------------------------------------------

// The message of a state that could not be read; empty when it was.
std::string StateErrorText(const AppState& state);
// Reads what the game loads afresh (SwitchRefusal first); throws Refused, or
// kerb::Error with StateErrorText when it cannot be read.
void ReadStateOrThrow(AppState& state);

// ---- Switches ---------------------------------------------------------------

// Whether a switch or a restore reads what the game loads afterwards: a
// front end that shows it does; one that ends with it has no use for it. A
// restore that does not read it still checks the kept digests of the files
// it put back against their bytes, so the next read's digests are right.
enum class StateAfter { Read, NotNeeded };

// Installs `replacement`'s files under `target`'s name (the same entry twice:
// its own files again), then reads what the game loads, whatever the switch
// managed, unless `after` says it is not needed. Throws Refused before
// anything is read.
SwitchResult SwitchEntry(AppState& state, const clsModel& target, const clsModel& replacement, bool head,
                         IPrompter& prompter, StateAfter after = StateAfter::Read);
// The skins folder and player.bmp put back when a switch of an older version
// set them aside and nothing needs restoring; what was done, for the user.
std::string PutBackPlayerSkins(AppState& state);
// What switching `target` to `replacement`'s files does to the player's skin,
// for the confirmation; empty when nothing. Throws kerb::Error when the step
// is bound to fail.
std::string SwitchSetsAside(const AppState& state, const clsModel& target, const clsModel& replacement, bool head);
// What installing over `targets` sets aside of the player's skin, for the
// install dialog's note; empty when nothing.
std::string InstallSetsAside(const AppState& state, const std::vector<clsModel>& targets, bool head);
// Gives every entry of EntriesToRestore(state.game) its own files back, from the
// state as last read, then reads the state again (unless `after` says it is
// not needed).
BatchResult RestoreAllEntries(AppState& state, StateAfter after = StateAfter::Read);
// Puts the repair source's texture dictionary back for every drifted entry of
// state.game, then reads the state again.
BatchResult RepairDriftedEntries(AppState& state);

// ---- Own models -------------------------------------------------------------

// The user's two files checked against the game (never throws).
OwnFileCheck CheckOwnFilesFor(const AppState& state, const std::filesystem::path& dff,
                              const std::filesystem::path& txd);
// The checked files drawn as the game would draw them.
rw::RgbImage DrawOwnPreview(const OwnFileCheck& check);
// Adds the checked files to the library and switches each target to them; the
// library's entries and what the game loads are read again afterwards. Throws
// Refused before anything is written.
OwnInstallResult InstallOwn(AppState& state, const std::string& name, const OwnFileCheck& check,
                            const std::vector<clsModel>& targets, bool head, IPrompter& prompter);

// ---- Own models as entries ---------------------------------------------------

// The library's entry named `word` (its name, else its id; "own:" before it is
// taken off). Throws kerb::Error when none or several match.
const clsModel& FindOwn(const AppState& state, const std::string& word);
// Renames the entry (see RenameOwnModel); the library and what the game loads
// are read again afterwards. Throws kerb::Error.
void RenameOwn(AppState& state, const clsModel& entry, const std::string& newName);
// Removes the entry from the library unless the game loads it somewhere: then
// it throws kerb::Error naming those entries, and nothing is removed. The game
// is read afresh under its writer lock first; a state that cannot be read
// refuses too. Without a game folder the entry is removed.
void RemoveOwn(AppState& state, const clsModel& entry);
// The message of a refused removal (CR LF between lines).
std::string OwnInUseText(const std::string& name, const std::vector<std::string>& uses);

// ---- Own models from a downloaded pack ---------------------------------------

// A model of the pack (by its place in pack.models) and the texture dictionary
// that goes with it, checked as CheckOwnFilesFor checks loose files. The
// check's file names are the pack's entries; its messages name them too.
OwnFileCheck CheckPackModelFor(const AppState& state, const Pack& pack, std::size_t model);
// How an entry of the pack is named in messages.
std::string PackFileText(const Pack& pack, const PackFile& file);

// ---- Previews ---------------------------------------------------------------

// A catalogue entry drawn from its own files; any fault is a kerb::Error
// naming the file. The window draws its lists' entries before the first-run
// extraction too (and again after it), so only the second checks PreviewRefusal.
rw::RgbImage DrawEntry(const clsModel& entry);
rw::RgbImage DrawPreviewOf(const AppState& state, const clsModel& entry);
// The entry drawn, written to `file` as a PNG picture, whole or not at all.
void WritePreviewPng(const AppState& state, const clsModel& entry, const std::filesystem::path& file);

// ---- Edits of the game's text files ----------------------------------------

// Saves one record the user edited into the data tabs' game folder, with the
// game's rules checked before and after under the same writer lock; returns
// the problems the save brought (see NewProblems). A save that fails throws
// and changes nothing.
Problems SaveEdit(AppState& state, const std::string& name, const clsPedStat& edited);
Problems SaveEdit(AppState& state, const std::string& name, const clsPedBehavior& edited);
Problems SaveEdit(AppState& state, const std::string& name, const clsPedGroup& edited);
Problems SaveEdit(AppState& state, const std::string& name, const clsPedDefault& edited);

// ---- The first-run extraction -----------------------------------------------

struct ExtractOutcome {
    bool alreadyExtracted = false;   // nothing was done: the originals are there
    ExtractionResult extraction;     // when it ran
    // The catalogue files still missing afterwards, as the entries name them.
    std::vector<std::filesystem::path> missing;
    bool stillNeeded = false;  // the first-run marker is still not there
    // The record of the game as installed, made after a whole extraction: what it says.
    bool recorded = false;
    std::string record;
    // The text files' first-run backups staged at the load that could not be made.
    Problems backups;
    bool Complete() const;
};

// The extraction, if the catalogue still needs it (asked under the locks the
// extraction holds, so two at once extract once), with each caption passed to
// `progress`. Throws Refused without a game folder. `staged`: the first-run
// backups staged at the load (kBackupsWithExtraction), made on every way out:
// by the extraction's flush, else by themselves.
ExtractOutcome ExtractCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                                const ModelCollection* models, const ModelCollection* heads,
                                const ExtractionProgress& progress, ReplaceBatch* staged = nullptr);
ExtractOutcome ExtractCatalogue(const AppState& state, const ExtractionProgress& progress);

// ---- Back to the game as it was --------------------------------------------

// Puts the game back as the first run recorded it (see ResetGame), then reads
// what the game loads again. Throws Refused without a game folder.
ResetOutcome PutGameBack(AppState& state, bool force);

// ---- Archives ---------------------------------------------------------------

struct ArchiveRecord {
    std::string index;                   // its place in the directory, as decimal digits
    std::int32_t offset = 0, size = 0;   // in sectors
    std::string fileName;                // the name it is extracted under
};
// The directory of one of the game's archives, in its order.
std::vector<ArchiveRecord> ReadArchiveRecords(const AppState& state, GameArchive archive);

}  // namespace kerb
