/*
 * Fills a menu with actions that save, apply, restore, export and import sets of switches. A click
 * hands the action's own copy of a Context to its job, run inside Guarded, so a standard exception
 * thrown anywhere in a job ends as an error message. The jobs share a shape: ask the user first,
 * do the work in an inner block under a busy cursor, and report once that block has closed. The
 * text, open and save dialogs are reached through the seams, so other functions can stand in for
 * them.
 */
#include "ui/setsmenu.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <optional>

#include "session/operations.h"
#include "session/setarchive.h"
#include "session/sets.h"
#include "ui/busy.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "ui/qtext.h"

namespace kerb::ui {

// A cancelled dialog yields an empty name, which Export takes as the wish to stop.
SaveChooser QtSaveChooser() {
    return [](const std::string& title, const std::string& fileName, QWidget* owner) {
        return S(QFileDialog::getSaveFileName(owner, Q(title), Q(fileName), QStringLiteral("Zip files (*.zip)")));
    };
}

namespace {

// Copied into each action, but the copy still refers to the caller's state, prompter and seam
// functions, so these must live as long as the actions do.
struct Context {
    QWidget* window;
    AppState& state;
    IPrompter& prompter;
    SetsMenuSeams seams;
};

// One of the installation's sets, chosen by the user; nothing when there is none or the user cancels.
std::optional<SwitchSet> ChooseSet(const Context& cx, const std::string& title) {
    // Sets listed with an error are left out, so the user can pick only from those that were read.
    std::vector<std::string> names;
    for (const SetListing& l : ListSets(cx.state.install))
        if (l.error.empty()) names.push_back(l.set.name);
    if (names.empty()) {
        cx.prompter.Message(title, "There is no set yet: Sets > Save the game's switches as a set makes one.");
        return std::nullopt;
    }
    // The first name is the one suggested; an empty answer means cancelled, and callers then
    // return without a message.
    const auto name = (*cx.seams.ask)(title, "Set:", names, names.front(), cx.window);
    if (!name) return std::nullopt;
    return FindSet(cx.state.install, *name);
}

// By the time the message shows, the job's locals have been unwound, so a busy cursor or refresh
// guard of the job is already gone.
void Guarded(const Context& cx, const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        cx.prompter.Message("Error", e.what());
    }
}

void Save(const Context& cx) {
    const auto name = (*cx.seams.ask)("Save a set", "Name of the set:", {}, std::string(), cx.window);
    if (!name) return;
    // Stands outside the try below, so a name it rejects reaches Guarded as an error instead of
    // being taken for a free name.
    const std::string clean = CheckedSetName(*name);
    bool replace = false;
    try {
        // FindSet throws Error when it has no set to give, and that is the path for a new name:
        // replace stays false. It turns true only after the user has agreed.
        FindSet(cx.state.install, clean);
        if (!cx.prompter.Ask("Save a set", "A set named \"" + clean + "\" is there already. Replace it ?")) return;
        replace = true;
    } catch (const Error&) {
    }
    std::vector<std::string> left;
    SwitchSet set;
    {
        BusyCursor busy;
        // Destroyed before the busy cursor, in reverse order of declaration, so the state is shown
        // again while the cursor still says busy, also when SaveSet throws.
        const ShowStateAfter show(cx.window, cx.state);
        set = SaveSet(cx.state, clean, replace, &left);
    }
    // The blank line sets the switches apart from the heading: for a long text SplitLongMessage
    // moves the longest run of lines without a blank one into the scrolling list.
    std::string text = "The set \"" + set.name + "\" keeps " + std::to_string(set.switches.size()) +
                       " switches:\r\n\r\n" + DescribeSwitches(set);
    if (!left.empty()) {
        text += "\r\n\r\nNot kept, as no whole switch:";
        for (const std::string& l : left) text += "\r\n" + l;
    }
    cx.prompter.Message("Success!", text);
}

void Apply(const Context& cx, bool restore) {
    // Asked before anything else, so the user does not choose and confirm a set only to be
    // refused.
    if (const Refusal why = SwitchRefusal(cx.state); why != Refusal::None) {
        cx.prompter.Message("Error", Refused(why).what());
        return;
    }
    const auto set = ChooseSet(cx, restore ? "Restore a set's entries" : "Apply a set");
    if (!set) return;
    const char* title = restore ? "Restore a set's entries" : "Apply a set";
    if (!cx.prompter.Ask(title, restore ? RestoreSetQuestion(*set) : ApplySetQuestion(*set))) return;
    bool complete = false;
    std::string text;
    {
        BusyCursor busy;
        const ShowStateAfter show(cx.window, cx.state);
        if (restore) {
            const BatchResult r = RestoreSet(cx.state, *set, cx.prompter);
            complete = r.Complete();
            text = r.items.empty() ? "The game loads the own files of every entry of the set: there is nothing to restore."
                                   : r.Describe("Restored", "Not restored");
        } else {
            const SetApplyResult r = ApplySet(cx.state, *set, cx.prompter);
            complete = r.Complete();
            text = complete ? "Switch successfull" : r.Describe();
        }
    }
    // A batch that managed only some entries does not throw: it comes here with complete false,
    // and its description is shown under the error title.
    cx.prompter.Message(complete ? "Success!" : "Error", text);
}

void Export(const Context& cx) {
    if (!SetArchivesInBuild()) {
        cx.prompter.Message("Error", kSetArchivesNotInBuildText);
        return;
    }
    const auto set = ChooseSet(cx, "Export a set");
    if (!set) return;
    // The suggestion is the set's name with the ending added, so a set named Test offers Test.zip.
    const std::string file = (*cx.seams.save)("Export the set to", set->name + ".zip", cx.window);
    if (file.empty()) return;
    {
        BusyCursor busy;
        // A failure throws past the success message below, straight to Guarded.
        ExportSet(cx.state, *set, PathS(Q(file)));
    }
    cx.prompter.Message("Success!", "The set \"" + set->name + "\" was exported to " + file + ".");
}

void Import(const Context& cx) {
    if (!SetArchivesInBuild()) {
        cx.prompter.Message("Error", kSetArchivesNotInBuildText);
        return;
    }
    BrowsePlaces places;
    const std::string file = (*cx.seams.open)("Choose the set to import (.zip)", "*.zip", cx.window, places);
    if (file.empty()) return;
    SetImport imported;
    {
        BusyCursor busy;
        // Declared ahead of ImportSet so that it ends after it, whether the import returns or
        // throws.
        const RefillOwnEntriesAfter refill(cx.window, cx.state.colOwnModels);
        imported = ImportSet(cx.state, PathS(Q(file)), false);
    }
    std::string text = "The set \"" + imported.set.name + "\" was imported:\r\n\r\n" + DescribeSwitches(imported.set);
    // Warnings do not undo the import: the set is kept and the title stays the one of success.
    if (!imported.warnings.empty()) {
        text += "\r\n\r\nIts own models were checked and may not show as they should:";
        for (const std::string& w : imported.warnings) text += "\r\n" + w;
    }
    cx.prompter.Message("Success!", text);
}

}  // namespace

void BuildSetsMenu(QMenu* menu, QWidget* window, AppState& state, IPrompter& prompter, SetsMenuSeams seams) {
    const Context cx{window, state, prompter, seams};
    struct Item {
        const char* name;
        const char* caption;
        std::function<void(const Context&)> job;
    };
    const Item items[] = {
        {"mnuSetSave", "&Save the game's switches as a set...", Save},
        {"mnuSetApply", "&Apply a set...", [](const Context& c) { Apply(c, false); }},
        {"mnuSetRestore", "&Restore a set's entries...", [](const Context& c) { Apply(c, true); }},
        {"mnuSetExport", "&Export a set...", Export},
        {"mnuSetImport", "&Import a set...", Import},
    };
    for (const Item& i : items) {
        QAction* a = menu->addAction(QString::fromLatin1(i.caption));
        a->setObjectName(QString::fromLatin1(i.name));
        // The job and the context are copied, since the table of items and cx end with this
        // function. With window as the receiver, the connection goes when the window does.
        QObject::connect(a, &QAction::triggered, window, [cx, job = i.job] { Guarded(cx, [&] { job(cx); }); });
    }
}

}  // namespace kerb::ui
