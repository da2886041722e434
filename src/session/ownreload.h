#pragma once
// Inside the operations: the library of own models listed again when an
// operation that changed it ends, on every way out. Nothing may escape a
// destructor: a library that cannot be listed again is told at the next load.
#include <exception>

#include "models/ownmodel.h"
#include "session/appstate.h"

namespace kerb {

class ReloadOwnModels {
public:
    // `alsoState`: what the game loads is read again too (it changed with the library).
    explicit ReloadOwnModels(AppState& state, bool alsoState = true) : state_(state), alsoState_(alsoState) {}
    ~ReloadOwnModels() {
        Problems ignored;
        state_.colOwnModels = {};
        try {
            LoadOwnModels(state_.ownLibrary, state_.colOwnModels, ignored);
        } catch (const std::exception&) {
        }
        if (alsoState_) ReadState(state_);
    }
    ReloadOwnModels(const ReloadOwnModels&) = delete;
    ReloadOwnModels& operator=(const ReloadOwnModels&) = delete;

private:
    AppState& state_;
    bool alsoState_;
};

}  // namespace kerb
