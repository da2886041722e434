#include "ui/frminstall.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/paths.h"
#include "ui/accessibility.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "core/textfile.h"
#include "core/text.h"
#include "ui/busy.h"
#include "ui/controls.h"
#include "ui/previews.h"
#include "ui/statusline.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"

namespace kerb::ui {

namespace {

constexpr int kWidth = 6120, kHeight = 5100;  // the client area, in twips
// Where a list item keeps its catalogue key when its text shows more.
constexpr int kKeyRole = Qt::UserRole + 1;

std::string KeyOf(const QComboBox* box) {
    const int i = box->currentIndex();
    if (i < 0) return {};
    const QVariant key = box->itemData(i, kKeyRole);
    return key.isValid() ? S(key.toString()) : S(box->itemText(i));
}

// Runs `job` on a thread of its own while the window shows a busy indicator and
// keeps drawing itself; its input waits (the window is disabled) until the job ends.
void OnWorker(QWidget* window, const QString& what, const std::function<void()>& job) {
    BusyCursor busy;
    QProgressDialog indicator(what, QString(), 0, 0, window);
    indicator.setObjectName(QStringLiteral("dlgInstallBusy"));
    indicator.setWindowTitle(QStringLiteral("Please wait"));
    indicator.setWindowModality(Qt::NonModal);  // the window is disabled instead
    indicator.setCancelButton(nullptr);
    indicator.setMinimumDuration(0);
    indicator.show();
    const bool enabled = window->isEnabled();
    window->setEnabled(false);
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    window->setEnabled(enabled);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

frmInstall::OwnPicture frmInstall::DrawOwn(const OwnFileCheck& check) {
    OwnPicture out;
    try {
        out.picture = ToQImage(DrawOwnPreview(check));
    } catch (const std::exception& e) {
        out.why = std::string("No preview could be drawn: ") + e.what();
    }
    return out;
}

frmInstall::frmInstall(const OwnFileCheck& check, const ModelCollection& catalogue, const std::string& targetKey,
                       const QPixmap& targetPicture, bool headMode, QWidget* parent, AsideNote aside)
    : frmInstall(check, DrawOwn(check), catalogue, targetKey, targetPicture, headMode, parent, std::move(aside)) {}

frmInstall::frmInstall(const OwnFileCheck& check, const OwnPicture& drawn, const ModelCollection& catalogue,
                       const std::string& targetKey, const QPixmap& targetPicture, bool headMode, QWidget* parent,
                       AsideNote aside)
    : QDialog(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(headMode ? QStringLiteral("Install your own head") : QStringLiteral("Install your own model"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setModal(true);

    auto* files = MakeLabel(this, "lblInstallFiles",
                            QStringLiteral("Model: ") + PathQ(ShownPath(check.dffFile)) +
                                QStringLiteral("\nTextures: ") + PathQ(ShownPath(check.txdFile)),
                            60, 60, 6000, 495);
    files->setTextFormat(Qt::PlainText);
    files->setWordWrap(true);
    auto* target = PreviewBox(this, "picInstallTarget", 60, 600);
    SetPicture(target, targetPicture.isNull() ? NoPreviewPicture() : targetPicture);
    MakeLabel(this, "lblInstallArrow", QStringLiteral(">>>"), 1380, 1680, 255, 255);
    const std::string& drawFailure = drawn.why;
    auto* own = PreviewBox(this, "picInstallOwn", 1740, 600);
    SetPicture(own, drawn.picture.isNull() ? NoPreviewPicture() : QPixmap::fromImage(drawn.picture));

    MakeLabel(this, "lblOwnName", QStringLiteral("Name :"), 3120, 600, 2940, 255);
    name_ = Place(new QLineEdit(this), "txtOwnName", 3120, 855, 2940, 315);
    name_->setMaxLength(60);
    name_->setText(Q(DefaultOwnName(check.dffFile)));
    MakeLabel(this, "lblInstallTargets", QStringLiteral("In place of :"), 3120, 1260, 2940, 255);
    targets_ = Place(new QListWidget(this), "lstInstallTargets", 3120, 1500, 2940, 1410);
    std::vector<const clsModel*> entries;
    for (const auto& item : catalogue) entries.push_back(&item.value);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const clsModel* a, const clsModel* b) { return ListOrderLess(a->sFullName, b->sFullName); });
    for (const clsModel* m : entries) {
        auto* item = new QListWidgetItem(Q(m->sFullName), targets_);
        item->setData(kKeyRole, Q(m->sFullName));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        const bool chosen = m->sFullName == targetKey;
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        if (chosen) targets_->setCurrentItem(item);
    }

    std::string notes;
    for (const std::string& w : check.warnings) notes += (notes.empty() ? "" : "\n") + w;
    if (!drawFailure.empty()) notes += (notes.empty() ? "" : "\n") + drawFailure;
    if (notes.empty()) notes = "The files were checked: the game can load them.";
    auto* warnings = MakeLabel(this, "lblInstallWarnings", Q(notes), 60, 3000, 6000, 1440);
    warnings->setTextFormat(Qt::PlainText);
    warnings->setWordWrap(true);
    // What the ticked entries' install sets aside, told as they are ticked.
    auto showNotes = [this, warnings, notes, aside = std::move(aside)] {
        const std::string more = aside ? aside(Targets()) : std::string();
        warnings->setText(Q(more.empty() ? notes : notes + "\n" + more));
    };
    showNotes();

    auto* cancel = MakeButton(this, "cmdInstallCancel", QStringLiteral("Cancel"), 3540, 4560, 1155, 435);
    auto* ok = MakeButton(this, "cmdInstallOK", QStringLiteral("Install"), 4905, 4560, 1155, 435);
    ok->setDefault(true);
    SetTwipsArea(this, kWidth, kHeight);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight));

