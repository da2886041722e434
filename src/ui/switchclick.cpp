#include "ui/switchclick.h"

#include <QComboBox>

#include "ui/busy.h"
#include "ui/gamestateview.h"
#include "ui/qtext.h"
#include "ui/statusline.h"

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
            prompter.Message("Error", kNeedGamePathText);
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
        {
            // What the switch will do to the player's skin, before the question.
            const clsModel& target = Entry(catalogue, toReplace);
            const std::string skins = SwitchSetsAside(state, target, Entry(catalogue, replaceWith), tab.headMode);
            const std::string ask = "Continue ?";
            if (!skins.empty() && question.ends_with(ask))
                question.insert(question.size() - ask.size(), skins + "\r\n\r\n");
        }
        if (!prompter.Ask("Restore", question)) return;

        SwitchResult result;
        {
            BusyCursor busy;
            const clsModel target = Entry(catalogue, toReplace);
            const clsModel replacement = Entry(catalogue, replaceWith);
            // What the game loads now is read again, whatever the switch managed.
            const ShowStateAfter show(toReplace->window(), state);
            result = SwitchEntry(state, target, replacement, tab.headMode, prompter);
        }
        if (result.Complete()) {
            prompter.Message("Success!", "Switch successfull" +
                                             (result.playerSkins.empty() ? "" : "\r\n\r\n" + result.playerSkins));
            const clsModel& target = Entry(catalogue, toReplace);
            const clsModel& replacement = Entry(catalogue, replaceWith);
            ShowStatus(toReplace, target.sId == replacement.sId
                                      ? Q(target.sName) + QStringLiteral(" loads its own files again")
                                      : Q(target.sName) + QStringLiteral(" now loads ") + Q(replacement.sName));
        } else {
            // What was set aside before the failure stays so; the user should know.
            const bool told = result.skinsNotBack || result.playerSkins.empty();
            prompter.Message("Error", result.Describe() + (told ? "" : "\r\n\r\n" + result.playerSkins));
        }
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
