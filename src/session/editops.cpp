// The saves of the data tabs' edits, and the first-run extraction.
#include <optional>
#include <unordered_set>

#include "core/gamelock.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "session/asinstalled.h"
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
// A file as the extraction and the catalogue both spell its folder (else it is
// looked up), its name without regard to case.
std::string WrittenKey(const std::filesystem::path& folder, std::string_view name) {
    std::string key = folder.string();
    key += '\n';
    for (char c : name) key += AsciiLower(c);
    return key;
}

// The catalogue files an entry still lacks: those the extraction wrote are
// there (`written`, as WrittenKey); the others from the installation's
// listing of each entry's folder (spelled as on disk): one listing per
// folder, not a walk from the root for each file the archive spelled in
// another case.
void AddMissingFiles(const Installation& install, const ModelCollection* entries,
                     const std::unordered_set<std::string>& written, std::vector<std::filesystem::path>& out) {
    if (!entries) return;
    for (const auto& item : *entries) {
        const EntryFilePaths files = Installation::EntryFiles(item.value);
        for (const std::filesystem::path* file : {&files.dff, &files.txd}) {
            if (written.count(WrittenKey(file->parent_path(), file->filename().string()))) continue;
            if (!install.EntryFile(file->parent_path(), file->filename().string()).ordinary) out.push_back(*file);
        }
    }
}

// The replaces staged at the load (the text files' first-run backups), made
// by themselves where the extraction does not make them.
void CommitAlone(ReplaceBatch* staged, Problems& problems) {
    if (staged && !staged->WorkFiles().empty()) AddBackupProblems(staged->Commit(), problems);
}
}  // namespace

ExtractOutcome ExtractCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                                const ModelCollection* models, const ModelCollection* heads,
                                const ExtractionProgress& progress, ReplaceBatch* staged) {
    if (!game) throw Refused(Refusal::NoGameFolder);
    ExtractOutcome outcome;
    // Whether the first run is still needed is asked under the locks the
    // extraction holds, so two of them at once extract once.
    const WriterLock gameLock(game->Root());
    const WriterLock catalogueLock(install.DataFolder());
    if (!install.ExtractionNeeded()) {
        CommitAlone(staged, outcome.backups);
        // Extracting again would take the catalogue's originals from an
        // archive that switches may have changed since.
        outcome.alreadyExtracted = true;
        return outcome;
    }
    // The record's digests of the archives are taken while the extraction
    // copies: the archives are only read until the record is made.
    ArchiveDigestsAhead digests(install, *game);
    try {
        outcome.extraction = RunExtraction(install, *game, progress, staged);
    } catch (...) {
        try {
            CommitAlone(staged, outcome.backups);
        } catch (...) {
            // The extraction's failure is the one the user hears of.
        }
        throw;
    }
    AddBackupProblems(outcome.extraction.alongsideFailed, outcome.backups);
    // A catalogue left short is a failure: a switch to a missing entry would fail later.
    std::unordered_set<std::string> written;
    for (const std::filesystem::path& f : outcome.extraction.written)
        written.insert(WrittenKey(f.parent_path(), f.filename().string()));
    AddMissingFiles(install, models, written, outcome.missing);
    AddMissingFiles(install, heads, written, outcome.missing);
    outcome.stillNeeded = !outcome.extraction.markerWritten && install.ExtractionNeeded();
    // The game as installed, for the way back to it; a record that cannot be
    // written does not undo the extraction.
    if (outcome.Complete()) {
        try {
            const RecordOutcome r = RecordGameAsInstalled(install, *game, &digests);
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
    return ExtractCatalogue(state.install, state.gameFolder, &state.colModels, &state.colHeads, progress,
                            state.stagedBackups.get());
}

}  // namespace kerb
