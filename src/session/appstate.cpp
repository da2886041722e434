#include "session/appstate.h"

namespace kerb {

void LoadAllData(AppState& state, ISettingsStore& store) {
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

    state.folders.Load(state.installFolder, store);

    LoadModels(state.folders, state.colModels, state.problems);
    LoadHeads(state.folders, state.colHeads, state.problems);
    LoadPedStats(state.folders, state.colPedStats, state.problems);
    LoadPedBehaviors(state.folders, state.colThreatAvoidNames, state.colPedBehaviors, state.problems);
    LoadPedGroups(state.folders, state.colGroupPedNames, state.colPedGroups, state.problems);
    LoadPedDefaults(state.folders, state.colWalkStyles, state.colPedDefaults, state.problems);
}

void ReadState(AppState& state) {
    state.gameStateError.clear();
    try {
        state.game = ReadGameState(state.folders, state.colModels, state.colHeads, &state.digests);
    } catch (const std::exception& e) {
        state.game = {};
        state.gameStateError = e.what();
    }
}

}  // namespace kerb
