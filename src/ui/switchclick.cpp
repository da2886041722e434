#include "ui/switchclick.h"

#include <QComboBox>

#include "models/switch.h"
#include "ui/busy.h"
#include "ui/gamestateview.h"
#include "ui/qtext.h"

namespace kerb::ui {

std::string RestoreConfirmText(const std::string& kind, const std::string& sName) {
    return "You have chosed to restore the original " + kind + " for " + sName + "." + "\r\n\r\n" + "Continue ?";
}

std::string ReplaceConfirmText(const std::string& replaceName, const std::string& withName) {
    return std::string("You have chosed to replace ") + "\r\n\r\n" + "     -" + replaceName + "-" + "\r\n\r\n" +
           "with " + "\r\n\r\n" + "     -" + withName + "-" + "\r\n\r\n" + "Continue ?";
}

namespace {
const clsModel& Entry(const ModelCollection& catalogue, const QComboBox* box) {
    const std::string text = EntryKey(box);
    const clsModel* m = catalogue.Find(text);
    if (!m) throw Error("The catalogue has no entry named \"" + text + "\".");
    return *m;
}
}  // namespace

void RunSwitchClick(AppState& state, IPrompter& prompter, const ModelCollection& catalogue, QComboBox* toReplace,
                    QComboBox* replaceWith, const SwitchTabKind& tab) {
    try {
        if (!state.gameFolder) {
            prompter.Message("Error", "Please go in the options and specify your GTA3 path.");
            return;
        }
        const std::string kind = tab.kind;
        if (toReplace->currentIndex() < 0) {
            prompter.Message("Error", "Please choose the " + kind + " to replace.");
            return;
        }
        if (replaceWith->currentIndex() < 0) {
            prompter.Message("Error", "Please choose the " + kind + " to put in its place.");
            return;
        }
        std::string question;
        if (toReplace->currentIndex() == replaceWith->currentIndex()) {
            question = RestoreConfirmText(kind, Entry(catalogue, toReplace).sName);
        } else {
            question = ReplaceConfirmText(Entry(catalogue, toReplace).sName, Entry(catalogue, replaceWith).sName);
        }
        if (!prompter.Ask("Restore", question)) return;

        SwitchResult result;
        {
            BusyCursor busy;
            const clsModel target = Entry(catalogue, toReplace);
            const clsModel replacement = Entry(catalogue, replaceWith);
            result = SwitchModel(*state.gameFolder, target, replacement, tab.headMode, prompter);
            // What the game loads now, whatever the switch managed; after a
            // restore, from the bytes alone.
            if (toReplace->currentIndex() == replaceWith->currentIndex()) ReadStateAfterRestore(state);
            else ReadState(state);
            ShowGameState(toReplace->window(), state);
        }
        if (result.Complete()) {
            prompter.Message("Success!", "Switch successfull");
        } else {
            prompter.Message("Error", result.Describe());
        }
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
