#pragma once
// The application's state: the installation, the game folder, the settings
// and the nine collections, created by the front end and passed by reference to
// the loaders, savers and tabs.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/gamefolder.h"
#include "core/keyed_collection.h"
#include "core/replacebatch.h"
#include "core/settings.h"
#include "core/workers.h"
#include "models/catalogue.h"
#include "models/gamestate.h"
#include "models/restore.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"

namespace kerb {
class TextCheckMemo;

struct AppState {
    Installation install;  // holds data/
    std::string sSavePath = kDefaultSavePath;
    // The game folder: none until one holding gta3.exe is chosen. Switches use
    // it at once when the options change it.
    std::optional<GameFolder> gameFolder;
    // The game folder the ped data was loaded from: the data tabs read and
    // write this one until the next load, whatever the options chose since.
    std::optional<GameFolder> dataGameFolder;

    ModelCollection colModels;
    ModelCollection colHeads;
    // The user's library of own models (models/ownmodel.h): its folder (empty
    // for none) and its entries, loaded with the catalogue.
    std::filesystem::path ownLibrary;
    ModelCollection colOwnModels;
    PedStatCollection colPedStats;
    PedBehaviorCollection colPedBehaviors;
    PedGroupCollection colPedGroups;
    TextCollection colThreatAvoidNames;
    TextCollection colGroupPedNames;
    PedDefaultCollection colPedDefaults;
    TextCollection colWalkStyles;

    Problems problems;  // what the loaders reported, shown once after start-up

