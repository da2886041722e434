#include "ui/frmmain.h"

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
#include <QVBoxLayout>

#include "session/operations.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/gamestateview.h"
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

namespace {
// The client area and the tab control, in twips.
// The pages are kPageGrowth taller than the forms give them, for the Heads tab's pictures.
constexpr int kClientWidth = 5535, kClientHeight = 5295 + kPageGrowth;
constexpr int kTabsLeft = 60, kTabsTop = 0, kTabsWidth = 5415, kTabsHeight = 5235 + kPageGrowth;
constexpr int kTabsPerRow = 3;
// Two rows of tabs 300 twips high: the pages' first controls start at 720.
constexpr int kTabRowHeight = 300;
}  // namespace

namespace {
const InstallTabKind kModelInstall{"model", "cmdInstallOwn", "cmbToReplace", "picToReplace", false};
const InstallTabKind kHeadInstall{"head", "cmdHeadInstallOwn", "cmbHeadToReplace", "picHeadToReplace", true};
}  // namespace

frmMain::frmMain(AppState& state, ISettingsStore& store, IPrompter& prompter, FileChooser chooser, QWidget* parent)
    : QMainWindow(parent), state_(state), store_(store), prompter_(prompter), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kerbwright!"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setAcceptDrops(true);

    BuildMenus();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("frmMainClient"));
    setCentralWidget(client);
    previews_ = new PreviewCache(this);
    BuildTabs();
    Relayout();
    // Fixed size: the client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMain::dragEnterEvent(QDragEnterEvent* e) {
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) {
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

void frmMain::InstallDropped(const std::vector<std::filesystem::path>& files) {
    const bool heads = tabs_->CurrentIndex() == 1;
    // The entry to replace is the tab's choice: the tab is shown while its dialog is.
    if (!heads) tabs_->SetCurrentIndex(0);
    RunInstallFiles(heads ? headsPage_ : modelsPage_, state_, prompter_, files, heads ? kHeadInstall : kModelInstall);
}

void frmMain::Relayout() {
    QWidget* client = centralWidget();
    const Scale s = FitLayout(client, {{tabs_->TitleRoom(), QSize(kTabsWidth / kTabsPerRow, kTabRowHeight)}});
    tabs_->SetRowHeight(s.Y(kTabRowHeight));
    client->setFixedSize(s.X(kClientWidth), s.Y(kClientHeight));
}

void frmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Another font, another scale: every caption stays whole.
    if (e->type() == QEvent::FontChange && tabs_) Relayout();
}

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("mnuQuit"));
    connect(quit, &QAction::triggered, this, [this] { close(); });

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    QAction* options = settings->addAction(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    // Nothing is reloaded afterwards: the switches use the new folder at once,
    // the data files stay those of the start-up folder until the next start.
    connect(options, &QAction::triggered, this, [this] { ShowOptions(); });
    QAction* restoreAll = settings->addAction(QStringLiteral("&Restore all"));
    restoreAll->setObjectName(QStringLiteral("mnuRestoreAll"));
    connect(restoreAll, &QAction::triggered, this, [this] { RestoreAll(); });
    QAction* check = settings->addAction(QStringLiteral("Check game files"));
    check->setObjectName(QStringLiteral("mnuCheckGameFiles"));
    connect(check, &QAction::triggered, this, [this] { ShowGameCheck(state_, prompter_); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, [this] { prompter_.Message("About...", AboutText(dataFolderNote_)); });
}

void frmMain::BuildTabs() {
    tabs_ = new MultiRowTabs(kTabsPerRow, Scale().Y(kTabRowHeight), centralWidget());
    Place(tabs_, "tabMain", kTabsLeft, kTabsTop, kTabsWidth, kTabsHeight);
    // Each page fills its own lists from the state, in this order.
    auto* models = new TabModels(state_, prompter_, *previews_, tabs_);
    auto* heads = new TabHeads(state_, prompter_, *previews_, tabs_);
    AddInstallButton(models, state_, prompter_, chooser_, kModelInstall);
    AddInstallButton(heads, state_, prompter_, chooser_, kHeadInstall);
    modelsPage_ = models;
    headsPage_ = heads;
    auto* pedStats = new TabPedStats(state_, prompter_, tabs_);
    auto* pedBehaviors = new TabPedBehaviors(state_, prompter_, tabs_);
    auto* pedGroups = new TabPedGroups(state_, prompter_, tabs_);
    auto* pedGeneral = new TabPedGeneral(state_, prompter_, tabs_);
    fills_ = {[models] { models->Fill(); },         [heads] { heads->Fill(); },
              [pedStats] { pedStats->Fill(); },     [pedBehaviors] { pedBehaviors->Fill(); },
              [pedGroups] { pedGroups->Fill(); },   [pedGeneral] { pedGeneral->Fill(); }};
    const std::pair<QWidget*, const char*> pages[] = {
        {models, "Models"},         {heads, "Heads"},           {pedStats, "Ped Stats"},
        {pedBehaviors, "Ped Behaviors"}, {pedGroups, "Ped Groups"}, {pedGeneral, "Ped General Info"},
    };
    for (const auto& [page, title] : pages) {
        // Each page covers the whole tab control.
        SetTwipsArea(page, kTabsWidth, kTabsHeight);
        tabs_->AddPage(page, QString::fromLatin1(title));
    }
    tabs_->SetCurrentIndex(0);
}

void frmMain::DrawAllPreviews() {
    std::vector<clsModel> entries;
    for (const ModelCollection* col : {&state_.colModels, &state_.colHeads})
        for (const auto& item : *col) entries.push_back(item.value);
    previews_->DrawAll(entries);
}

void frmMain::FillLists() {
    for (const auto& fill : fills_) fill();
    DrawAllPreviews();
}

bool frmMain::Load() {
    try {
        if (RunStartup(state_, store_, *this) == StartupOutcome::Running) return true;
    } catch (const std::exception& e) {
        // A failure after the window appeared leaves it usable; before, it ends the program.
        prompter_.Message("Error", e.what());
        if (isVisible()) return true;
    }
    Unload();
    return false;
}

void frmMain::Unload() {
    try {
        SaveSavePath(store_, state_.sSavePath);
        SaveGTA3Path(store_, state_.gameFolder);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
    unloaded_ = true;
}

void frmMain::closeEvent(QCloseEvent* e) {
    Unload();
    QMainWindow::closeEvent(e);
}

bool frmMain::ConfirmFirstRun(const std::string& title, const std::string& text) {
    return prompter_.Ask(title, text);
}

void frmMain::ShowOptions() { ShowOptionsWith({}, false); }

void frmMain::ShowOptionsWith(const std::vector<std::string>& found, bool showFirst) {
    try {
        frmOption dlg(state_.gameFolder, store_, prompter_, chooser_, this);
        dlg.SetFound(found, showFirst);
        dlg.exec();
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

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

void frmMain::ShowWindow() {
    if (!isVisible()) {
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
}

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
}

void frmMain::DisableSwitching() {
    for (const char* name : {"cmdKerbmix", "cmdHeadKerbmix"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setEnabled(false);
    if (auto* a = findChild<QAction*>(QStringLiteral("mnuRestoreAll"))) a->setEnabled(false);
}

void frmMain::ShowState() { ShowGameState(this, state_); }

bool frmMain::OfferRepair(const std::string& title, const std::string& text) { return prompter_.Ask(title, text); }

void frmMain::RestoreAll() {
    try {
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
        if (const std::string error = StateErrorText(state_); !error.empty()) {
            prompter_.Message("Error", error);
            return;
        }
        const std::vector<const EntryState*> entries = EntriesToRestore(state_.game);
        if (entries.empty()) {
            prompter_.Message("Restore all", "The game loads the own files of every model and head: there is "
                                             "nothing to restore.");
            return;
        }
        if (!prompter_.Ask("Restore", RestoreAllQuestion(entries))) return;
        BatchResult r;
        {
            BusyCursor busy;
            const ShowStateAfter show(this, state_);
            r = RestoreAllEntries(state_);
        }
        prompter_.Message(r.Complete() ? "Success!" : "Error", r.Describe("Restored", "Not restored"));
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

void frmMain::ShowProblems(const std::string& text) {
    prompter_.Message("Error", "Some files could not be read completely:\r\n\r\n" + text);
}

}  // namespace kerb::ui
