#pragma once
// What the switch buttons of the Models and Heads tabs do, shared by both.
#include <string>

#include "core/prompter.h"
#include "session/operations.h"

class QComboBox;

namespace kerb::ui {

std::string RestoreConfirmText(const std::string& kind, const std::string& sName);
std::string ReplaceConfirmText(const std::string& replaceName, const std::string& withName);

struct SwitchTabKind {
    const char* kind;  // "model" or "head": the word of the confirmation and of the missing-choice messages
    bool headMode;
};

// Confirm and run one switch from the tab's two lists. Every failure ends in a
// message; nothing escapes to the event loop.
void RunSwitchClick(AppState& state, IPrompter& prompter, const ModelCollection& catalogue, QComboBox* toReplace,
                    QComboBox* replaceWith, const SwitchTabKind& tab);

}  // namespace kerb::ui
