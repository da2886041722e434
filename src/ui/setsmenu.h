#pragma once
// The Sets menu: the game's switches kept as a named set, a set applied or its
// entries restored at once, and a set handed on as one zip file.
#include <functional>
#include <string>

#include "core/prompter.h"
#include "session/appstate.h"
#include "ui/browsedir.h"
#include "ui/ownmenu.h"

class QMenu;
class QWidget;

namespace kerb::ui {

// (title, suggested file name, owner) -> the file to write, or empty text.
using SaveChooser = std::function<std::string(const std::string& title, const std::string& fileName, QWidget* owner)>;
SaveChooser QtSaveChooser();

struct SetsMenuSeams {
    const TextAsker* ask;
    const FileChooser* open;
    const SaveChooser* save;
};

// Adds the menu's actions (mnuSetSave, mnuSetApply, mnuSetRestore,
// mnuSetExport, mnuSetImport); each ends every failure in a message.
void BuildSetsMenu(QMenu* menu, QWidget* window, AppState& state, IPrompter& prompter, SetsMenuSeams seams);

}  // namespace kerb::ui
