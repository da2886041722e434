#pragma once
// A sample game and a private installation folder per test, and the seams the
// windows are built with.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "samplegame.h"
#include "session/appstate.h"
#include "ui/browsedir.h"
#include "ui/frmmain.h"
#include "ui/qtext.h"
#include "ui/tabheader.h"
#include "support/samplecopy.h"
#include "support/tempdir.h"

namespace kerb::uitest {

namespace fs = std::filesystem;

// The one application object of a test program, made on first use.
QApplication* App();

using TempFolder = kerb::testing::TempDir;

// The shipped data/ of the source tree.
fs::path SourceData();

// A game folder and an installation folder (a copy of data/) in one temp folder.
struct GameSetup {
    explicit GameSetup(const sample::Options& options = {}, bool extracted = true);

    kerb::testing::SampleCopy copy;  // the game in GTA3, the installation in install
    const TempFolder& temp;
    const fs::path game, install;
    MemorySettingsStore store;
    RecordingPrompter prompter;
    AppState state;
    std::vector<std::string> chooserTitles;  // one per use of the chooser
    std::string chooserResult;               // what the chooser returns
    std::vector<std::string> chooserResults; // returned first, one per use, before chooserResult
    std::vector<ui::BrowsePlaces> chooserPlaces;  // where each use of the chooser was to open

    std::string GameFolder() const { return WithTrailingSep(game.string()); }
    void StoreGamePath(const std::string& value);
    std::string Stored(const char* key) const;
    ui::FileChooser Chooser();
    std::unique_ptr<ui::frmMain> MakeMain();
};

template <class W>
W* Find(QObject* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
}
// The window builds a tab's page when the tab is first opened: its controls
// are reached as if every tab had been opened.
template <class W>
W* Find(ui::frmMain* window, const char* name) {
    window->Tabs()->BuildAll();
    return Find<W>(static_cast<QObject*>(window), name);
}

// Selects a list's entry by its text, as a user's choice would.
void Choose(QComboBox* box, const std::string& text);

// The catalogue folder of a model or head entry of the installation.
fs::path CatalogueFile(const GameSetup& s, const char* kind, const std::string& id, const std::string& ext);
// The bytes of a file.
std::string ReadBytes(const fs::path& file);

// Runs `step` as soon as the next modal window is up (for dialogs started with exec()).
void WhenModal(std::function<void(QWidget*)> step);

}  // namespace kerb::uitest
