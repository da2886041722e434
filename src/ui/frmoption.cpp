/*
 * Runs the modal dialog that picks the game folder. The path label holds the pending choice: the
 * constructor fills it from the current game, SetFound and Browse may replace its text, and
 * nothing outside the dialog changes until Done reads it back. Done then opens that folder, stores
 * it and accepts, while Cancel just rejects. SetFound also prepares the places that Browse hands
 * to the file chooser, so it has to run before the user browses.
 */
#include "ui/frmoption.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "core/paths.h"
#include "core/text.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/qtext.h"

namespace kerb::ui {

// Keeps the trailing separator: "C:\GTA3\gta3.exe" gives "C:\GTA3\". A bare file name gives an
// empty string, which Browse ignores.
std::string FolderPart(const std::string& path) {
    // Both separators: a path typed or pasted in Windows form is still understood.
    const std::size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

namespace {
constexpr int kWidth = 7395, kHeight = 1320;  // the client area, in twips
}  // namespace

frmOption::frmOption(std::optional<GameFolder>& game, ISettingsStore& store, IPrompter& prompter,
                     FileChooser chooser, QWidget* parent)
    : QDialog(parent), game_(game), store_(store), prompter_(prompter), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setModal(true);

    MakeLabel(this, "Label1", QStringLiteral("GTA3 Path :"), 60, 120, 1815, 255);
    lblGTA3Path_ = MakeLabel(this, "lblGTA3Path", QString(), 60, 360, 6255, 315);
    lblGTA3Path_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblGTA3Path_->setLineWidth(1);
    lblGTA3Path_->setAutoFillBackground(true);
    lblGTA3Path_->setBackgroundRole(QPalette::Base);
    lblGTA3Path_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Left to guess, QLabel could take a folder name containing tags for rich text and not show it
    // literally.
    lblGTA3Path_->setTextFormat(Qt::PlainText);
    auto* browse = MakeButton(this, "cmdGTA3Browse", QStringLiteral("Browse"), 6420, 360, 855, 315);
    auto* cancel = MakeButton(this, "cmdCancel", QStringLiteral("Cancel"), 2460, 840, 1155, 435);
    auto* done = MakeButton(this, "cmdDone", QStringLiteral("OK"), 3780, 840, 1155, 435);
    done->setDefault(true);
    done->setFocus();
    SetTwipsArea(this, kWidth, kHeight);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight));

    MakeAccessible(this);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(done, &QPushButton::clicked, this, [this] { Done(); });

    if (game_) lblGTA3Path_->setText(PathQ(game_->Text()));
}

// Each call makes another label at the same spot, so call it once per dialog. The height becomes
// 1320 + 510 = 1830 twips, with 60 left free under the note.
void frmOption::SetNote(const std::string& text) {
    // A line under the buttons; the dialog grows by its height.
    constexpr int kNoteHeight = 510;
    auto* note = MakeLabel(this, "lblOptionNote", Q(text), 60, kHeight, kWidth - 120, kNoteHeight - 60);
    note->setWordWrap(true);
    // A child added to a parent already on screen stays hidden until shown.
    note->show();
    SetTwipsArea(this, kWidth, kHeight + kNoteHeight);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight + kNoteHeight));
}

// With A, B, C found, browsing starts in A. If showFirst is set, the label shows A and the sidebar
// lists B and C; otherwise the label is untouched and the sidebar lists all three.
void frmOption::SetFound(const std::vector<std::string>& found, bool showFirst) {
    places_ = {};
    if (found.empty()) return;
    places_.startFolder = found.front();
    places_.sidebar.assign(found.begin() + (showFirst ? 1 : 0), found.end());
    if (showFirst) lblGTA3Path_->setText(PathQ(found.front()));
}

// QDialog would reject on Escape, so the key is handled before the base class sees it.
void frmOption::keyPressEvent(QKeyEvent* e) {
    // Escape acts as OK; closing from the title bar stays a cancel.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        Done();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmOption::Browse() {
    try {
        // An unset chooser counts as a cancelled one: both end in an empty string.
        const std::string chosen = chooser_ ? chooser_("Please locate GTA3.exe", "Gta3.exe", this, places_) : std::string();
        if (TrimSpaces(chosen).empty()) return;
        const std::string folder = FolderPart(chosen);
        // Only the folder's existence is tested here; whether it opens as a game folder is left to
        // Done.
        if (!folder.empty() && FolderExists(ResolveCase(TrimSpaces(folder)))) lblGTA3Path_->setText(PathQ(folder));
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

void frmOption::Done() {
    try {
        const std::string shown = PathS(lblGTA3Path_->text());
        // An unchanged path closes the dialog without reopening the folder or writing the
        // settings.
        if (game_ && shown == game_->Text()) {
            accept();
            return;
        }
        // With no folder shown there is nothing to look in (not the working folder).
        std::optional<GameFolder> chosen = GameFolder::Open(shown);
        if (!chosen) {
            prompter_.Message("Error", "Please select your GTA3 directory");
            // The dialog stays open for another choice, with game_ as it was.
            return;
        }
        game_ = std::move(chosen);
        // Saves from game_, so the assignment must come first.
        SaveGTA3Path(store_, game_);
        accept();
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
