#pragma once
// The game's rules for its text files and the catalogue, shown in one list:
// from the Settings menu, and after a save that broke one.
#include <string>

#include "core/prompter.h"
#include "session/appstate.h"

namespace kerb::ui {

inline constexpr const char* kCheckTitle = "Check game files";

// Checks the game and shows what it found (or that it found nothing).
void ShowGameCheck(const AppState& state, IPrompter& prompter);

// Runs `save`; the problems it brought that were not there before are shown.
// A save that fails throws as it would without the check.
template <class Save>
void SaveAndCheck(const AppState& state, IPrompter& prompter, const Save& save) {
    const Problems before = CheckGame(state);
    save();
    const Problems fresh = NewProblems(before, CheckGame(state));
    if (!fresh.empty())
        prompter.Message(kCheckTitle, "The change was saved, but the game's files now break a rule of the game:\r\n\r\n" +
                                          FormatProblems(fresh));
}

}  // namespace kerb::ui
