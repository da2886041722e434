#pragma once
// The application's state: folder values and the nine collections, created by
// the front end and passed by reference to the loaders, savers and tabs.
#include <string>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/settings.h"
#include "models/catalogue.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"

namespace kerb {

struct AppState {
    std::string installFolder;  // holds data/
    Folders folders;

    ModelCollection colModels;
    ModelCollection colHeads;
    PedStatCollection colPedStats;
    PedBehaviorCollection colPedBehaviors;
    PedGroupCollection colPedGroups;
    TextCollection colThreatAvoidNames;
    TextCollection colGroupPedNames;
    PedDefaultCollection colPedDefaults;
    TextCollection colWalkStyles;

    Problems problems;  // what the loaders reported, shown once after start-up
};

// New collections, folder values and settings, then every loader in order.
void LoadAllData(AppState& state, ISettingsStore& store);

// The game's rules for its text files and the catalogue, checked against the
// files on disk and the catalogue as loaded (warnings only).
Problems CheckGame(const AppState& state);
// The problems of `after` that `before` did not have: those of lines that
// broke no rule before, and new problems of whole files.
Problems NewProblems(const Problems& before, const Problems& after);

// What the start-up sequence asks of the window.
class IStartupUi {
public:
    virtual ~IStartupUi() = default;
    virtual bool ConfirmFirstRun(const std::string& title, const std::string& text) = 0;
    virtual void ShowOptions() = 0;  // modal; may change state.folders.sGTA3Path and save it
    virtual void Message(const std::string& title, const std::string& text) = 0;
    virtual void FillLists() = 0;
    virtual void ShowWindow() = 0;
    virtual void RunExtraction() = 0;  // modal extraction window
    virtual void DisableSwitching() = 0;
    virtual void ShowProblems(const std::string& text) = 0;  // once, after the window appears
};

enum class StartupOutcome { Running, EndedAtFirstRun, EndedWithoutFolder };

// The start-up sequence. On an "Ended" outcome the caller unloads the window
// (which saves the settings).
StartupOutcome RunStartup(AppState& state, ISettingsStore& store, IStartupUi& ui);

// The exact message texts of start-up.
std::string FirstRunText();
std::string NeedPathText();
std::string TxdMissingText(const std::string& gta3Path);

}  // namespace kerb
