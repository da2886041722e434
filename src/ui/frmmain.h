#pragma once
// The main window: six tabs, the menus, start-up and shut-down.
#include <QMainWindow>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "core/settings.h"
#include "session/appstate.h"
#include "ui/browsedir.h"
#include "ui/ownmenu.h"
#include "ui/setsmenu.h"

namespace kerb::ui {

class EditGuard;
class GameWatcher;
class MultiRowTabs;
class PreviewCache;
}  // namespace kerb::ui
class QComboBox;
class QMenu;
namespace kerb::ui {

// The About box's text (CR LF between lines), closed by `dataFolder` (which
// data folder is in use) when it is given.
std::string AboutText(const std::string& dataFolder = {});
// The Help box's text: how the window is used and its keys.
std::string HelpText();

class frmMain : public QMainWindow, private IStartupUi {
    Q_OBJECT
public:
    // Everything the window reaches outside itself comes in here, so tests can
    // hand in a scripted prompter and chooser and a store of their own.
    // state.install must be set.
    frmMain(AppState& state, ISettingsStore& store, IPrompter& prompter, FileChooser chooser,
            QWidget* parent = nullptr);

    // The start-up sequence. False when start-up ended the program: the window
    // was never shown and the settings are saved.
    // With `loading`, the first load is the one it made.
    bool Load(DataLoadAside* loading = nullptr);
    // Unload: saves the settings.
    void Unload();

    // Puts the loaded collections into the lists of all six tabs (once); a
    // tab built later fills its lists when it is built.
    void FillLists() override;

    MultiRowTabs* Tabs() const { return tabs_; }
    // What a drop of these files does: the install dialog of the tab.
    void InstallDropped(const std::vector<std::filesystem::path>& files);

    // How start-up finds copies of the game when no usable folder is stored:
    // usable folders with a trailing separator, in the order of the places.
    // Unset, nothing is looked for.
    using GameDetector = std::function<std::vector<std::string>()>;
    void SetGameDetector(GameDetector detector) { detector_ = std::move(detector); }
    // Which data folder is in use, for the About box.
    void SetDataFolderNote(std::string note) { dataFolderNote_ = std::move(note); }
    // How the window asks for a name (QInputDialog unless set).
    void SetTextAsker(TextAsker ask) { ask_ = std::move(ask); }
    // Where the window asks for a file to write (QFileDialog unless set).
    void SetSaveChooser(SaveChooser save) { save_ = std::move(save); }

protected:
    void closeEvent(QCloseEvent* e) override;
    // The first paint starts what the window does not show at once (the
    // pictures of the entries not chosen).
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Files or packs dropped on the window open the install of the Heads tab
    // when it is shown, else of the Models tab.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // IStartupUi
    bool ConfirmFirstRun(const std::string& title, const std::string& text) override;
    void ShowOptions() override;
    std::vector<std::string> FindGameFolders() override;
    bool ProposeFolder(const std::string& title, const std::string& text) override;
    void ShowOptionsWith(const std::vector<std::string>& found, bool showFirst) override;
    void Message(const std::string& title, const std::string& text) override;
    void TellGameNotFound(const std::string& text) override;
    void ShowWindow() override;
    void RunExtraction() override;
    void DisableSwitching() override;
    void ShowProblems(const std::string& text) override;
    void ShowState() override;
    bool OfferRepair(const std::string& title, const std::string& text) override;

    // View > Refresh: what the game loads and the pictures, read again from the disk.
    void Refresh();
    // Every tab's data read again from the game folder, each list keeping its
    // choice; `folderChanged`: the options chose another game.
    void ReloadData(bool folderChanged);
    // Leaving a ped tab with values not applied asks first.
    void OnTabChanged(int index);
    // Settings > Restore all: every entry that is not its own gets its own files back.
    void RestoreAll();
    // Settings > Put the game back as it was: every file as the first run recorded it.
    void PutGameBack();

    void BuildMenus();
    // The own model chosen in the shown tab's With list, renamed or removed.
    void BuildOwnMenu(QMenu* menu);
    // The With list of the Models or Heads tab, whichever is shown (Models otherwise).
    QComboBox* CurrentWithList() const;
    void BuildTabs();
    // The page of the tab `index`, made when first shown (ui/frmmain_tabs.cpp).
    QWidget* BuildPage(int index);
    // A page just built: wired, filled and laid out as the others are.
    void OnPageBuilt(int index, QWidget* page);
    // Every catalogue entry's preview, drawn in the background.
    void DrawAllPreviews();

private slots:
    // Puts every control at the pixels of the current font's scale (a slot:
    // a line whose new text needs more room asks for it).
    void Relayout();

private:
    AppState& state_;
    ISettingsStore& store_;
    IPrompter& prompter_;
    FileChooser chooser_;
    GameDetector detector_;
    TextAsker ask_ = QtTextAsker();
    SaveChooser save_ = QtSaveChooser();
    std::string dataFolderNote_;
    MultiRowTabs* tabs_ = nullptr;
    QWidget *modelsPage_ = nullptr, *headsPage_ = nullptr;
    PreviewCache* previews_ = nullptr;
    GameWatcher* watcher_ = nullptr;
    std::array<EditGuard*, 4> guards_{};  // the four ped tabs', in tab order; null until built
    int shownTab_ = 0;
    bool returningToTab_ = false;
    std::array<std::function<void()>, 6> fills_;  // each built page's Fill, in FillLists' order
    bool listsFilled_ = false;
    bool switchingDisabled_ = false;
    bool laidOut_ = false;
    bool painted_ = false;
    bool drawAllWhenPainted_ = false;
    bool unloaded_ = false;
    std::string optionsNote_;  // the next options dialog's line on why it opened
};

}  // namespace kerb::ui
