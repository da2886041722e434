/*
 * Takes a user's own model from chosen or dropped files to an installed replacement.
 * RunInstallClick and RunInstallFiles both settle the entry to replace first, have the files
 * checked and drawn on a worker thread, and pass the resulting offers to ConfirmAndInstall, which
 * runs the dialog and then the install. The dialog owns the offers and remembers the index of the
 * chosen one; its picture, its notes and the state of its Install button follow from that index
 * and from the ticked entries. Failures on the way are thrown up to the two entry points, which
 * show them as messages.
 */
#include "ui/frminstall.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPlainTextEdit>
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

// The buttons end at 4560 + 435 = 4995, which leaves 105 twips of margin; a pack's band moves the
// buttons and the height by the same amount.
constexpr int kWidth = 6120, kHeight = 5100;  // the client area, in twips
// Where a list item keeps its catalogue key when its text shows more.
constexpr int kKeyRole = Qt::UserRole + 1;

// Prefers the item's kKeyRole data, as the text of an item may show more than the key, and falls
// back to the text for lists that set no such data. With nothing chosen the index is -1 and the
// result is an empty string.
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
    // The empty cancel text and the range from 0 to 0 give a bar that only shows activity, since
    // the job reports no progress.
    QProgressDialog indicator(what, QString(), 0, 0, window);
    indicator.setObjectName(QStringLiteral("dlgInstallBusy"));
    indicator.setWindowTitle(QStringLiteral("Please wait"));
    indicator.setWindowModality(Qt::NonModal);  // the window is disabled instead
    indicator.setCancelButton(nullptr);
    indicator.setMinimumDuration(0);
    indicator.show();
    // Remembered, so that a window that was already disabled before the call is still disabled
    // after it.
    const bool enabled = window->isEnabled();
    window->setEnabled(false);
    QEventLoop loop;
    std::exception_ptr failure;
    // The thread takes everything by reference; that holds because join() below returns before the
    // loop, the failure and the job go out of scope.
    std::thread worker([&] {
        try {
            // An exception leaving a thread's function ends the program, so it is carried over in
            // `failure` and thrown again on the window thread.
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, because the loop belongs to the window thread. The quit waits as an event until
        // exec() handles it, so a job that finishes before exec() has started still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Once joined, what the worker wrote, `failure` included, can be read here without a lock.
    worker.join();
    // Comes before the rethrow, or a job that failed would leave the window disabled.
    window->setEnabled(enabled);
    if (failure) std::rethrow_exception(failure);
}

// A read-me's bytes as text to show: line by line, each as outside text is
// shown (control characters escaped), tabs as spaces.
QString ReadmeText(const std::string& bytes) {
    QString text;
    std::size_t start = 0;
    // A newline at the very end starts no further line: "a\r\nb\n" gives "a", then "b", with a
    // single break between them.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Done before the escaping, which would otherwise meet the tabs as control characters.
        std::replace(line.begin(), line.end(), '\t', ' ');
        // The test on `start` keeps blank lines at the top: with "\nx" the text is still empty at
        // the second line, but start is 1, so the break is added.
        if (!text.isEmpty() || start > 0) text += QLatin1Char('\n');
        text += QString::fromUtf8(EscapedControls(line));
        start = end + 1;
    }
    return text;
}

// The list of a pack's models (when it has several) and its read-mes, in a
// band below the rest; the height the band takes, in twips.
int AddPackParts(QWidget* dialog, const std::vector<InstallOffer>& offers, const std::vector<PackFile>& readmes) {
    // A single model needs no list; the constructor then finds no "lstPackModels" and shows the
    // offer directly.
    const bool several = offers.size() > 1;
    if (!several && readmes.empty()) return 0;
    // The warnings above end at 3000 + 1440 = 4440, so the band starts 60 twips below them.
    constexpr int top = 4500, height = 1620;
    if (several) {
        MakeLabel(dialog, "lblPackModels", QStringLiteral("Models in the pack :"), 60, top, 2940, 255);
        auto* list = Place(new QListWidget(dialog), "lstPackModels", 60, top + 255, 2940, height);
        for (const InstallOffer& o : offers) {
            auto* item = new QListWidgetItem(Q(o.label + (o.check.Refused() ? "  (cannot be installed)" : "")), list);
            // The items can be chosen but not ticked, as one model is installed at a time. A
            // refused one can be chosen as well, so that the user can read why.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    if (!readmes.empty()) {
        // Beside the list the read-me takes the right half, from 3120 to 6060; alone it takes the
        // full width from 60 to 6060.
        const int left = several ? 3120 : 60, width = several ? 2940 : 6000;
        MakeLabel(dialog, "lblPackReadme", QStringLiteral("Read-me :"), left, top, width, 255);
        auto* box = Place(new QPlainTextEdit(dialog), "txtPackReadme", left, top + 255, width, height);
        box->setReadOnly(true);
        QString all;
        for (const PackFile& r : readmes) {
            if (!all.isEmpty()) all += QStringLiteral("\n\n");
            if (readmes.size() > 1) all += QStringLiteral("== ") + Q(PackNameText(r.name)) + QStringLiteral(" ==\n");
            all += ReadmeText(r.bytes);
            if (r.cut) all += QStringLiteral("\n[...]");
        }
        box->setPlainText(all);
    }
    // Returns 1980. Caption and box end at 4500 + 255 + 1620 = 6375, and the buttons move from
    // 4560 to 6540, which keeps them 165 twips below the band.
    return height + 360;
}

}  // namespace

// Works on a QImage, which Qt allows off the window thread, unlike a QPixmap; Show() makes the
// pixmap later. A drawing that fails leaves the picture null and its reason in `why`, so the model
// can still be offered.
frmInstall::OwnPicture frmInstall::DrawOwn(const OwnFileCheck& check) {
    OwnPicture out;
    try {
        out.picture = ToQImage(DrawOwnPreview(check));
    } catch (const std::exception& e) {
        out.why = std::string("No preview could be drawn: ") + e.what();
    }
    return out;
}

// Draws the model on the calling thread before any of the window exists, for a caller that has no
// picture yet.
frmInstall::frmInstall(const OwnFileCheck& check, const ModelCollection& catalogue, const std::string& targetKey,
                       const QPixmap& targetPicture, bool headMode, QWidget* parent, AsideNote aside)
    : frmInstall(check, DrawOwn(check), catalogue, targetKey, targetPicture, headMode, parent, std::move(aside)) {}

// Wraps the model as a list of one offer without a label or read-mes, so AddPackParts adds nothing
// and the window keeps its base height.
frmInstall::frmInstall(const OwnFileCheck& check, const OwnPicture& drawn, const ModelCollection& catalogue,
                       const std::string& targetKey, const QPixmap& targetPicture, bool headMode, QWidget* parent,
                       AsideNote aside)
    : frmInstall({InstallOffer{{}, check, drawn}}, {}, catalogue, targetKey, targetPicture, headMode, parent,
                 std::move(aside)) {}

// The constructor that builds the window; the other two end here. The catalogue is kept by
// reference and must outlive the dialog, while the offers are moved in and belong to it.
frmInstall::frmInstall(std::vector<InstallOffer> offers, const std::vector<PackFile>& readmes,
                       const ModelCollection& catalogue, const std::string& targetKey, const QPixmap& targetPicture,
                       bool headMode, QWidget* parent, AsideNote aside)
    : QDialog(parent), catalogue_(catalogue), offers_(std::move(offers)), aside_(std::move(aside)) {
    // Check() and Show() index offers_ without testing it, so there must be at least one element,
    // if only an empty one.
    if (offers_.empty()) offers_.push_back({});
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(headMode ? QStringLiteral("Install your own head") : QStringLiteral("Install your own model"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setModal(true);

    files_ = MakeLabel(this, "lblInstallFiles", QString(), 60, 60, 6000, 495);
    // File names come from outside: as plain text, one with angle brackets is shown as written and
    // not read as markup.
    files_->setTextFormat(Qt::PlainText);
    files_->setWordWrap(true);
    auto* target = PreviewBox(this, "picInstallTarget", 60, 600);
    SetPicture(target, targetPicture.isNull() ? NoPreviewPicture() : targetPicture);
    MakeLabel(this, "lblInstallArrow", QStringLiteral(">>>"), 1380, 1680, 255, 255);
    own_ = PreviewBox(this, "picInstallOwn", 1740, 600);

    MakeLabel(this, "lblOwnName", QStringLiteral("Name :"), 3120, 600, 2940, 255);
    name_ = Place(new QLineEdit(this), "txtOwnName", 3120, 855, 2940, 315);
    name_->setMaxLength(60);
    MakeLabel(this, "lblInstallTargets", QStringLiteral("In place of :"), 3120, 1260, 2940, 255);
    targets_ = Place(new QListWidget(this), "lstInstallTargets", 3120, 1500, 2940, 1410);
    // Pointers are sorted, so the catalogue keeps its own order and nothing is copied. The stable
    // sort leaves names that compare equal in catalogue order.
    std::vector<const clsModel*> entries;
    for (const auto& item : catalogue) entries.push_back(&item.value);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const clsModel* a, const clsModel* b) { return ListOrderLess(a->sFullName, b->sFullName); });
    for (const clsModel* m : entries) {
        auto* item = new QListWidgetItem(Q(m->sFullName), targets_);
        // Targets() finds the entry again through this key, not through the item's text.
        item->setData(kKeyRole, Q(m->sFullName));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        const bool chosen = m->sFullName == targetKey;
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        if (chosen) targets_->setCurrentItem(item);
    }
    warnings_ = MakeLabel(this, "lblInstallWarnings", QString(), 60, 3000, 6000, 1440);
    warnings_->setTextFormat(Qt::PlainText);
    warnings_->setWordWrap(true);

    // Zero without a band; otherwise everything below the warnings moves down by this much.
    const int extra = AddPackParts(this, offers_, readmes);
    auto* cancel = MakeButton(this, "cmdInstallCancel", QStringLiteral("Cancel"), 3540, 4560 + extra, 1155, 435);
    ok_ = MakeButton(this, "cmdInstallOK", QStringLiteral("Install"), 4905, 4560 + extra, 1155, 435);
    ok_->setDefault(true);
    SetTwipsArea(this, kWidth, kHeight + extra);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight + extra));

    target->setAccessibleName(QStringLiteral("Preview of the entry replaced"));
    own_->setAccessibleName(QStringLiteral("Preview of your model"));
    MakeAccessible(this);

    // Connected after the lists are filled, so the ticks set above run no handler; the Show() at
    // the end brings notes and button up to date.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    // Installing under nothing is no choice; what the ticked entries set aside is told as they are ticked.
    connect(targets_, &QListWidget::itemChanged, this, [this] {
        UpdateOk();
        ShowNotes();
    });
    // Qt sends textEdited for the user's typing but not for setText(), so the names that Show()
    // fills in do not count as edited.
    connect(name_, &QLineEdit::textEdited, this, [this] { nameEdited_ = true; });
    if (auto* models = findChild<QListWidget*>(QStringLiteral("lstPackModels"))) {
        connect(models, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) Show(row);
        });
        models->setCurrentRow(0);
    }
    // Needed for a single model, which has no list whose signal would show it.
    Show(static_cast<int>(chosen_));
}

