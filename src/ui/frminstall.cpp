#include "ui/frminstall.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "core/paths.h"
#include "ui/gamestateview.h"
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

// A read-me's bytes as text to show: UTF-8 when they are, else 8-bit; control
// characters other than line ends and tabs shown as "?".
QString ReadmeText(const std::string& bytes) {
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QChar& c : text)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') || c.unicode() == 0x7F ||
            (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = u'?';
    return text;
}

// The list of a pack's models (when it has several) and its read-mes, in a
// band below the rest; the height the band takes, in twips.
int AddPackParts(QWidget* dialog, const std::vector<InstallOffer>& offers, const std::vector<PackFile>& readmes) {
    const bool several = offers.size() > 1;
    if (!several && readmes.empty()) return 0;
    constexpr int top = 4500, height = 1620;
    if (several) {
        MakeLabel(dialog, "lblPackModels", QStringLiteral("Models in the pack :"), 60, top, 2940, 255);
        auto* list = Place(new QListWidget(dialog), "lstPackModels", 60, top + 255, 2940, height);
        for (const InstallOffer& o : offers) {
            auto* item = new QListWidgetItem(Q(o.label + (o.check.Refused() ? "  (cannot be installed)" : "")), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    if (!readmes.empty()) {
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
    return height + 360;
}

}  // namespace

frmInstall::frmInstall(const OwnFileCheck& check, const ModelCollection& catalogue, const std::string& targetKey,
                       const QPixmap& targetPicture, bool headMode, QWidget* parent)
    : frmInstall({InstallOffer{{}, check}}, {}, catalogue, targetKey, targetPicture, headMode, parent) {}

frmInstall::frmInstall(std::vector<InstallOffer> offers, const std::vector<PackFile>& readmes,
                       const ModelCollection& catalogue, const std::string& targetKey, const QPixmap& targetPicture,
                       bool headMode, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), offers_(std::move(offers)) {
    if (offers_.empty()) offers_.push_back({});
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(headMode ? QStringLiteral("Install your own head") : QStringLiteral("Install your own model"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setModal(true);

    files_ = MakeLabel(this, "lblInstallFiles", QString(), 60, 60, 6000, 495);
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

    warnings_ = MakeLabel(this, "lblInstallWarnings", QString(), 60, 3000, 6000, 1440);
    warnings_->setTextFormat(Qt::PlainText);
    warnings_->setWordWrap(true);

    const int extra = AddPackParts(this, offers_, readmes);
    auto* cancel = MakeButton(this, "cmdInstallCancel", QStringLiteral("Cancel"), 3540, 4560 + extra, 1155, 435);
    ok_ = MakeButton(this, "cmdInstallOK", QStringLiteral("Install"), 4905, 4560 + extra, 1155, 435);
    ok_->setDefault(true);
    SetTwipsArea(this, kWidth, kHeight + extra);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight + extra));

    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    // Installing under nothing is no choice.
    connect(targets_, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    connect(name_, &QLineEdit::textEdited, this, [this] { nameEdited_ = true; });
    if (auto* models = findChild<QListWidget*>(QStringLiteral("lstPackModels"))) {
        connect(models, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) Show(row);
        });
        models->setCurrentRow(0);
    }
    Show(static_cast<int>(chosen_));
}

void frmInstall::Show(int offer) {
    chosen_ = static_cast<std::size_t>(offer);
    const OwnFileCheck& check = offers_[chosen_].check;
    files_->setText(QStringLiteral("Model: ") + PathQ(PathText(check.dffFile)) + QStringLiteral("\nTextures: ") +
                    PathQ(PathText(check.txdFile)));
    std::string drawFailure, notes;
    SetPicture(own_, check.Refused() ? NoPreviewPicture() : DrawnOwn(check, drawFailure));
    if (check.Refused()) {
        notes = "This model cannot be installed:\n" + check.Describe();
    } else {
        for (const std::string& w : check.warnings) notes += (notes.empty() ? "" : "\n") + w;
        if (!drawFailure.empty()) notes += (notes.empty() ? "" : "\n") + drawFailure;
        if (notes.empty()) notes = "The files were checked: the game can load them.";
    }
    warnings_->setText(Q(notes));
    if (!nameEdited_) name_->setText(Q(DefaultOwnName(check.dffFile)));
    UpdateOk();
}

void frmInstall::UpdateOk() {
    if (ok_) ok_->setEnabled(!Check().Refused() && !Targets().empty());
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
    const clsModel* target = list ? catalogue.Find(KeyOf(list)) : nullptr;
    if (!target) {
        prompter.Message("Error", std::string("Please choose the ") + kind.kind + " to replace.");
        return nullptr;
    }
    if (InstallRefusal(state) == Refusal::NoOwnLibrary) throw Refused(Refusal::NoOwnLibrary);
    return target;
}

// The dialog over the checked offers, then the install of the chosen one.
void ConfirmAndInstall(QWidget* tab, AppState& state, IPrompter& prompter, const InstallTabKind& kind,
                       const clsModel& target, std::vector<InstallOffer> offers, const std::vector<PackFile>& readmes) {
    const ModelCollection& catalogue = kind.headMode ? state.colHeads : state.colModels;
    const auto* picture = tab->findChild<QLabel*>(QString::fromLatin1(kind.targetPicture));
    frmInstall dialog(std::move(offers), readmes, catalogue, target.sFullName,
                      picture ? picture->pixmap() : QPixmap(), kind.headMode, tab->window());
    if (dialog.exec() != QDialog::Accepted) return;

    OwnInstallResult r;
    {
        BusyCursor busy;
        // The library and what the game loads are read again, whatever the install managed.
        const ShowStateAfter show(tab->window(), state);
        r = InstallOwn(state, dialog.Name(), dialog.Check(), dialog.Targets(), kind.headMode, prompter);
    }
    if (r.Complete())
        prompter.Message("Success!", "Switch successfull");
    else
        prompter.Message("Error", r.targets.Describe("Installed", "Not installed"));
}

void InstallFiles(QWidget* tab, AppState& state, IPrompter& prompter,
                  const std::vector<std::filesystem::path>& files, const InstallTabKind& kind, const clsModel& target) {
    std::vector<InstallOffer> offers;
    Pack pack;
    {
        BusyCursor busy;
        pack = ReadPackFiles(files);
        for (std::size_t i = 0; i < pack.models.size(); ++i)
            offers.push_back({PackNameText(pack.models[i].name), CheckPackModelFor(state, pack, i)});
    }
    if (offers.empty()) {
        prompter.Message("Error", "No model file (a RenderWare clump) was found in " + pack.source + ".");
        return;
    }
    if (offers.size() == 1 && offers[0].check.Refused()) {
        prompter.Message("Error", "These files cannot be installed:\r\n\r\n" + offers[0].check.Describe());
        return;
    }
    ConfirmAndInstall(tab, state, prompter, kind, target, std::move(offers), pack.readmes);
}

}  // namespace

void RunInstallFiles(QWidget* tab, AppState& state, IPrompter& prompter,
                     const std::vector<std::filesystem::path>& files, const InstallTabKind& kind) {
    try {
        const clsModel* target = TargetOfTab(tab, state, prompter, kind);
        if (target) InstallFiles(tab, state, prompter, files, kind, *target);
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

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
        if (IsPackFile(PathS(Q(dff)))) {
            InstallFiles(tab, state, prompter, {PathS(Q(dff))}, kind, *target);
            return;
        }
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
        ConfirmAndInstall(tab, state, prompter, kind, *target, {InstallOffer{{}, std::move(check)}}, {});
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
