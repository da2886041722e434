#include "ui/tab_models.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/paths.h"
#include "ui/controls.h"
#include "ui/gamestateview.h"
#include "ui/qtext.h"
#include "ui/switchclick.h"

namespace kerb::ui {

namespace {
QLabel* PreviewBox(QWidget* parent, const char* name, int left, int top) {
    auto* box = MakePictureBox(parent, name, left, top, 1185, 2310);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(2);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, Qt::white);
    box->setPalette(pal);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetPicture(box, NoPreviewPicture());
    return box;
}

// The file as it is on disk, or empty when there is none or it is no picture.
QPixmap LoadPicture(const std::filesystem::path& file) {
    QPixmap pm;
    if (FileExists(file)) pm.load(QString::fromStdString(ResolveCase(file).string()));
    return pm;
}
}  // namespace

void SetPicture(QLabel* box, const QPixmap& picture) {
    box->setPixmap(picture);
    const int border = 2 * box->frameWidth();
    box->resize(picture.width() + border, picture.height() + border);
}

TabModels::TabModels(AppState& state, IPrompter& prompter, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("tabModels"));
    MakeLabel(this, "Label1", QStringLiteral("Replace :"), 60, 720, 1695, 255);
    cmbToReplace_ = MakeCombo(this, "cmbToReplace", 60, 960, 5115, 315);
    MakeLabel(this, "Label2", QStringLiteral("With :"), 60, 1380, 1695, 255);
    MakeLabel(this, "Label3", QStringLiteral("(Those are based on the originals. Not the one already modified)"), 60,
              1620, 4635, 315);
    cmbReplaceWith_ = MakeCombo(this, "cmbReplaceWith", 60, 1860, 5115, 315);
    picToReplace_ = PreviewBox(this, "picToReplace", 60, 2400);
    MakeLabel(this, "Label22", QStringLiteral(">>>"), 1380, 3480, 255, 255);
    picReplaceWith_ = PreviewBox(this, "picReplaceWith", 1740, 2400);
    auto* kerbmix = MakeButton(this, "cmdKerbmix", QStringLiteral("Kerbmix those peds!"), 3240, 4260, 1875, 495);
    // What the game loads for the entry to replace, in words.
    auto* gameLoads = MakeLabel(this, "lblGameLoads", QString(), 60, 4770, 5115, 450);
    gameLoads->setWordWrap(true);
    gameLoads->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Selections made by code run the same handler as the user's.
    connect(cmbToReplace_, &QComboBox::currentIndexChanged, this,
            [this, gameLoads] {
                ShowPreview(cmbToReplace_, picToReplace_);
                ShowEntryState(gameLoads, state_, cmbToReplace_, false);
            });
    connect(cmbReplaceWith_, &QComboBox::currentIndexChanged, this,
            [this] { ShowPreview(cmbReplaceWith_, picReplaceWith_); });
    connect(kerbmix, &QPushButton::clicked, this, [this] {
        RunSwitchClick(state_, prompter_, state_.colModels, cmbToReplace_, cmbReplaceWith_, {"model", false});
    });
}

void TabModels::ShowPreview(QComboBox* list, QLabel* picture) {
    try {
        QPixmap pm;
        if (const clsModel* m = state_.colModels.Find(EntryKey(list))) {
            pm = LoadPicture(GamePath(state_.folders.sModelsPath + Sep() + m->sId + Sep(), "preview.bmp"));
        }
        if (pm.isNull() && list->currentIndex() >= 0) pm = LoadPicture(GamePath(state_.folders.sDataPath, "preview.bmp"));
        // Without the data folder's picture the built-in one stands in.
        if (pm.isNull()) pm = NoPreviewPicture();
        SetPicture(picture, pm);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

}  // namespace kerb::ui
