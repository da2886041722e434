#include "session/appstate.h"

namespace kerb {

void LoadAllData(AppState& state, ISettingsStore& store) {
    state.sSavePath = LoadSavePath(store);
    state.gameFolder = LoadGameFolder(store);
    LoadCollections(state);
}

void LoadCollections(AppState& state) {
    // A second run discards everything the first one loaded.
    state.colModels = {};
    state.colHeads = {};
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

    LoadModels(state.install, state.colModels, state.problems);
    LoadHeads(state.install, state.colHeads, state.problems);
    LoadPedStats(game, state.colPedStats, state.problems);
    LoadPedBehaviors(state.install, game, state.colThreatAvoidNames, state.colPedBehaviors, state.problems);
    LoadPedGroups(state.install, game, state.colGroupPedNames, state.colPedGroups, state.problems);
    LoadPedDefaults(state.install, game, state.colWalkStyles, state.colPedDefaults, state.problems);
}

void ReadState(AppState& state) {
    state.gameStateError.clear();
    try {
        state.game = ReadGameState(state.gameFolder, state.colModels, state.colHeads, &state.digests);
    } catch (const std::exception& e) {
        state.game = {};
        state.gameStateError = e.what();
    }
}

}  // namespace kerb
