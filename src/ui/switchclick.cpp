/*
 * Turns a press of a tab's switch button into one confirmed switch. RunSwitchClick checks the game
 * folder and both choices, builds the question, and after a yes hands two entries to SwitchEntry,
 * then reports the result in a message and, on success, in the status line. Entry resolves a
 * list's choice to its record and throws when there is none; the catch at the end of
 * RunSwitchClick turns that into a message as well.
 */
#include "ui/switchclick.h"

#include <QComboBox>

#include "ui/busy.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "ui/qtext.h"
#include "ui/statusline.h"

namespace kerb::ui {

// Must end in exactly "Continue ?", as must ReplaceConfirmText: RunSwitchClick looks for that
// ending to place its note on the player's skin.
std::string RestoreConfirmText(const std::string& kind, const std::string& sName) {
    return "You have chosed to restore the original " + kind + " for " + sName + "." + "\r\n\r\n" + "Continue ?";
}

std::string ReplaceConfirmText(const std::string& replaceName, const std::string& withName) {
    return std::string("You have chosed to replace ") + "\r\n\r\n" + "     -" + replaceName + "-" + "\r\n\r\n" +
           "with " + "\r\n\r\n" + "     -" + withName + "-" + "\r\n\r\n" + "Continue ?";
}

namespace {
// The chosen entry of the catalogue, or of the own models for an item marked as own.
const clsModel& Entry(const AppState& state, const ModelCollection& catalogue, const QComboBox* box) {
    // The result points into the catalogue or the own models, so the reference is good only while
    // that collection is left unchanged.
    const clsModel* m = ChosenEntry(catalogue, state.colOwnModels, box);
    if (!m) {
        const std::string text = EntryKey(box);
        if (ChosenIsOwn(box)) throw Error("The library of own models has no entry named \"" + text + "\".");
        throw Error("The catalogue has no entry named \"" + text + "\".");
    }
    return *m;
}

// The mark tells an own model from a catalogue entry of the same name in the question.
std::string WithName(const AppState& state, const ModelCollection& catalogue, const QComboBox* box) {
    const std::string name = Entry(state, catalogue, box).sName;
    return ChosenIsOwn(box) ? name + " (own model)" : name;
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
        // The own models come after the catalogue: the same place is the same entry.
        if (toReplace->currentIndex() == replaceWith->currentIndex() && !ChosenIsOwn(replaceWith)) {
            // Only the wording depends on the positions. Place 4 in both lists asks about
            // restoring; 4 against 7, or an own model as replacement, asks about replacing. This
            // needs both lists to hold the catalogue in the same order.
            question = RestoreConfirmText(kind, Entry(state, catalogue, toReplace).sName);
        } else {
            question = ReplaceConfirmText(Entry(state, catalogue, toReplace).sName,
                                          WithName(state, catalogue, replaceWith));
        }
        {
            // What the switch will do to the player's skin, before the question.
            const clsModel& target = Entry(state, catalogue, toReplace);
            const std::string skins =
                SwitchSetsAside(state, target, Entry(state, catalogue, replaceWith), tab.headMode);
            const std::string ask = "Continue ?";
            // The note goes before the closing words, which are 10 characters long: in a question
            // of 80 characters it is inserted at 70. An empty note leaves the question as it is.
            if (!skins.empty() && question.ends_with(ask))
                question.insert(question.size() - ask.size(), skins + "\r\n\r\n");
        }
        if (!prompter.Ask("Restore", question)) return;

        SwitchResult result;
        // Copies, not the references Entry returns: SwitchEntry is given the state itself, and
        // both records are read again afterwards for the status line.
        const clsModel target = Entry(state, catalogue, toReplace);
        const clsModel replacement = Entry(state, catalogue, replaceWith);
        {
            BusyCursor busy;
            // What the game loads now is read again, whatever the switch managed.
            const ShowStateAfter show(toReplace->window(), state);
            result = SwitchEntry(state, target, replacement, tab.headMode, prompter);
        }
        if (result.Complete()) {
            prompter.Message("Success!", "Switch successfull" +
                                             (result.playerSkins.empty() ? "" : "\r\n\r\n" + result.playerSkins));
            // Equal paths mean the entry was switched to itself, which is how a restore is run.
            ShowStatus(toReplace, target.sPath == replacement.sPath
                                      ? Q(target.sName) + QStringLiteral(" loads its own files again")
                                      : Q(target.sName) + QStringLiteral(" now loads ") + Q(replacement.sName));
        } else {
            // What was set aside before the failure stays so; the user should know.
            const bool told = result.skinsNotBack || result.playerSkins.empty();
            // The note on the skins is added only when there is one and skinsNotBack is not set;
            // otherwise the description stands alone.
            prompter.Message("Error", result.Describe() + (told ? "" : "\r\n\r\n" + result.playerSkins));
        }
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
