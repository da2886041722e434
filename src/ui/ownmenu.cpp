/*
 * Renames or removes the own model chosen in a With list. Both commands look the model up, copy
 * it, ask the user, and only then run the session's operation. Guards around that operation refill
 * the With lists and show the game's state again, whether it returns or throws. Exceptions end as
 * a message box.
 */
#include "ui/ownmenu.h"

#include <QComboBox>
#include <QInputDialog>
#include <QStringList>

#include "session/operations.h"
#include "ui/busy.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "ui/qtext.h"

namespace kerb::ui {

TextAsker QtTextAsker() {
    return [](const std::string& title, const std::string& label, const std::vector<std::string>& choices,
              const std::string& initial, QWidget* owner) -> std::optional<std::string> {
        bool ok = false;
        QString text;
        if (choices.empty()) {
            text = QInputDialog::getText(owner, Q(title), Q(label), QLineEdit::Normal, Q(initial), &ok);
        } else {
            QStringList items;
            int current = 0;
            for (const std::string& c : choices) {
                // An `initial` that is not among the choices leaves the first one selected.
                if (c == initial) current = static_cast<int>(items.size());
                items.push_back(Q(c));
            }
            text = QInputDialog::getItem(owner, Q(title), Q(label), items, current, false, &ok);
        }
        // Only `ok` tells a cancel from an empty text the user accepted.
        if (!ok) return std::nullopt;
        return S(text);
    };
}

namespace {
// The own model chosen in the list, or a message saying to choose one.
const clsModel* ChosenOwn(QComboBox* with, const AppState& state, IPrompter& prompter) {
    // Stands in for the catalogue, which an item marked as own is not looked up in; the result
    // points into state.colOwnModels.
    const ModelCollection none;
    const clsModel* m = ChosenIsOwn(with) ? ChosenEntry(none, state.colOwnModels, with) : nullptr;
    if (!m) prompter.Message("Error", "Please choose an own model in the With list first.");
    return m;
}
}  // namespace

void RenameChosenOwn(QWidget* window, QComboBox* with, AppState& state, IPrompter& prompter, const TextAsker& ask) {
    try {
        const clsModel* m = ChosenOwn(with, state, prompter);
        if (!m) return;
        // A copy, because `m` points into the collection that the rename is handed to change.
        const clsModel entry = *m;
        const auto name = ask("Rename own model", "New name of \"" + entry.sName + "\":", {}, entry.sName, window);
        // Compared as cleaned, so a name that differs only in what CleanOwnName takes away changes
        // nothing.
        if (!name || CleanOwnName(*name) == entry.sName) return;
        const ShowStateAfter show(window, state);
        const RefillOwnEntriesAfter refill(window, state.colOwnModels);
        BusyCursor busy;
        RenameOwn(state, entry, *name);
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

void RemoveChosenOwn(QWidget* window, QComboBox* with, AppState& state, IPrompter& prompter) {
    try {
        const clsModel* m = ChosenOwn(with, state, prompter);
        if (!m) return;
        const clsModel entry = *m;
        if (!prompter.Ask("Remove own model", "You have chosed to remove your own model \"" + entry.sName +
                                                  "\" from the library.\r\n\r\nContinue ?"))
            return;
        {
            // The block ends these guards before the success message, so the lists are already up
            // to date behind it.
            const ShowStateAfter show(window, state);
            const RefillOwnEntriesAfter refill(window, state.colOwnModels);
            BusyCursor busy;
            RemoveOwn(state, entry);
        }
        prompter.Message("Success!", "The own model \"" + entry.sName + "\" was removed.");
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
