/*
 * Builds the main window and carries out its menu commands, drops and closing. After construction,
 * Load runs the start-up against this window and begins watching the game folder when it succeeds.
 * Two paths bring the tabs up to date afterwards: Refresh reads the game's state and redraws the
 * pictures, while ReloadData also loads the collections again, refills the lists and settles edits
 * that were typed but not applied. Those edits are held by the guards of the ped tabs, which are
 * also asked when such a tab is left and when the window closes.
 */
#include "ui/frmmain.h"
#include "ui/frmmain_parts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QSignalBlocker>
#include <map>
#include <QVBoxLayout>

#include "session/operations.h"
#include "ui/accessibility.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/gamestateview.h"
#include "ui/editguard.h"
#include "ui/gamewatcher.h"
#include "ui/statusline.h"
#include "ui/frminstall.h"
#include "ui/frmoption.h"
#include "ui/previews.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/tab_heads.h"
#include "ui/tab_models.h"
#include "ui/tab_pedbehaviors.h"
#include "ui/tab_pedgeneral.h"
#include "ui/tab_pedgroups.h"
#include "ui/tab_pedstats.h"
#include "ui/tabheader.h"

namespace kerb::ui {

using namespace mainform;

// The version comes from the build's constants. A data folder, when one is given, follows the last
// line after a blank one.
std::string AboutText(const std::string& dataFolder) {
    return "Kerbwright v" + std::to_string(KERB_VERSION_MAJOR) + "." + std::to_string(KERB_VERSION_MINOR) +
           "\r\n"
           "\r\n"
           "Written by the Kerbwright developers\r\n"
           "\r\n"
           "Grand Theft Auto and GTA are trademarks of Take-Two Interactive; the game is made by Rockstar Games.\r\n"
           "The game and its files belong to their owners; this tool (c) 2002 the Kerbwright developers.\r\n"
           "Contact: the Kerbwright project\r\n"
           "\r\n"
           "Keep the GTA3 modding community alive!" +
           (dataFolder.empty() ? std::string() : "\r\n\r\n" + dataFolder);
}

// F5, F1 and Ctrl+Q are set in BuildMenus, and the menu captions quoted here come from there too,
// so a change on one side needs the same change on the other.
std::string HelpText() {
    return "Models and Heads: choose the entry to replace and the one to put in its place, then click the "
           "Kerbmix button. Choose the same entry in both lists to restore the original.\r\n"
           "\r\n"
           "The four Ped tabs edit the game's data files: Apply writes the file at once, changing only the "
           "values you changed.\r\n"
           "\r\n"
           "Settings > Options: the game's folder. Settings > Restore all: every model and head back to its "
           "own files. Settings > Check game files: what breaks the game's own rules.\r\n"
           "\r\n"
           "Keys: Ctrl+Tab and Ctrl+Shift+Tab go to the next and previous tab, F5 reads the game again, "
           "F1 shows this help, Ctrl+Q quits.";
}

// State, store and prompter are kept by reference and must outlive the window. The chooser is
// moved in and belongs to it.
frmMain::frmMain(AppState& state, ISettingsStore& store, IPrompter& prompter, FileChooser chooser, QWidget* parent)
    : QMainWindow(parent), state_(state), store_(store), prompter_(prompter), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kerbwright!"));
    // With CustomizeWindowHint the window gets only the title bar parts listed. The maximize
    // button is not among them, in keeping with the fixed size set at the end.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setAcceptDrops(true);

    BuildMenus();
    auto* status = new QLabel(this);
    status->setObjectName(QString::fromLatin1(kStatusLineName));
    // Status messages carry model names and paths, which as plain text are shown as written and
    // not read as markup.
    status->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status, 1);
    statusBar()->setSizeGripEnabled(false);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("frmMainClient"));
    setCentralWidget(client);
    previews_ = new PreviewCache(this);
    BuildTabs();
    // Another program (the command line, a modding tool) may change the game while the window is open.
    watcher_ = new GameWatcher(this);
    // A changed archive needs only the state and the pictures again, whereas changed data files
    // need the collections and lists as well. The false says that the folder is still the same, so
    // the user may keep typed values.
    connect(watcher_, &GameWatcher::archivesChanged, this, [this] { Refresh(); });
    connect(watcher_, &GameWatcher::dataFilesChanged, this, [this] { ReloadData(false); });
    // Has to follow BuildTabs, as it asks tabs_ for the pages and their texts.
    Relayout();
    laidOut_ = true;
    // Fixed size: the client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMain::dragEnterEvent(QDragEnterEvent* e) {
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) {
            // One local file among the dragged items is enough; dropEvent later leaves out those
            // that are not local, such as web links.
            e->acceptProposedAction();
            return;
        }
}

