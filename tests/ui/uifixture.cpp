/*
 * Sets up a sample game and an installation in one temp folder and opens the main window on them,
 * with settings held in memory and a scripted file chooser. A test stores the settings it wants,
 * calls MakeMain, works the window through Choose and reads results back from disk with ReadBytes.
 * The chooser keeps a pointer to its GameSetup, so the GameSetup has to outlive the window.
 */
#include "uifixture.h"

#include <QTimer>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

#include "ui/sortedlist.h"

namespace kerb::uitest {

QApplication* App() {
    // Static because QApplication refers to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kerb-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

fs::path SourceData() { return fs::path(KERB_SOURCE_DIR) / "data"; }

GameSetup::GameSetup(const sample::Options& options, bool extracted)
    : copy("kerb-test", options, SourceData(), "GTA3"), temp(copy.dir()), game(copy.game), install(copy.install) {
    App();
    state.install = Installation(install);
    state.ownLibrary = temp.path() / "user" / "own models";
    if (extracted) {
        RunExtraction(state.install, *kerb::GameFolder::Open(GameFolder()), {});
    }
}

void GameSetup::StoreGamePath(const std::string& value) { store.Write(kAppName, kSection, kKeyGTA3Path, value); }

std::string GameSetup::Stored(const char* key) const {
    auto it = store.values.find(std::string(kAppName) + "/" + kSection + "/" + key);
    return it == store.values.end() ? std::string("<absent>") : it->second;
}

ui::FileChooser GameSetup::Chooser() {
    return [this](const std::string& title, const std::string&, QWidget*, const ui::BrowsePlaces& places) {
        chooserTitles.push_back(title);
        chooserPlaces.push_back(places);
        // With chooserResults {a, b} and chooserResult c, the uses return a, b, c, c and so on.
        if (!chooserResults.empty()) {
            const std::string next = chooserResults.front();
            chooserResults.erase(chooserResults.begin());
            return next;
        }
        return chooserResult;
    };
}

std::unique_ptr<ui::frmMain> GameSetup::MakeMain() {
    return std::make_unique<ui::frmMain>(state, store, prompter, Chooser());
}

void Choose(QComboBox* box, const std::string& text) {
    // By the catalogue key, whatever the game's state adds to the item's text.
    int i = ui::IndexOfExact(box, ui::Q(text));
    for (int k = 0; i < 0 && k < box->count(); ++k)
        if (box->itemData(k, Qt::UserRole + 1).toString() == ui::Q(text)) i = k;
    if (i < 0) throw std::runtime_error("no entry " + text + " in " + box->objectName().toStdString());
    box->setCurrentIndex(i);
}

fs::path CatalogueFile(const GameSetup& s, const char* kind, const std::string& id, const std::string& ext) {
    return ResolveCase(s.install / "data" / kind / id / (id + ext));
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// exec() blocks its caller, so this is called before the dialog is opened: the timer then fires
// inside the dialog's own event loop.
void WhenModal(std::function<void(QWidget*)> step) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the step runs, or a step that starts an event loop would let the
            // timer fire again. deleteLater, because the timer is still emitting its own signal.
            poll->stop();
            poll->deleteLater();
            step(w);
        }
    });
    poll->start();
}

}  // namespace kerb::uitest
