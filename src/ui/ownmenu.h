#pragma once
// The Own models menu: the own model chosen in a With list renamed or removed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "session/appstate.h"

class QComboBox;
class QWidget;

namespace kerb::ui {

// Asks for a text: (title, label, choices, initial) -> the text, or nothing
// when the user cancels. With choices, one of them is picked.
using TextAsker = std::function<std::optional<std::string>(const std::string& title, const std::string& label,
                                                           const std::vector<std::string>& choices,
                                                           const std::string& initial, QWidget* owner)>;
// QInputDialog.
TextAsker QtTextAsker();

// Each ends every failure in a message; `with` is the tab's With list.
void RenameChosenOwn(QWidget* window, QComboBox* with, AppState& state, IPrompter& prompter, const TextAsker& ask);
void RemoveChosenOwn(QWidget* window, QComboBox* with, AppState& state, IPrompter& prompter);

}  // namespace kerb::ui