const OwnFileCheck& frmInstall::Check() const { return offers_[chosen_].check; }

// Makes an offer the chosen one and redraws what depends on it. The index must be valid: the cast
// would turn -1 into a huge number, which is why the list's handler drops negative rows. chosen_
// is set first because UpdateOk() reads it through Check().
void frmInstall::Show(int offer) {
    chosen_ = static_cast<std::size_t>(offer);
    const InstallOffer& o = offers_[chosen_];
    files_->setText(QStringLiteral("Model: ") + PathQ(ShownPath(o.check.dffFile)) + QStringLiteral("\nTextures: ") +
                    PathQ(ShownPath(o.check.txdFile)));
    // The picture is null when the drawing failed and also for a refused model, which the install
    // functions below do not draw at all.
    SetPicture(own_, o.own.picture.isNull() ? NoPreviewPicture() : QPixmap::fromImage(o.own.picture));
    notes_.clear();
    if (o.check.Refused()) {
        notes_ = "This model cannot be installed:\n" + o.check.Describe();
    } else {
        for (const std::string& w : o.check.warnings) notes_ += (notes_.empty() ? "" : "\n") + w;
        if (!o.own.why.empty()) notes_ += (notes_.empty() ? "" : "\n") + o.own.why;
        if (notes_.empty()) notes_ = "The files were checked: the game can load them.";
    }
    // The name follows the chosen model until the user types one; from then on their text stays,
    // whichever model they look at.
    if (!nameEdited_) name_->setText(Q(DefaultOwnName(o.check.dffFile)));
    ShowNotes();
    UpdateOk();
}

