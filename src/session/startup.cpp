#include <optional>

#include "core/paths.h"
#include "session/appstate.h"
#include "session/operations.h"
#include "session/recovery.h"

namespace kerb {

std::string FirstRunText() {
    return "IMPORTANT : Since this is the first time you are using this program, \r\n"
           "some files need to be extracted from your gta3.img and txd.img.\r\n"
           "\r\n"
           "Now, if you know you have messed up with those files before (especially with the peds or player.dff)\r\n"
           "make sure they are as they were before! If not, the model switching will work but \r\n"
           "it may not show the right info since you messed up the originals.\r\n"
           "\r\n"
           "If you never heard of those files before or know things are fine in those files, click \"Yes\"\r\n"
           "Otherwise click \"No\". For more info see ReadMe.txt\r\n"
           "\r\n"
           "Do you want to extract the files as they are now?";
}

std::string NeedPathText() { return "You must specify your GTA3 Directory!\r\n\r\nGood bye!"; }

std::string FolderFoundText(const std::string& folder) {
    return "GTA3 was found in this folder:\r\n" + folder + "\r\n\r\nDo you want to use it?";
}

std::string FirstRunQuestion(const std::string& folder) {
    return "The game folder: " + folder + "\r\n\r\n" + FirstRunText();
}

std::string FirstRunDeclinedText() {
    return "Nothing was extracted, so models and heads cannot be switched yet.\r\n"
           "Kerbwright closes now; the question comes again at its next start.";
}

std::string GameNotFoundText() {
    return "The game was not found in the usual places: click Browse and pick gta3.exe in the game's folder.";
}

StartupOutcome RunStartup(AppState& state, ISettingsStore& store, IStartupUi& ui, DataLoadAside* loading) {
    if (loading) loading->Take();
    else LoadAllData(state, store);

    // The game first: the first-run question is about its archives.
    // A stored folder without gta3.exe was already taken as none by the load.
    if (!state.gameFolder) {
        const std::vector<std::string> found = ui.FindGameFolders();
        if (found.size() == 1) {
            if (ui.ProposeFolder(kFolderFoundTitle, FolderFoundText(found.front()))) {
                state.gameFolder = GameFolder::Open(WithTrailingSep(found.front()));
                SaveGTA3Path(store, state.gameFolder);
            } else {
                ui.ShowOptionsWith(found, false);
            }
        } else if (found.size() > 1) {
            ui.ShowOptionsWith(found, true);
        } else {
            ui.TellGameNotFound(GameNotFoundText());
            ui.ShowOptions();
        }
        if (!state.gameFolder) {
            ui.Message("Need path", NeedPathText());
            return StartupOutcome::EndedWithoutFolder;
        }
        LoadAllData(state, store);
    }

    if (state.install.ExtractionNeeded()) {
        const std::string question = state.gameFolder ? FirstRunQuestion(state.gameFolder->Text()) : FirstRunText();
        if (!ui.ConfirmFirstRun("Please confirm", question)) {
            ui.Message("Please confirm", FirstRunDeclinedText());
            return StartupOutcome::EndedAtFirstRun;
        }
    }

    // What the game loads is read while the window fills its lists and shows
    // itself (both only read the collections); it is shown below, once the
    // catalogue's originals are there to tell it against.
    std::optional<StateReadAside> aside;
    // A switch a kill cut short is settled first, here, where the lock may be taken.
    SettleBeforeReading(state.gameFolder);
    if (!state.install.ExtractionNeeded()) aside.emplace(state);
    ui.FillLists();
    ui.ShowWindow();
    if (!state.problems.empty()) ui.ShowProblems(FormatProblems(state.problems));

    // The extraction reads gta3 alone, and a switch without a txd archive
    // goes into gta3, so a game never started needs nothing more.
    if (state.install.ExtractionNeeded()) {
        ui.RunExtraction();
        // A first run that did not finish leaves the catalogue without some
        // originals: switching now would install them missing, and the next
        // start's extraction would take switched models for originals.
        if (state.install.ExtractionNeeded()) ui.DisableSwitching();
    }

    // What the game loads is told against the catalogue's originals, so only
    // once they are there.
    if (!state.install.ExtractionNeeded()) {
        if (aside) aside->Take();
        else ReadState(state);
        ui.ShowState();
        if (!state.gameStateError.empty()) {
            ui.Message("Error", StateErrorText(state));
        } else if (state.gameFolder && !state.game.Drifted().empty() && ui.OfferRepair("Repair", DriftQuestion(state.game))) {
            const BatchResult r = RepairDriftedEntries(state);
            ui.ShowState();
            ui.Message(r.Complete() ? "Success!" : "Error", r.Describe("Repaired", "Not repaired"));
        }
    }
    return StartupOutcome::Running;
}

}  // namespace kerb