void frmMain::dropEvent(QDropEvent* e) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(PathS(url.toLocalFile()));
    if (files.empty()) return;
    e->acceptProposedAction();
    InstallDropped(files);
}

// Only tab 1 takes a drop as heads. From any other tab, the four ped tabs included, the files go
// in as models.
void frmMain::InstallDropped(const std::vector<std::filesystem::path>& files) {
    const bool heads = tabs_->CurrentIndex() == 1;
    // The entry to replace is the tab's choice: the tab is shown while its dialog is.
    if (!heads) tabs_->SetCurrentIndex(0);
    RunInstallFiles(heads ? headsPage_ : modelsPage_, state_, prompter_, files, heads ? kHeadInstall : kModelInstall);
}

// Finds one scale at which every caption fits, then sizes the tab rows and the client area by it.
// It runs once from the constructor and again after each change of font.
void frmMain::Relayout() {
    QWidget* client = centralWidget();
    // The pages not built yet count as they will be: none grows the window when opened.
    std::vector<PlacedText> unbuilt;
    for (int i = 0; i < tabs_->Count(); ++i)
        if (!tabs_->Built(i)) unbuilt.insert(unbuilt.end(), PageTexts(i).begin(), PageTexts(i).end());
    const Scale s =
        FitLayout(client, {{tabs_->TitleRoom(), QSize(kTabsWidth / kTabsPerRow, kTabRowHeight)}}, unbuilt);
    tabs_->SetRowHeight(s.Y(kTabRowHeight));
    client->setFixedSize(s.X(kClientWidth), s.Y(kClientHeight));
}