    // What the game loads for each catalogue entry, read at start-up and
    // after every switch; empty (not read) when it could not be read, with
    // the reason in gameStateError.
    GameState game;
    std::string gameStateError;
    CatalogueDigests digests;
    // The text files' first-run backups a load staged (kBackupsWithExtraction)
    // for the extraction to make; their work files go with it when it is not
    // made.
    std::shared_ptr<ReplaceBatch> stagedBackups;
};

// Reads state.game afresh (never throws).
void ReadState(AppState& state);
// The same after a restore (or a repair) that put the files of `touched`
// into the game or compared them with its records: their kept digests are
// doubted first, so what the state shows of them rests on their bytes, and
// what is read is kept anew. Every other file's digest is kept while its
// size and time vouch for it, as in any read.
void ReadStateAfterRestore(AppState& state, const std::vector<const clsModel*>& touched);
// Only that read's care for the digests, where nothing shows the state: the
// kept digests of `touched`'s files checked against their bytes, and those
// found wrong kept anew for the next read (never throws).
void KeepDigestsAfterRestore(AppState& state, const std::vector<const clsModel*>& touched);

// What a load reads, as a set of these. Each text file comes with the list
// of the tool's that its tab offers (ped.dat: threatavoid; pedgrp.dat: the
// model folders' names; default.ide: the walk styles); the catalogue is the
// models, the heads and the own models.
enum DataPart : unsigned {
    kCatalogueData = 1u << 0,
    kPedStatsData = 1u << 1,
    kPedBehaviorsData = 1u << 2,
    kPedGroupsData = 1u << 3,
    kPedDefaultsData = 1u << 4,
    kAllData = (1u << 5) - 1,
    // Not data: the text files' first-run backups are staged for the
    // extraction that follows (ExtractCatalogue), whose flush covers them,
    // instead of each being made and flushed at once.
    kBackupsWithExtraction = 1u << 5,
    // One catalogue alone, for a command about one of its entries: the other
    // catalogue's folder only looked for, the own models not read.
    kModelCatalogueData = 1u << 6,
    kHeadCatalogueData = 1u << 7,
};

// ReadState on a thread of its own, so start-up fills and shows the window
// meanwhile. Until Take (or the end) the state's folders and collections must
// not change and its digests not be used; state.game is left alone until Take.
class StateReadAside {
public:
    explicit StateReadAside(AppState& state);
    ~StateReadAside();
    StateReadAside(const StateReadAside&) = delete;
    StateReadAside& operator=(const StateReadAside&) = delete;
    // Waits for the read and puts what it found into the state.
    void Take();

private:
    AppState& state_;
    GameState game_;
    std::string error_;
    bool taken_ = false;
    workers::Worker worker_;
};

// New collections, the two settings from the store, then every loader in order.
void LoadAllData(AppState& state, ISettingsStore& store);

// LoadAllData on a thread of its own, begun before the window is built, so
// that the files are read while it is. Until Take (or the end) nothing else
// may use the state or the store.
class DataLoadAside {
public:
    DataLoadAside(AppState& state, ISettingsStore& store);
    ~DataLoadAside();
    DataLoadAside(const DataLoadAside&) = delete;
    DataLoadAside& operator=(const DataLoadAside&) = delete;
    // Waits for the load; what it let out is thrown here, as LoadAllData would.
    void Take();

private:
    bool taken_ = false;
    workers::Worker worker_;
};
// New collections, then the loaders of `parts` in order over state.install and
// state.gameFolder (as the caller set them); the data tabs' folder becomes
// state.gameFolder. Of what is not loaded, a game text file or a catalogue
// folder that is not there at all is reported as its load would report it.
void LoadCollections(AppState& state, unsigned parts = kAllData);

// The game's rules for its text files and the catalogue, checked against the
// files on disk and the catalogue as loaded (warnings only).
// With `memo`, a second check takes what the first found in a file unchanged
// since (CheckGameTextFiles).
Problems CheckGame(const AppState& state, TextCheckMemo* memo = nullptr);
// The problems of `after` that `before` did not have: those of lines that
// broke no rule before, and new problems of whole files.
Problems NewProblems(const Problems& before, const Problems& after);

// What the start-up sequence asks of the window.
class IStartupUi {
public:
    virtual ~IStartupUi() = default;
    virtual bool ConfirmFirstRun(const std::string& title, const std::string& text) = 0;
    virtual void ShowOptions() = 0;  // modal; may change state.gameFolder and save it
    // Usable copies of the game found in the usual places, as folders with a
    // trailing separator, in the order of the places. None by default.
    virtual std::vector<std::string> FindGameFolders() { return {}; }
    // A Yes/No question about a folder found.
    virtual bool ProposeFolder(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
        return false;
    }
    // The options dialog with folders found: `showFirst` puts the first into the
    // dialog as if browsed to; the file dialog opens in the first and offers
    // the ones not shown in its sidebar.
    virtual void ShowOptionsWith(const std::vector<std::string>& found, bool showFirst) {
        (void)found;
        (void)showFirst;
        ShowOptions();
    }
    virtual void Message(const std::string& title, const std::string& text) = 0;
    // Nothing was found: the options dialog that comes next shows `text`.
    virtual void TellGameNotFound(const std::string& /*text*/) {}
    virtual void FillLists() = 0;
    virtual void ShowWindow() = 0;
    virtual void RunExtraction() = 0;  // modal extraction window
    virtual void DisableSwitching() = 0;
    virtual void ShowProblems(const std::string& text) = 0;  // once, after the window appears
    virtual void ShowState() {}  // state.game was read afresh
    // Drift between the archives was found: true to repair it.
    virtual bool OfferRepair(const std::string& /*title*/, const std::string& /*text*/) { return false; }
};

enum class StartupOutcome { Running, EndedAtFirstRun, EndedWithoutFolder };

// The start-up sequence. On an "Ended" outcome the caller unloads the window
// (which saves the settings).
// With `loading`, the first load is the one it made.
StartupOutcome RunStartup(AppState& state, ISettingsStore& store, IStartupUi& ui, DataLoadAside* loading = nullptr);

// The exact message texts of start-up.
std::string FirstRunText();
// The first-run question: the game folder it extracts from, then FirstRunText.
std::string FirstRunQuestion(const std::string& folder);
// Said before the program ends when the first-run question was answered No.
std::string FirstRunDeclinedText();
// The line the options dialog shows when no copy of the game was found.
std::string GameNotFoundText();
std::string NeedPathText();
inline constexpr const char* kFolderFoundTitle = "GTA3 found";
std::string FolderFoundText(const std::string& folder);

}  // namespace kerb
