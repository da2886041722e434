#pragma once
// The game's rules for its text files and the catalogue, shown in one list:
// from the Settings menu, and after a save that broke one.
#include <string>

#include "core/prompter.h"
#include "session/operations.h"

namespace kerb::ui {

inline constexpr const char* kCheckTitle = "Check game files";

// Checks the game and shows what it found (or that it found nothing).
void ShowGameCheck(const AppState& state, IPrompter& prompter);

// The problems a saved edit brought (SaveEdit), when there are any.
void ShowBrokenRules(IPrompter& prompter, const Problems& fresh);

}  // namespace kerb::ui