// Adds the note about the ticked entries to the displayed text only, never to notes_, so that each
// tick replaces the last note and does not pile another on top. Without an AsideNote, or with an
// empty answer from it, notes_ stands alone.
void frmInstall::ShowNotes() {
    const std::string more = aside_ ? aside_(Targets()) : std::string();
    warnings_->setText(Q(more.empty() ? notes_ : notes_ + "\n" + more));
}

// Install needs both a model that was not refused and at least one ticked entry, so it is called
// after a change of either.
void frmInstall::UpdateOk() {
    if (ok_) ok_->setEnabled(!Check().Refused() && !Targets().empty());
}

// The text is cleaned at each call; the box goes on showing what was typed.
std::string frmInstall::Name() const { return CleanOwnName(S(name_->text())); }

// Returns copies, so the result does not depend on the list or the dialog. A ticked entry that the
// catalogue does not find is left out, and UpdateOk() judges by this result, not by the ticks.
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
    // The handler keeps its own chooser and kind but refers to state and prompter, which must
    // outlive the tab. With the tab as context, the connection ends when the tab is destroyed.
    QObject::connect(button, &QPushButton::clicked, tab, [tab, &state, &prompter, chooser = std::move(chooser), kind] {
        RunInstallClick(tab, state, prompter, chooser, kind);
    });
}

