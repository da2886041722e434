#include "session/appstate.h"

#include <set>
#include <system_error>

#include "models/ownmodel.h"
#include "peddata/check.h"
#include "peddata/conventions.h"
#include "peddata/rewrite.h"
#include "session/recovery.h"

namespace kerb {

void LoadAllData(AppState& state, ISettingsStore& store) {
    state.sSavePath = LoadSavePath(store);
    state.gameFolder = LoadGameFolder(store);
    LoadCollections(state);
}

DataLoadAside::DataLoadAside(AppState& state, ISettingsStore& store) {
    // Where no thread can be had, the load is made here and now.
    worker_.Post([&state, &store] { LoadAllData(state, store); });
}

DataLoadAside::~DataLoadAside() {
    try {
        worker_.Wait();
    } catch (...) {
        // Not taken: nobody is left to tell.
    }
}

void DataLoadAside::Take() {
    if (taken_) return;
    taken_ = true;
    worker_.Wait();
}

void LoadCollections(AppState& state, unsigned parts) {
    // A second run discards everything the first one loaded.
    state.colModels = {};
    state.colHeads = {};
    state.colOwnModels = {};
    state.colPedStats = {};
    state.colPedBehaviors = {};
    state.colPedGroups = {};
    state.colThreatAvoidNames = {};
    state.colGroupPedNames = {};
    state.colPedDefaults = {};
    state.colWalkStyles = {};
    state.problems.clear();

    state.dataGameFolder = state.gameFolder;
    const std::optional<GameFolder>& game = state.dataGameFolder;

    // A game without one of its text files does not start, and an
    // installation without a catalogue folder is broken: worth telling
    // whatever is loaded, and one look each.
    Problems& p = state.problems;
    state.stagedBackups.reset();
    std::optional<BackupsInto> staging;
    if ((parts & kBackupsWithExtraction) && game) {
        state.stagedBackups = std::make_shared<ReplaceBatch>();
        staging.emplace(*state.stagedBackups);
    }
    if (parts & kCatalogueData) {
        LoadModels(state.install, state.colModels, p);
        LoadHeads(state.install, state.colHeads, p);
        LoadOwnModels(state.ownLibrary, state.colOwnModels, p);
    } else if (parts & (kModelCatalogueData | kHeadCatalogueData)) {
        if (parts & kModelCatalogueData) LoadModels(state.install, state.colModels, p);
        else ReportMissingCatalogueFolder(state.install, false, p);
        if (parts & kHeadCatalogueData) LoadHeads(state.install, state.colHeads, p);
        else ReportMissingCatalogueFolder(state.install, true, p);
    } else {
        ReportMissingCatalogueFolders(state.install, p);
    }
    if (parts & kPedStatsData)
        LoadPedStats(game, state.colPedStats, p);
    else
        ReportIfMissing(game, DataFileId::PedStats, p);
    if (parts & kPedBehaviorsData)
        LoadPedBehaviors(state.install, game, state.colThreatAvoidNames, state.colPedBehaviors, p);
    else
        ReportIfMissing(game, DataFileId::PedBehaviors, p);
    if (parts & kPedGroupsData)
        LoadPedGroups(state.install, game, state.colGroupPedNames, state.colPedGroups, p);
    else
        ReportIfMissing(game, DataFileId::PedGroups, p);
    if (parts & kPedDefaultsData)
        LoadPedDefaults(state.install, game, state.colWalkStyles, state.colPedDefaults, p);
    else
        ReportIfMissing(game, DataFileId::PedDefaults, p);
}

Problems CheckGame(const AppState& state, TextCheckMemo* memo) {
    Problems problems = CheckGameTextFiles(state.dataGameFolder, memo);
    std::vector<std::string> models, heads;
    for (const auto& item : state.colModels) models.push_back(item.value.sId);
    for (const auto& item : state.colHeads) heads.push_back(item.value.sId);
    Problems catalogue = CheckCatalogue(state.install, state.dataGameFolder, models, heads);
    problems.insert(problems.end(), catalogue.begin(), catalogue.end());
    return problems;
}

Problems NewProblems(const Problems& before, const Problems& after) {
    // A line that broke a rule before is no news, whatever it breaks now; a
    // problem of a whole file is news when its text is.
    auto identity = [](const Problem& p) { return p.line > 0 ? p.file + "\n" + std::to_string(p.line) : FormatProblem(p); };
    std::set<std::string> known;
    for (const Problem& p : before) known.insert(identity(p));
    Problems fresh;
    for (const Problem& p : after)
        if (!known.count(identity(p))) fresh.push_back(p);
    return fresh;
}

namespace {
// The kept digests of the entries' files, doubted (see CatalogueDigests::Doubt).
void DoubtDigestsOf(AppState& state, const std::vector<const clsModel*>& touched) {
    state.digests.UseFile(CatalogueDigestsFile(state.install));
    for (const clsModel* m : touched) {
        const EntryFilePaths files = Installation::EntryFiles(*m);
        state.digests.Doubt(files.dff.string());
        state.digests.Doubt(files.txd.string());
    }
}

// Reads only the folders and collections of `state`; writes only its digests.
void ReadStateInto(AppState& state, GameState& game, std::string& error,
                   const std::vector<const clsModel*>* touched = nullptr) {
    error.clear();
    try {
        state.digests.UseFile(CatalogueDigestsFile(state.install));
        if (touched) DoubtDigestsOf(state, *touched);
        game = ReadGameState(state.gameFolder, state.colModels, state.colHeads, &state.digests, &state.colOwnModels,
                             &state.install);
    } catch (const std::exception& e) {
        game = {};
        error = e.what();
    }
}
}  // namespace

void ReadState(AppState& state) {
    // A switch a kill cut short is settled before its half is read as the game's state.
    SettleBeforeReading(state.gameFolder);
    ReadStateInto(state, state.game, state.gameStateError);
}

void ReadStateAfterRestore(AppState& state, const std::vector<const clsModel*>& touched) {
    ReadStateInto(state, state.game, state.gameStateError, &touched);
}

void KeepDigestsAfterRestore(AppState& state, const std::vector<const clsModel*>& touched) {
    try {
        DoubtDigestsOf(state, touched);
        state.digests.ConfirmDoubted();
        state.digests.Save();
    } catch (const std::exception&) {
        // Only a help: the next read takes what it cannot trust from the bytes.
    }
}

StateReadAside::StateReadAside(AppState& state) : state_(state) {
    // Where no thread can be had, the read is made here and now.
    worker_.Post([this] { ReadStateInto(state_, game_, error_); });
}

StateReadAside::~StateReadAside() {
    try {
        worker_.Wait();
    } catch (...) {
        // ReadStateInto lets nothing out but a failure to keep its message.
    }
}

void StateReadAside::Take() {
    if (taken_) return;
    worker_.Wait();
    taken_ = true;
    state_.game = std::move(game_);
    state_.gameStateError = std::move(error_);
}

}  // namespace kerb