    target->setAccessibleName(QStringLiteral("Preview of the entry replaced"));
    own->setAccessibleName(QStringLiteral("Preview of your model"));
    MakeAccessible(this);

    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    // Installing under nothing is no choice.
    auto anyTicked = [this, ok] { ok->setEnabled(!Targets().empty()); };
    connect(targets_, &QListWidget::itemChanged, this, anyTicked);
    connect(targets_, &QListWidget::itemChanged, this, showNotes);
    anyTicked();
}

std::string frmInstall::Name() const { return CleanOwnName(S(name_->text())); }

std::vector<clsModel> frmInstall::Targets() const {
    std::vector<clsModel> out;
    for (int i = 0; i < targets_->count(); ++i) {
        const QListWidgetItem* item = targets_->item(i);
        if (item->checkState() != Qt::Checked) continue;
        if (const clsModel* m = catalogue_.Find(S(item->data(kKeyRole).toString()))) out.push_back(*m);
    }
    return out;
}

void AddInstallButton(QWidget* tab, AppState& state, IPrompter& prompter, FileChooser chooser,
                      const InstallTabKind& kind) {
    auto* button = MakeButton(tab, QString::fromLatin1(kind.button), QStringLiteral("Install from files\u2026"), 3240,
                              3660, 1875, 495);
    QObject::connect(button, &QPushButton::clicked, tab, [tab, &state, &prompter, chooser = std::move(chooser), kind] {
        RunInstallClick(tab, state, prompter, chooser, kind);
    });
}

void RunInstallClick(QWidget* tab, AppState& state, IPrompter& prompter, const FileChooser& chooser,
                     const InstallTabKind& kind) {
    try {
        if (!state.gameFolder) {
            prompter.Message("Error", kNeedGamePathText);
            return;
        }
        const ModelCollection& catalogue = kind.headMode ? state.colHeads : state.colModels;
        const auto* list = tab->findChild<QComboBox*>(QString::fromLatin1(kind.targetList));
        const clsModel* target = list ? catalogue.Find(KeyOf(list)) : nullptr;
        if (!target) {
            prompter.Message("Error", std::string("Please choose the ") + kind.kind + " to replace.");
            return;
        }
        if (InstallRefusal(state) == Refusal::NoOwnLibrary) throw Refused(Refusal::NoOwnLibrary);
        BrowsePlaces places;
        const std::string dff = chooser("Choose the model file (.dff) to install", "*.dff", tab->window(), places);
        if (dff.empty()) return;
        places.startFolder = PathText(std::filesystem::path(dff).parent_path());
        const std::string txd = chooser("Choose its texture dictionary (.txd)", "*.txd", tab->window(), places);
        if (txd.empty()) return;

        // Checked and drawn off the window thread: a file at the bounds takes a moment.
        OwnFileCheck check;
        frmInstall::OwnPicture own;
        const std::filesystem::path dffPath = PathS(Q(dff)), txdPath = PathS(Q(txd));
        // The window takes no input meanwhile: the state stays as it is.
        OnWorker(tab->window(), QStringLiteral("Checking the files\u2026"), [&] {
            check = CheckOwnFilesFor(state, dffPath, txdPath);
            if (!check.Refused()) own = frmInstall::DrawOwn(check);
        });
        if (check.Refused()) {
            prompter.Message("Error", "These files cannot be installed:\r\n\r\n" + check.Describe());
            return;
        }
        const auto* picture = tab->findChild<QLabel*>(QString::fromLatin1(kind.targetPicture));
        const bool headMode = kind.headMode;
        auto aside = [&state, headMode](const std::vector<clsModel>& targets) {
            return InstallSetsAside(state, targets, headMode);
        };
        frmInstall dialog(check, own, catalogue, target->sFullName, picture ? picture->pixmap() : QPixmap(),
                          kind.headMode, tab->window(), aside);
        if (dialog.exec() != QDialog::Accepted) return;
        // Files that only show badly go in on the user's word, as with --force on the command line.
        if (!check.warnings.empty()) {
            std::string listed;
            for (const std::string& w : check.warnings) listed += "\r\n" + w;
            if (prompter.Choose("Install", "The files can be installed, but the game will not show them as "
                                           "they were made:" + listed + "\r\n\r\nInstall them anyway?",
                                {"Install anyway", "Cancel"}) != 0)
                return;
        }

        OwnInstallResult r;
        {
            BusyCursor busy;
            // The library and what the game loads are read again, whatever the install managed.
            const ShowStateAfter show(tab->window(), state);
            // The With lists follow the library, however the install ended.
            struct Refill {
                QWidget* window;
                const AppState& state;
                ~Refill() { RefillOwnEntries(window, state.colOwnModels); }
            } refill{tab->window(), state};
            r = InstallOwn(state, dialog.Name(), check, dialog.Targets(), kind.headMode, prompter);
        }
        if (r.Complete()) {
            prompter.Message("Success!", "Switch successfull" + (r.targets.playerSkins.empty()
                                                                     ? ""
                                                                     : "\r\n\r\n" + r.targets.playerSkins));
            ShowStatus(tab, Q(r.entry.sName) + QStringLiteral(" installed in place of ") +
                                QString::number(r.targets.items.size()) +
                                (r.targets.items.size() == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries")));
        }
        else
            prompter.Message("Error", r.targets.Describe("Installed", "Not installed"));
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
