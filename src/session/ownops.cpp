// The operations on the library of own models as entries: found, renamed, removed.
#include <optional>

#include "core/gamelock.h"
#include "session/operations.h"
#include "session/ownreload.h"

namespace kerb {


const clsModel& FindOwn(const AppState& state, const std::string& word) {
    const std::string bare = word.starts_with(kOwnPrefix) ? word.substr(kOwnPrefix.size()) : word;
    return FindOwnEntry(state.colOwnModels, bare);
}

void RenameOwn(AppState& state, const clsModel& entry, const std::string& newName) {
    if (state.ownLibrary.empty()) throw Refused(Refusal::NoOwnLibrary);
    const clsModel copy = entry;  // the collection is loaded again below
    const ReloadOwnModels after(state);
    RenameOwnModel(state.colOwnModels, copy, newName);
}

std::string OwnInUseText(const std::string& name, const std::vector<std::string>& uses) {
    std::string text = "The own model \"" + name + "\" cannot be removed: the game loads it for";
    for (const std::string& u : uses) text += "\r\n     -" + u + "-";
    text += "\r\n\r\nRestore those first.";
    return text;
}

void RemoveOwn(AppState& state, const clsModel& entry) {
    if (state.ownLibrary.empty()) throw Refused(Refusal::NoOwnLibrary);
    const clsModel copy = entry;
    std::optional<WriterLock> lock;
    if (state.gameFolder) {
        // No switch may put the model on between the look and the removal.
        lock.emplace(state.gameFolder->Root());
        ReadState(state);
        if (!state.gameStateError.empty())
            throw Error("The own model \"" + copy.sName + "\" was not removed: " + StateErrorText(state));
        if (const auto uses = OwnModelUses(state.game, copy); !uses.empty())
            throw Error(OwnInUseText(copy.sName, uses));
    }
    const ReloadOwnModels after(state);
    RemoveOwnModel(state.ownLibrary, copy);
}

}  // namespace kerb
