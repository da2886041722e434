/*
 * Shows one record of ped statistics in eight text boxes and eight tick boxes and saves the edits
 * after checking them. Choosing a record runs ShowPedStat, which clears all boxes and fills them
 * from the shared state. Apply works on a copy of the record: it checks the texts, stores them as
 * values, adds the flags and only then saves. A refused text is thrown as an Error, which Guarded
 * shows as a message, and the typed texts stay in their boxes.
 */
#include "ui/tab_pedstats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "peddata/edits.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/tab_pedshared.h"

namespace kerb::ui {

using namespace kerb::ui::ped;

namespace {

// One row of the page. The value and the flag in it merely share a height; they belong to separate
// fields of the record.
struct Row {
    int top;  // of the label and the check box; the text box stands 60 above
    const char* label;
    int labelLeft;
    const char* caption;
    const char* textBox;
    const char* flag;
};

// Row order is the order of PedStatTexts; flag box i carries bit value 1 << i.
constexpr std::array<Row, 8> kRows{{
    {1440, "label12", 60, "Flee Distance (Real)", "txtFleeDist", "Punch Only"},
    {1800, "Label5", 60, "Heading Change Rate (Real)", "txtHeadingRate", "Can Knee Head"},
    {2160, "Label6", 120, "Attack Strength (Real)", "txtAtkStr", "Can Kick"},
    {2520, "Label7", 60, "Defend Weakness (Real)", "txtDefWeak", "Can Round House"},
    {2880, "Label8", 180, "Fear (0-100)", "txtFear", "No Dive"},
    {3240, "Label9", 180, "Temper (0-100)", "txtTemper", "1 Hit Knock Down"},
    {3600, "Label10", 180, "Lawfullness (0-100)", "txtLawfull", "Shopping Bags"},
    {3960, "Label11", 180, "Sexiness (0-100)", "txtSexiness", "Gun Panic"},
}};
constexpr int kMaxLength = static_cast<int>(kStatBoxMaxLength);

}  // namespace

TabPedStats::TabPedStats(AppState& state, IPrompter& prompter, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("tabPedStats"));
    MakeLabel(this, "Label4", "Pedestrian statistics :", 60, 720, 1695, 255);
    cmbPedStat_ = MakeCombo(this, "cmbPedStat", 60, 960, 5115, 315);

    for (int i = 0; i < 8; ++i) {
        const Row& r = kRows[static_cast<std::size_t>(i)];
        // Kept so that Apply can name the box in a refusal, which then begins with, for example,
        // "Fear (0-100): ".
        captions_[static_cast<std::size_t>(i)] = QString::fromLatin1(r.caption);
        // Every label ends at 2115.
        MakeLabel(this, r.label, r.caption, r.labelLeft, r.top, 2115 - r.labelLeft, 255, Qt::AlignRight | Qt::AlignVCenter);
        auto* t = Place(new QLineEdit(this), r.textBox, 2220, r.top - 60, 615, 315);
        t->setMaxLength(kMaxLength);
        values_[static_cast<std::size_t>(i)] = t;
        // Box 5, "1 Hit Knock Down", gets 1 << 5, which is 32.
        flags_[static_cast<std::size_t>(i)] =
            MakeTagBox(this, ArrayName("chkPedStatFlag", i), r.flag, 1 << i, 3120, r.top, 1995, 255);
    }
    auto* apply = MakeButton(this, "cmdPedStatApply", "Apply", 3180, 4620, 1875, 495);

    connect(cmbPedStat_, &QComboBox::currentIndexChanged, this, &TabPedStats::OnPedStatChanged);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
}

void TabPedStats::ClearPedStatValues() {
    for (QLineEdit* t : values_) {
        // ShowPedStat may have raised the limit for a long stored value, so the limit for typing
        // is restored here.
        t->setMaxLength(kMaxLength);
        t->clear();
    }
}

void TabPedStats::ClearPedStatFlags() {
    for (QCheckBox* b : flags_) b->setChecked(false);
}

void TabPedStats::ShowPedStat(const clsPedStat& record) {
    ClearPedStatValues();
    ClearPedStatFlags();
    // The order must follow kRows, because index i picks both the text and its box. The first four
    // fields are already text and are shown as stored; the last four are numbers and are
    // converted.
    const std::array<std::string, 8> texts{record.rFleeDist,
                                           record.rHeadingRate,
                                           record.rAtkStr,
                                           record.rDefWeak,
                                           std::to_string(record.nFear),
                                           std::to_string(record.nTemper),
                                           std::to_string(record.nLawfull),
                                           std::to_string(record.nSexiness)};
    for (std::size_t i = 0; i < 8; ++i) {
        // The limit is for typing; a longer stored value is shown whole, not cut.
        values_[i]->setMaxLength(std::max(kMaxLength, static_cast<int>(texts[i].size())));
        // Must come after the limit is set, since QLineEdit cuts a text that is longer than its
        // maximum length.
        values_[i]->setText(Q(texts[i]));
    }
    const std::array<bool, 8> ticked = FlagBoxesFromValue(record.nFlags);
    for (std::size_t i = 0; i < 8; ++i) flags_[i]->setChecked(ticked[i]);
}

void TabPedStats::OnPedStatChanged(int index) {
    if (index < 0) return;
    Guarded(prompter_, [&] { ShowPedStat(state_.colPedStats.Get(S(cmbPedStat_->currentText()))); });
}

bool TabPedStats::Apply() {
    std::string saved;
    const bool done = Guarded(prompter_, [&] {
        BusyCursor busy;
        // Nothing shown, nothing to store.
        if (cmbPedStat_->currentIndex() < 0) return;
        const std::string name = S(cmbPedStat_->currentText());
        clsPedStat edited = state_.colPedStats.Get(name);

        PedStatTexts typed;
        for (std::size_t i = 0; i < 8; ++i) {
            typed.texts[i] = S(values_[i]->text());
            const std::string& t = typed.texts[i];
            // An empty box skips the check and is passed on as an empty text.
            if (t.empty()) continue;
            // The rules and their wording are the core's; the box is named by its label.
            const StatTextFault fault = CheckPedStatEdit(edited, i, t);
            // The first refused box ends the whole Apply. Up to here only the copy `edited` is in
            // use, so the record in the collection is untouched.
            if (fault != StatTextFault::None)
                throw Error(S(captions_[i]) + ": " + PedStatTextRefusal(i, t, fault) + "\r\nNothing was saved.");
        }

        // A result that is set gives the name to put before the message. Whatever has already been
        // stored in `edited` is dropped with it when the error leaves this block.
        if (auto bad = StorePedStatValues(edited, typed))
            throw Error(*bad + ": the value is not a number.\r\nNothing was saved.");
        std::array<bool, 8> ticked{};
        for (std::size_t i = 0; i < 8; ++i) ticked[i] = flags_[i]->isChecked();
        edited.nFlags = FlagsFromBoxes(ticked);
        // Only what changed is written; on failure the record keeps what the file holds.
        ShowBrokenRules(prompter_, SaveEdit(state_, name, edited));
        saved = name;
    });
    if (!saved.empty()) emit applied(QStringLiteral("pedstats.dat: ") + Q(saved) + QStringLiteral(" saved"));
    return done;
}

void TabPedStats::Fill() {
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* pedStat = combo(QStringLiteral("cmbPedStat"));
    AddIds(pedStat, state_.colPedStats);
    // When this changes the current entry, OnPedStatChanged runs and fills the boxes.
    SelectFirstIfMoreThan(pedStat, 1);
}

}  // namespace kerb::ui