// The event can arrive before BuildTabs has made the tabs, hence the test on tabs_; the
// constructor does the first layout itself.
void frmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Another font, another scale: every caption stays whole.
    if (e->type() == QEvent::FontChange && tabs_) Relayout();
}

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("mnuQuit"));
    // Spelled out: the platform's standard Quit key is none on Windows.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Goes through close(), and so through closeEvent, which means that quitting from the menu
    // asks about unapplied changes too.
    connect(quit, &QAction::triggered, this, [this] { close(); });

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    QAction* options = settings->addAction(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    // A folder changed there is read at once by every tab.
    connect(options, &QAction::triggered, this, [this] { ShowOptions(); });
    QAction* restoreAll = settings->addAction(QStringLiteral("&Restore all"));
    // DisableSwitching finds the action by this name, so the two must change together.
    restoreAll->setObjectName(QStringLiteral("mnuRestoreAll"));
    connect(restoreAll, &QAction::triggered, this, [this] { RestoreAll(); });
    QAction* reset = settings->addAction(QStringLiteral("Put the game back as it was"));
    reset->setObjectName(QStringLiteral("mnuPutGameBack"));
    connect(reset, &QAction::triggered, this, [this] { PutGameBack(); });
    QAction* check = settings->addAction(QStringLiteral("Check game files"));
    check->setObjectName(QStringLiteral("mnuCheckGameFiles"));
    connect(check, &QAction::triggered, this, [this] { ShowGameCheck(state_, prompter_); });

    BuildOwnMenu(settings);

    QMenu* sets = menuBar()->addMenu(QStringLiteral("Se&ts"));
    BuildSetsMenu(sets, this, state_, prompter_, {&ask_, &chooser_, &save_});

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* refresh = view->addAction(QStringLiteral("&Refresh"));
    refresh->setObjectName(QStringLiteral("mnuRefresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    QAction* usage = help->addAction(QStringLiteral("&Help"));
    usage->setObjectName(QStringLiteral("mnuHelp"));
    usage->setShortcut(QKeySequence(Qt::Key_F1));
    connect(usage, &QAction::triggered, this, [this] { prompter_.Message("Help", HelpText()); });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    // dataFolderNote_ is read at the click, not when the menu is built, so a note set in the
    // meantime is shown.
    connect(about, &QAction::triggered, this, [this] { prompter_.Message("About...", AboutText(dataFolderNote_)); });
}

// Adds to the menu it is given, which is Settings, behind a separator. Both actions look up the
// With list when they are triggered, so they act on the tab shown at that moment.
void frmMain::BuildOwnMenu(QMenu* own) {
    own->addSeparator();
    QAction* rename = own->addAction(QStringLiteral("&Rename the chosen own model..."));
    rename->setObjectName(QStringLiteral("mnuOwnRename"));
    connect(rename, &QAction::triggered, this,
            [this] { RenameChosenOwn(this, CurrentWithList(), state_, prompter_, ask_); });
    QAction* remove = own->addAction(QStringLiteral("R&emove the chosen own model"));
    remove->setObjectName(QStringLiteral("mnuOwnRemove"));
    connect(remove, &QAction::triggered, this, [this] { RemoveChosenOwn(this, CurrentWithList(), state_, prompter_); });
}

// Gives the heads' list on tab 1 and the models' list on every other tab, the ped tabs included.
// The result is null when no box of that name exists.
QComboBox* frmMain::CurrentWithList() const {
    const bool heads = tabs_ && tabs_->CurrentIndex() == 1;
    return findChild<QComboBox*>(heads ? QStringLiteral("cmbHeadReplaceWith") : QStringLiteral("cmbReplaceWith"));
}

// Runs after the switch has happened, so a cancelled leave is undone by switching back. The new
// index is all it receives; shownTab_ supplies the tab that was left and is negative while there
// was none.
void frmMain::OnTabChanged(int index) {
    const int left = shownTab_;
    shownTab_ = index;
    // The switch back below comes through here again. Without the flag it would ask the guard of
    // the tab the user was just refused. shownTab_ is set before this test so that it is right
    // after the switch back too.
    if (returningToTab_ || left < 0) return;
    // The ped tabs come third to sixth, in the order of their guards.
    const int g = left - 2;
    // Leaving tab 0 or 1 gives -2 or -1, and there is nothing to ask; leaving tab 3 gives 1, the
    // second guard. A slot may also hold no guard.
    if (g < 0 || g >= static_cast<int>(guards_.size()) || !guards_[static_cast<std::size_t>(g)]) return;
    if (guards_[static_cast<std::size_t>(g)]->AskBeforeLeaving(true) == EditGuard::Answer::Cancelled) {
        returningToTab_ = true;
        tabs_->SetCurrentIndex(left);
        returningToTab_ = false;
    }
}

namespace {
// The lists whose choice is a record or entry; the others show what it holds.
constexpr const char* kChoiceLists[] = {"cmbToReplace", "cmbReplaceWith", "cmbHeadToReplace", "cmbHeadReplaceWith",
                                        "cmbPedStat",   "cmbPedBehavior", "cmbPedGroup",      "cmbPedDefault"};
}  // namespace

// Reads the data files again and rebuilds what the tabs show from them. The order matters: edits
// are settled while the old values are still on screen, then the lists are emptied and refilled
// with the guards quiet, then the earlier choices are made again, and only then do kept edits go
// back in. folderChanged means that another game was chosen, so edits cannot be carried over.
void frmMain::ReloadData(bool folderChanged) {
    try {
        // Values typed but not applied: applied to the game they were typed
        // for, dropped, or (a file changed on disk) kept over what it holds now.
        std::map<EditGuard*, EditGuard::Values> keep;
        for (EditGuard* g : guards_) {
            if (!g || !g->Dirty()) continue;
            if (folderChanged) {
                // An Apply that failed leaves the values unwritten: said, not dropped in silence.
                if (g->AskBeforeLeaving(false) != EditGuard::Answer::Applied && g->Dirty())
                    prompter_.Message("Changes not applied",
                                      ui::S(g->File()) + ": the changes to " + ui::S(g->RecordName()) +
                                          " could not be written to the previous game and are dropped.");
            } else if (!prompter_.Ask("Changed on disk",
                                      ui::S(g->File()) + " was changed on disk by another program while your changes "
                                      "to " + ui::S(g->RecordName()) + " were not applied.\r\n\r\n"
                                      "Read the file again (your changes are dropped)?")) {
                // A "no" keeps the typed values for PutBack() below. After a "yes" the guard is
                // not in `keep` and gets only its Reset().
                keep[g] = g->Typed();
            }
        }
        // Starts only after the questions above, so that no busy cursor stands over a message
        // waiting for its answer.
        BusyCursor busy;
        // The code itself is about to change the choices in the lists, which the guards must not
        // take for the user's doing.
        for (EditGuard* g : guards_)
            if (g) g->SetQuiet(true);
        // Choices are remembered by key and not by row, as rows can shift when the files have
        // changed. The map compares the name pointers, which works because they all come from
        // kChoiceLists; it is therefore not walked in that array's order.
        std::map<const char*, std::string> chosen;
        for (const char* name : kChoiceLists)
            if (auto* box = findChild<QComboBox*>(QString::fromLatin1(name))) chosen[name] = EntryKey(box);
        // Loaded before any box is emptied, so a failure here leaves the lists as they were.
        LoadCollections(state_);
        for (QComboBox* box : centralWidget()->findChildren<QComboBox*>()) {
            // Keeps the handlers from running on an emptied box. The blocker ends with each turn
            // of the loop, so it does not cover the fills and choices that follow.
            const QSignalBlocker quiet(box);
            box->clear();
            box->setCurrentIndex(-1);
        }
        for (const auto& fill : fills_)
            if (fill) fill();
        // The same choices again where they still exist; their handlers show what they hold now.
        for (const auto& [name, key] : chosen) {
            auto* box = findChild<QComboBox*>(QString::fromLatin1(name));
            const int i = key.empty() ? -1 : box->findText(Q(key));
            // An index of -1 stands for an empty key or an entry that is gone, and the box then
            // keeps what its fill chose. Setting the index that is already current would send no
            // signal, so it is skipped.
            if (i >= 0 && i != box->currentIndex()) box->setCurrentIndex(i);
        }
        // Every guard is reset first and only then given its kept values, so that these land on
        // top of what the file holds now.
        for (EditGuard* g : guards_) {
            if (!g) continue;
            g->SetQuiet(false);
            g->Reset();
            if (keep.count(g)) g->PutBack(keep[g]);
        }
        ReadState(state_);
        ShowGameState(this, state_);
        previews_->Clear();
        DrawAllPreviews();
        watcher_->Settle();
        ShowStatus(this, folderChanged ? QStringLiteral("Every tab read from ") + PathQ(state_.gameFolder ? state_.gameFolder->Text() : std::string())
                                       : QStringLiteral("The game's files changed on disk: read again"));
        // Comes last, when the tabs already show what could be read.
        if (!state_.problems.empty()) ShowProblems(FormatProblems(state_.problems));
    } catch (const std::exception& e) {
        // The exception may have come while the guards were quiet; without this they would stay so
        // after the failed reload.
        for (EditGuard* g : guards_)
            if (g) g->SetQuiet(false);
        prompter_.Message("Error", e.what());
    }
}

// The lighter path: the data files are not read and the lists are not refilled, so typed values
// stay untouched and no guard has to ask.
void frmMain::Refresh() {
    try {
        BusyCursor busy;
        ReadState(state_);
        ShowGameState(this, state_);
        // The pictures are drawn again from the files as they are now.
        previews_->Clear();
        DrawAllPreviews();
        watcher_->Settle();
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

// Clears the mark first, so that a drawing already queued by paintEvent finds nothing left to do
// and the pictures are not drawn twice.
void frmMain::DrawAllPreviews() {
    drawAllWhenPainted_ = false;
    std::vector<clsModel> entries;
    // Own models are included beside the game's models and heads, as they can be chosen in the
    // With lists.
    for (const ModelCollection* col : {&state_.colModels, &state_.colHeads, &state_.colOwnModels})
        for (const auto& item : *col) entries.push_back(item.value);
    previews_->DrawAll(entries);
}

void frmMain::FillLists() {
    listsFilled_ = true;
    for (const auto& fill : fills_)
        if (fill) fill();
    // The entries chosen are drawn first in any case; the others once the
    // window has painted, so that their drawing does not share its start.
    if (painted_) DrawAllPreviews();
    else drawAllWhenPainted_ = true;
}

void frmMain::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    if (painted_) return;
    // Only the first paint gets this far. Once this is set, FillLists draws at once and no longer
    // leaves the drawing to a later paint.
    painted_ = true;
    if (drawAllWhenPainted_)
        QMetaObject::invokeMethod(this, [this] {
            // Unless a reload drew them all since.
            if (drawAllWhenPainted_) DrawAllPreviews();
        }, Qt::QueuedConnection);
}

// Returns whether the program should go on. A start-up that ends in any outcome but Running
// unloads and gives false; an exception is shown first, and then the answer depends on whether the
// window is already up.
bool frmMain::Load(DataLoadAside* loading) {
    try {
        if (RunStartup(state_, store_, *this, loading) == StartupOutcome::Running) {
            watcher_->Watch(state_.gameFolder);
            return true;
        }
    } catch (const std::exception& e) {
        // A failure after the window appeared leaves it usable; before, it ends the program.
        prompter_.Message("Error", e.what());
        if (isVisible()) return true;
    }
    Unload();
    return false;
}

// Writes both paths back to the store. A failure is told but does not hold up the closing, and
// unloaded_ is set in either case, so that closeEvent does not ask the guards after a start-up
// that was given up.
void frmMain::Unload() {
    try {
        SaveSavePath(store_, state_.sSavePath);
        SaveGTA3Path(store_, state_.gameFolder);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
    unloaded_ = true;
}

// Asks each guard in turn, and the first cancelled answer keeps the window open with the remaining
// guards unasked. The paths are saved only once nothing stands in the way of closing.
void frmMain::closeEvent(QCloseEvent* e) {
    if (!unloaded_) {
        for (EditGuard* g : guards_) {
            if (g && g->AskBeforeLeaving(true) == EditGuard::Answer::Cancelled) {
                e->ignore();
                return;
            }
        }
    }
    Unload();
    QMainWindow::closeEvent(e);
}

bool frmMain::ConfirmFirstRun(const std::string& title, const std::string& text) {
    return prompter_.Ask(title, text);
}

void frmMain::ShowOptions() { ShowOptionsWith({}, false); }

// Opens the options with the folders found at start-up, if any, and lets the tabs follow when the
// folder has changed by the time the dialog closes.
void frmMain::ShowOptionsWith(const std::vector<std::string>& found, bool showFirst) {
    try {
        frmOption dlg(state_.gameFolder, store_, prompter_, chooser_, this);
        dlg.SetFound(found, showFirst);
        if (!optionsNote_.empty()) dlg.SetNote(optionsNote_);
        // The note is meant for one showing; cleared here, it does not turn up again the next time
        // the options are opened.
        optionsNote_.clear();
        // The text is compared before and after, so choosing the same folder again reloads
        // nothing. No folder counts as an empty text.
        const std::string before = state_.gameFolder ? state_.gameFolder->Text() : std::string();
        dlg.exec();
        const std::string after = state_.gameFolder ? state_.gameFolder->Text() : std::string();
        // Once the window is up, every tab follows the folder chosen (start-up reloads on its own).
        if (isVisible() && after != before) {
            // ReloadData shows its own errors and does not pass them on, so the watcher moves to
            // the new folder even if the reading failed. Unapplied edits are settled in there
            // before anything of the new game is read.
            ReloadData(true);
            watcher_->Watch(state_.gameFolder);
        }
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

// The result is empty without a detector, after a failed search and after one that found nothing;
// the caller cannot tell these apart.
std::vector<std::string> frmMain::FindGameFolders() {
    if (!detector_) return {};
    try {
        BusyCursor busy;
        return detector_();
    } catch (const std::exception& e) {
        // Not finding the game is no reason to stop: the user can still browse to it.
        prompter_.Message("Error", e.what());
        return {};
    }
}

bool frmMain::ProposeFolder(const std::string& title, const std::string& text) { return prompter_.Ask(title, text); }

void frmMain::Message(const std::string& title, const std::string& text) { prompter_.Message(title, text); }

// Shows nothing by itself: the text waits until ShowOptionsWith hands it to the dialog.
void frmMain::TellGameNotFound(const std::string& text) { optionsNote_ = text; }

void frmMain::ShowWindow() {
    // Only a window that is not on screen is centred; one already visible stays where the user
    // moved it.
    if (!isVisible()) {
        // The size has to be settled before the frame is read, or the centring would start from an
        // older size.
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
}

// The game folder is dereferenced without a test, so it must be set before this is called. The
// dialog closes itself, and exec() returns once the work has ended.
void frmMain::RunExtraction() {
    frmExtract dlg(state_.install, *state_.gameFolder, prompter_, this);
    dlg.exec();
    // The previews are drawn again from the files just written.
    previews_->Clear();
    DrawAllPreviews();
    // Entries refused as unsafe or cut short are told, not passed over in silence.
    if (dlg.Result() && !dlg.Result()->skipped.empty())
        prompter_.Message("Error", "Some entries of the game's archive were not extracted:\r\n\r\n" +
                                       FormatProblems(dlg.Result()->skipped));
    if (!dlg.NotRecorded().empty()) prompter_.Message("Information", dlg.NotRecorded());
}

// Works in up to two passes. The first leaves foreign changes alone and reports them; the second
// overrides them and runs only after the user has agreed a second time.
void frmMain::PutGameBack() {
    try {
        if (!state_.gameFolder) {
            prompter_.Message("Error", kNeedGamePathText);
            return;
        }
        if (!prompter_.Ask("Put the game back as it was",
                           "Every model and head, both archives and the four text files go back to how the first "
                           "run recorded them; own models stay in their library.\r\n\r\nContinue ?"))
            return;
        // Kept outside the block so that the busy cursor ends before the next question or message.
        ResetOutcome r;
        {
            BusyCursor busy;
            // The kerb:: is needed: inside the class the bare name finds this method, which takes
            // no arguments.
            r = kerb::PutGameBack(state_, false);
        }
        // Without foreign changes a failed first pass gets no second one and goes straight to the
        // error message below.
        if (!r.done && !r.foreign.empty()) {
            if (!prompter_.Ask("Put the game back as it was", r.text + "\r\n\r\nPut the game back all the same ?"))
                return;
            BusyCursor busy;
            r = kerb::PutGameBack(state_, true);
        }
        ShowGameState(this, state_);
        prompter_.Message(r.done ? "Put the game back as it was" : "Error", r.text);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

// Names that are not found are skipped, such as a button on a page that has not been built. The
// flag keeps the decision beyond the widgets that exist now.
void frmMain::DisableSwitching() {
    switchingDisabled_ = true;
    for (const char* name : {"cmdKerbmix", "cmdHeadKerbmix"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setEnabled(false);
    for (const char* name : {"mnuRestoreAll", "mnuSetApply", "mnuSetRestore"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(false);
}

void frmMain::ShowState() { ShowGameState(this, state_); }

bool frmMain::OfferRepair(const std::string& title, const std::string& text) { return prompter_.Ask(title, text); }

// Has two ends. When every entry already loads its own files, only the player skins are put back,
// without a question; otherwise the user sees what would be restored and has to agree before
// anything is changed.
void frmMain::RestoreAll() {
    try {
        // Only these two refusals stop a restore; any other value goes on.
        switch (SwitchRefusal(state_)) {
            case Refusal::NoGameFolder: prompter_.Message("Error", kNeedGamePathText); return;
            case Refusal::NotExtracted:
                prompter_.Message("Error", std::string(kNotExtractedText) + ", so the originals to restore are not there.");
                return;
            default: break;
        }
        {
            BusyCursor busy;
            ReadState(state_);  // afresh: another program may have changed the game since
            ShowGameState(this, state_);
        }
        // The entries to restore are picked from the state just read, so an error in it ends the
        // command before anything is chosen.
        if (const std::string error = StateErrorText(state_); !error.empty()) {
            prompter_.Message("Error", error);
            return;
        }
        // The pointers lead into state_.game and serve only for the test and the question.
        // RestoreAllEntries gets the state itself, so they are not used after it has run.
        const std::vector<const EntryState*> entries = EntriesToRestore(state_.game);
        if (entries.empty()) {
            std::string back;
            {
                BusyCursor busy;
                back = PutBackPlayerSkins(state_);
            }
            prompter_.Message("Restore all", "The game loads the own files of every model and head: there is "
                                             "nothing to restore." + (back.empty() ? "" : "\r\n\r\n" + back));
            return;
        }
        if (!prompter_.Ask("Restore", RestoreAllQuestion(entries))) return;
        BatchResult r;
        {
            BusyCursor busy;
            // Destroyed at the end of the block, before the busy cursor goes and the result is
            // told, so the window already shows the new state behind the message.
            const ShowStateAfter show(this, state_);
            r = RestoreAllEntries(state_);
        }
        prompter_.Message(r.Complete() ? "Success!" : "Error", r.Describe("Restored", "Not restored"));
        // Counts the items that were done: with 10 of 12 done the status line reads "Restore all:
        // 10 of 12 restored", also when the message above was an error.
        std::size_t restored = 0;
        for (const BatchItem& i : r.items) restored += i.done ? 1 : 0;
        ShowStatus(this, QStringLiteral("Restore all: %1 of %2 restored").arg(restored).arg(r.items.size()));
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

void frmMain::ShowProblems(const std::string& text) {
    prompter_.Message("Error", "Some files could not be read completely:\r\n\r\n" + text);
}

}  // namespace kerb::ui