namespace {

// What every install needs before a file is chosen: a game, an entry to
// replace, a library. Null (after the message) when one is missing.
const clsModel* TargetOfTab(QWidget* tab, AppState& state, IPrompter& prompter, const InstallTabKind& kind) {
    if (!state.gameFolder) {
        prompter.Message("Error", kNeedGamePathText);
        return nullptr;
    }
    const ModelCollection& catalogue = kind.headMode ? state.colHeads : state.colModels;
    const auto* list = tab->findChild<QComboBox*>(QString::fromLatin1(kind.targetList));
    // A missing list and a choice that the catalogue does not know both give null, and so the same
    // message.
    const clsModel* target = list ? catalogue.Find(KeyOf(list)) : nullptr;
    if (!target) {
        prompter.Message("Error", std::string("Please choose the ") + kind.kind + " to replace.");
        return nullptr;
    }
    // Only this refusal stops the install here. It is thrown, unlike the two cases above, and left
    // to the callers' catch.
    if (InstallRefusal(state) == Refusal::NoOwnLibrary) throw Refused(Refusal::NoOwnLibrary);
    return target;
}

// The dialog over the checked offers, then the install of the chosen one.
void ConfirmAndInstall(QWidget* tab, AppState& state, IPrompter& prompter, const InstallTabKind& kind,
                       const clsModel& target, std::vector<InstallOffer> offers, const std::vector<PackFile>& readmes) {
    const ModelCollection& catalogue = kind.headMode ? state.colHeads : state.colModels;
    const auto* picture = tab->findChild<QLabel*>(QString::fromLatin1(kind.targetPicture));
    const bool headMode = kind.headMode;
    auto aside = [&state, headMode](const std::vector<clsModel>& targets) {
        return InstallSetsAside(state, targets, headMode);
    };
    frmInstall dialog(std::move(offers), readmes, catalogue, target.sFullName,
                      picture ? picture->pixmap() : QPixmap(), kind.headMode, tab->window(), aside);
    if (dialog.exec() != QDialog::Accepted) return;
    // A reference into the dialog's offers, so the dialog must stay alive until InstallOwn has
    // returned.
    const OwnFileCheck& check = dialog.Check();
    // Files that only show badly go in on the user's word, as with --force on the command line.
    if (!check.warnings.empty()) {
        std::string listed;
        for (const std::string& w : check.warnings) listed += "\r\n" + w;
        // Any answer but the first choice leaves without installing.
        if (prompter.Choose("Install", "The files can be installed, but the game will not show them as "
                                       "they were made:" + listed + "\r\n\r\nInstall them anyway?",
                            {"Install anyway", "Cancel"}) != 0)
            return;
    }

    // Declared outside the block so that the messages come after its end. By then the guards have
    // run in reverse order, the With lists first and the game's state second, and the busy cursor
    // is gone.
    OwnInstallResult r;
    {
        BusyCursor busy;
        // The library and what the game loads are read again, whatever the install managed.
        const ShowStateAfter show(tab->window(), state);
        // The With lists follow the library, however the install ended.
        const RefillOwnEntriesAfter refill(tab->window(), state.colOwnModels);
        r = InstallOwn(state, dialog.Name(), check, dialog.Targets(), kind.headMode, prompter);
    }
    if (r.Complete()) {
        prompter.Message("Success!", "Switch successfull" + (r.targets.playerSkins.empty()
                                                                 ? ""
                                                                 : "\r\n\r\n" + r.targets.playerSkins));
        ShowStatus(tab, Q(r.entry.sName) + QStringLiteral(" installed in place of ") +
                            QString::number(r.targets.items.size()) +
                            (r.targets.items.size() == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries")));
    } else {
        prompter.Message("Error", r.targets.Describe("Installed", "Not installed"));
    }
}

// The way for dropped files and for a pack chosen by click. It makes one offer per model in the
// pack's order and keeps the refused ones, so that the dialog can list them with their reasons.
void InstallFiles(QWidget* tab, AppState& state, IPrompter& prompter,
                  const std::vector<std::filesystem::path>& files, const InstallTabKind& kind, const clsModel& target) {
    std::vector<InstallOffer> offers;
    Pack pack;
    // Read, checked and drawn off the window thread; the window takes no input meanwhile.
    OnWorker(tab->window(), QStringLiteral("Checking the files\u2026"), [&] {
        // The worker fills `pack` and `offers`, and this thread reads them only after OnWorker has
        // joined it, so no lock is needed.
        pack = ReadPackFiles(files);
        for (std::size_t i = 0; i < pack.models.size(); ++i) {
            InstallOffer o{PackNameText(pack.models[i].name), CheckPackModelFor(state, pack, i), {}};
            if (!o.check.Refused()) o.own = frmInstall::DrawOwn(o.check);
            offers.push_back(std::move(o));
        }
    });
    if (offers.empty()) {
        prompter.Message("Error", "No model file (a RenderWare clump) was found in " + pack.source + ".");
        return;
    }
    // A lone refused model gets a message in place of the dialog. With several, the dialog opens
    // even if some are refused, and its Install button stays disabled while one of those is
    // chosen.
    if (offers.size() == 1 && offers[0].check.Refused()) {
        prompter.Message("Error", "These files cannot be installed:\r\n\r\n" + offers[0].check.Describe());
        return;
    }
    ConfirmAndInstall(tab, state, prompter, kind, target, std::move(offers), pack.readmes);
}

}  // namespace

// The target is settled first, so that no file is read when there is no entry to replace.
void RunInstallFiles(QWidget* tab, AppState& state, IPrompter& prompter,
                     const std::vector<std::filesystem::path>& files, const InstallTabKind& kind) {
    try {
        const clsModel* target = TargetOfTab(tab, state, prompter, kind);
        if (target) InstallFiles(tab, state, prompter, files, kind, *target);
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

// Asks for nothing until there is a target to install over. An empty path from the chooser counts
// as a cancelled choice and ends the click without a message.
void RunInstallClick(QWidget* tab, AppState& state, IPrompter& prompter, const FileChooser& chooser,
                     const InstallTabKind& kind) {
    try {
        const clsModel* target = TargetOfTab(tab, state, prompter, kind);
        if (!target) return;
        BrowsePlaces places;
        const std::string dff = chooser("Choose the model file (.dff) or the downloaded pack to install",
                                        "*.dff *.zip *.7z *.rar *.tar *.tgz *.tar.gz *.tar.bz2 *.tar.xz *.tar.zst",
                                        tab->window(), places);
        if (dff.empty()) return;
        // A pack goes the same way as dropped files, and no texture dictionary is asked for.
        if (IsPackFile(PathS(Q(dff)))) {
            InstallFiles(tab, state, prompter, {std::filesystem::path(PathS(Q(dff)))}, kind, *target);
            return;
        }
        places.startFolder = PathText(std::filesystem::path(dff).parent_path());
        const std::string txd = chooser("Choose its texture dictionary (.txd)", "*.txd", tab->window(), places);
        if (txd.empty()) return;

        // Checked and drawn off the window thread: a file at the bounds takes a moment.
        InstallOffer offer;
        const std::filesystem::path dffPath = PathS(Q(dff)), txdPath = PathS(Q(txd));
        // The window takes no input meanwhile: the state stays as it is.
        OnWorker(tab->window(), QStringLiteral("Checking the files\u2026"), [&] {
            offer.check = CheckOwnFilesFor(state, dffPath, txdPath);
            if (!offer.check.Refused()) offer.own = frmInstall::DrawOwn(offer.check);
        });
        if (offer.check.Refused()) {
            prompter.Message("Error", "These files cannot be installed:\r\n\r\n" + offer.check.Describe());
            return;
        }
        // Filled with push_back, because an initializer list would copy the offer together with
        // its picture.
        std::vector<InstallOffer> offers;
        offers.push_back(std::move(offer));
        ConfirmAndInstall(tab, state, prompter, kind, *target, std::move(offers), {});
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
