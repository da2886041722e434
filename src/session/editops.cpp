// The saves of the data tabs' edits, and the first-run extraction.
#include <optional>

#include "core/gamelock.h"
#include "core/paths.h"
#include "peddata/check.h"
#include "session/operations.h"

namespace kerb {

namespace {
// A change, then what it broke of the game's rules that held before it. The
// lock keeps another writer from changing the files between the two checks.
template <class Save>
Problems SaveWithCheck(const AppState& state, const Save& save) {
    std::optional<WriterLock> lock;
    if (state.dataGameFolder) lock.emplace(state.dataGameFolder->Root());
    // The check after the save checks again only what the save changed.
    TextCheckMemo memo;
    const Problems before = CheckGame(state, &memo);
    save();
    return NewProblems(before, CheckGame(state, &memo));
}
}  // namespace

Problems SaveEdit(AppState& state, const std::string& name, const clsPedStat& edited) {
    return SaveWithCheck(state, [&] { SavePedStat(state.dataGameFolder, state.colPedStats, name, edited); });
}

Problems SaveEdit(AppState& state, const std::string& name, const clsPedBehavior& edited) {
    return SaveWithCheck(state, [&] { SavePedBehavior(state.dataGameFolder, state.colPedBehaviors, name, edited); });
}

Problems SaveEdit(AppState& state, const std::string& name, const clsPedGroup& edited) {
    return SaveWithCheck(state, [&] { SavePedGroup(state.dataGameFolder, state.colPedGroups, name, edited); });
}

Problems SaveEdit(AppState& state, const std::string& name, const clsPedDefault& edited) {
    return SaveWithCheck(state, [&] { SavePedDefault(state.dataGameFolder, state.colPedDefaults, name, edited); });
}

bool ExtractOutcome::Complete() const { return alreadyExtracted || (missing.empty() && !stillNeeded); }

namespace {
// The catalogue files an entry still lacks, from the installation's listing
// of each entry's folder (spelled as on disk): one listing per folder, not a
// walk from the root for each file the archive spelled in another case.
void AddMissingFiles(const Installation& install, const ModelCollection* entries,
                     std::vector<std::filesystem::path>& out) {
    if (!entries) return;
    for (const auto& item : *entries) {
        const EntryFilePaths files = Installation::EntryFiles(item.value);
        for (const std::filesystem::path* file : {&files.dff, &files.txd})
            if (!install.EntryFile(file->parent_path(), file->filename().string()).ordinary) out.push_back(*file);
    }
}
}  // namespace

ExtractOutcome ExtractCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                                const ModelCollection* models, const ModelCollection* heads,
                                const ExtractionProgress& progress) {
    if (!game) throw Refused(Refusal::NoGameFolder);
    ExtractOutcome outcome;
    // Whether the first run is still needed is asked under the locks the
    // extraction holds, so two of them at once extract once.
    const WriterLock gameLock(game->Root());
    const WriterLock catalogueLock(install.DataFolder());
    if (!install.ExtractionNeeded()) {
        // Extracting again would take the catalogue's originals from an
        // archive that switches may have changed since.
        outcome.alreadyExtracted = true;
        return outcome;
    }
    outcome.extraction = RunExtraction(install, *game, progress);
    // A catalogue left short is a failure: a switch to a missing entry would fail later.
    AddMissingFiles(install, models, outcome.missing);
    AddMissingFiles(install, heads, outcome.missing);
    outcome.stillNeeded = install.ExtractionNeeded();
    // The game as installed, for the way back to it; a record that cannot be
    // written does not undo the extraction.
    if (outcome.Complete()) {
        try {
            const RecordOutcome r = RecordGameAsInstalled(install, *game);
            outcome.recorded = r.recorded;
            outcome.record = r.text;
        } catch (const Error& e) {
            outcome.record = std::string("The game could not be recorded as installed: ") + e.what();
        }
    }
    return outcome;
}

ResetOutcome PutGameBack(AppState& state, bool force) {
    if (!state.gameFolder) throw Refused(Refusal::NoGameFolder);
    const GameFolder game = *state.gameFolder;
    const WriterLock lock(game.Root());
    ResetOutcome out = ResetGame(state.install, game, force);
    ReadState(state);
    return out;
}

ExtractOutcome ExtractCatalogue(const AppState& state, const ExtractionProgress& progress) {
    return ExtractCatalogue(state.install, state.gameFolder, &state.colModels, &state.colHeads, progress);
}

}  // namespace kerb
