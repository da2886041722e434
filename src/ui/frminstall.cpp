#include "ui/frminstall.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "core/paths.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "core/textfile.h"
#include "core/text.h"
#include "ui/busy.h"
#include "ui/controls.h"
#include "ui/previews.h"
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

QPixmap DrawnOwn(const OwnFileCheck& check, std::string& why) {
    try {
        return QPixmap::fromImage(ToQImage(DrawOwnPreview(check)));
    } catch (const std::exception& e) {
        why = std::string("No preview could be drawn: ") + e.what();
        return NoPreviewPicture();
    }
}

}  // namespace

frmInstall::frmInstall(const OwnFileCheck& check, const ModelCollection& catalogue, const std::string& targetKey,
                       const QPixmap& targetPicture, bool headMode, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(headMode ? QStringLiteral("Install your own head") : QStringLiteral("Install your own model"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setModal(true);

    auto* files = MakeLabel(this, "lblInstallFiles",
                            QStringLiteral("Model: ") + PathQ(PathText(check.dffFile)) +
                                QStringLiteral("\nTextures: ") + PathQ(PathText(check.txdFile)),
                            60, 60, 6000, 495);
    files->setTextFormat(Qt::PlainText);
    files->setWordWrap(true);
    auto* target = PreviewBox(this, "picInstallTarget", 60, 600);
    SetPicture(target, targetPicture.isNull() ? NoPreviewPicture() : targetPicture);
    MakeLabel(this, "lblInstallArrow", QStringLiteral(">>>"), 1380, 1680, 255, 255);
    std::string drawFailure;
    auto* own = PreviewBox(this, "picInstallOwn", 1740, 600);
    SetPicture(own, DrawnOwn(check, drawFailure));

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

    auto* cancel = MakeButton(this, "cmdInstallCancel", QStringLiteral("Cancel"), 3540, 4560, 1155, 435);
    auto* ok = MakeButton(this, "cmdInstallOK", QStringLiteral("Install"), 4905, 4560, 1155, 435);
    ok->setDefault(true);
    SetTwipsArea(this, kWidth, kHeight);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight));

    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    // Installing under nothing is no choice.
    auto anyTicked = [this, ok] { ok->setEnabled(!Targets().empty()); };
    connect(targets_, &QListWidget::itemChanged, this, anyTicked);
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

        OwnFileCheck check;
        {
            BusyCursor busy;
            check = CheckOwnFilesFor(state, PathS(Q(dff)), PathS(Q(txd)));
        }
        if (check.Refused()) {
            prompter.Message("Error", "These files cannot be installed:\r\n\r\n" + check.Describe());
            return;
        }
        const auto* picture = tab->findChild<QLabel*>(QString::fromLatin1(kind.targetPicture));
        frmInstall dialog(check, catalogue, target->sFullName, picture ? picture->pixmap() : QPixmap(), kind.headMode,
                          tab->window());
        if (dialog.exec() != QDialog::Accepted) return;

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
        if (r.Complete())
            prompter.Message("Success!", "Switch successfull");
        else
            prompter.Message("Error", r.targets.Describe("Installed", "Not installed"));
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
