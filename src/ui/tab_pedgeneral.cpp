/*
 * Shows one ped default record as two drop-down choices and seven tick boxes and writes it back on
 * Apply. Choosing an ID leads through OnPedDefaultChanged to ShowPedDefault, which sets the
 * widgets from the record in the shared state. Apply goes the other way: it copies the record,
 * overwrites three fields from the widgets, saves the copy and emits applied. A stored name that a
 * drop-down does not offer survives this round trip, because the list is left unselected and the
 * record's own value is used instead.
 */
#include "ui/tab_pedgeneral.h"

#include <QCheckBox>
#include <QComboBox>

#include "core/text.h"
#include "peddata/edits.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/tab_pedshared.h"

namespace kerb::ui {

using namespace kerb::ui::ped;

namespace {

// The position in the array gives the bit and `top` only the place on the page, so reordering the
// entries would change which class a tick stands for.
struct CarBox {
    const char* caption;
    int top;
};
// Box k carries bit value 1 << k; "Taxi Car" (6) stands above "Big Car" (5).
constexpr std::array<CarBox, 7> kCarBoxes{{{"Poor Family Car", 1800},
                                           {"Rich Family Car", 2100},
                                           {"Executive Car", 2400},
                                           {"Worker Car", 2700},
                                           {"Special Car", 3000},
                                           {"Big Car", 3600},
                                           {"Taxi Car", 3300}}};

}  // namespace

TabPedGeneral::TabPedGeneral(AppState& state, IPrompter& prompter, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("tabPedGeneral"));
    MakeLabel(this, "Label23", "Ped ID :", 60, 720, 1695, 255);
    cmbPedDefault_ = MakeCombo(this, "cmbPedDefault", 60, 960, 5115, 315);
    MakeLabel(this, "Label24", "Based on :", 60, 1500, 1695, 255);
    cmbPedDefaultStat_ = MakeCombo(this, "cmbPedDefaultStat", 60, 1740, 2595, 315);
    MakeLabel(this, "Label25", "Animation group :", 60, 2160, 2475, 255);
    MakeLabel(this, "Label26", "(affects the walking style)", 60, 2400, 2415, 255);
    cmbPedDefaultAnim_ = MakeCombo(this, "cmbPedDefaultAnim", 60, 2640, 2595, 315);
    // Its caption is two labels: the second only explains the first.
    cmbPedDefaultAnim_->setAccessibleName(QStringLiteral("Animation group (affects the walking style)"));
    MakeLabel(this, "Label27", "Can Drive :", 3120, 1500, 855, 255);
    for (int k = 0; k < 7; ++k) {
        const CarBox& c = kCarBoxes[static_cast<std::size_t>(k)];
        // The index goes into the object name and the bit into MakeTagBox: box 6, "Taxi Car", gets
        // 1 << 6, which is 64.
        canDrive_[static_cast<std::size_t>(k)] =
            MakeTagBox(this, ArrayName("chkCanDrive", k), c.caption, 1 << k, 3090, c.top, 2055, 255);
    }
    auto* apply = MakeButton(this, "cmdPedDefaultApply", "Apply", 3180, 4620, 1875, 495);

    connect(cmbPedDefault_, &QComboBox::currentIndexChanged, this, &TabPedGeneral::OnPedDefaultChanged);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
}

void TabPedGeneral::ShowPedDefault(const clsPedDefault& record) {
    // The list file may pad a name with spaces; the record's name is matched without them.
    SelectStored(cmbPedDefaultStat_, record.sStat, true);
    SelectStored(cmbPedDefaultAnim_, record.sAnim, true);
    // The lock depends on the ID chosen in the list, not on the record passed in, so a caller must
    // pass the record of the chosen ID.
    const bool locked = CarClassesLocked(S(cmbPedDefault_->currentText()));
    const std::array<bool, 7> ticked = CarBoxesFromMask(record.nCarCanDrive);
    for (std::size_t k = 0; k < 7; ++k) {
        // Disabling only stops the user: setChecked still works on a disabled box, so locked boxes
        // show the record's mask too.
        canDrive_[k]->setEnabled(!locked);
        canDrive_[k]->setChecked(ticked[k]);
    }
}

void TabPedGeneral::OnPedDefaultChanged(int index) {
    // An index of -1 means that nothing is chosen; the widgets then keep what they show.
    if (index < 0) return;
    Guarded(prompter_, [&] { ShowPedDefault(state_.colPedDefaults.Get(S(cmbPedDefault_->currentText()))); });
}

bool TabPedGeneral::Apply() {
    std::string saved;
    const bool done = Guarded(prompter_, [&] {
        BusyCursor busy;
        if (cmbPedDefault_->currentIndex() < 0) return;
        const std::string name = S(cmbPedDefault_->currentText());
        clsPedDefault edited = state_.colPedDefaults.Get(name);
        // Stored as matched: the line reads back without the list's padding.
        edited.sAnim = TrimSpaces(Chosen(cmbPedDefaultAnim_, edited.sAnim));
        // Chosen falls back on the record's own value while nothing is selected, and the trimming
        // applies to that value as well.
        edited.sStat = TrimSpaces(Chosen(cmbPedDefaultStat_, edited.sStat));
        std::array<bool, 7> ticked{};
        // Disabled boxes count too: they show the mask that is written back.
        for (std::size_t k = 0; k < 7; ++k) ticked[k] = canDrive_[k]->isChecked();
        edited.nCarCanDrive = MaskFromCarBoxes(ticked);
        ShowBrokenRules(prompter_, SaveEdit(state_, name, edited));
        saved = name;
    });
    // Sent after Guarded has returned, so the busy pointer is already gone when receivers run, and
    // their exceptions are not caught here.
    if (!saved.empty()) emit applied(QStringLiteral("default.ide: ") + Q(saved) + QStringLiteral(" saved"));
    return done;
}

void TabPedGeneral::Fill() {
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* pedDefaultStat = combo(QStringLiteral("cmbPedDefaultStat"));
    AddIds(pedDefaultStat, state_.colPedStats);
    SelectFirstIfMoreThan(pedDefaultStat, 0);
    QComboBox* pedDefaultAnim = combo(QStringLiteral("cmbPedDefaultAnim"));
    AddTexts(pedDefaultAnim, state_.colWalkStyles);
    SelectFirstIfMoreThan(pedDefaultAnim, 0);
    // Its handler sets the statistics type and the walking style, filled above.
    QComboBox* pedDefault = combo(QStringLiteral("cmbPedDefault"));
    AddIds(pedDefault, state_.colPedDefaults);
    SelectFirstIfMoreThan(pedDefault, 0);
}

}  // namespace kerb::ui
