/*
 * Shows the eight peds of one zone group in eight drop-down lists and draws discouraged names in
 * red. Choosing a zone runs ShowPedGroup, which sets every member list; a change in one of those
 * runs OnPedInGroupChanged, which recolours that list alone. Apply copies the group from the
 * shared state, replaces its eight names with the ones chosen, saves the copy and emits applied.
 */
#include "ui/tab_pedgroups.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>

#include "peddata/edits.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/tab_pedshared.h"

namespace kerb::ui {

using namespace kerb::ui::ped;

namespace {

const QColor kWarn(255, 0, 0);

// Three roles are set because different kinds of widget draw their text with different ones; a
// label, for instance, uses WindowText.
void SetTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) p.setColor(role, c);
    w->setPalette(p);
}

// A member box that shows a name it does not offer draws it greyed, but the
// warning stays red.
void SetMemberColour(QComboBox* box, bool warn) {
    SetTextColour(box, warn ? kWarn : QColor(Qt::black));
    // Fetched again after SetTextColour, so that the colours just set are kept. The normal
    // placeholder colour comes from the application's palette for this kind of widget, because the
    // box's own may still hold the red of an earlier warning.
    QPalette p = box->palette();
    p.setColor(QPalette::PlaceholderText, warn ? kWarn : QApplication::palette(box).color(QPalette::PlaceholderText));
    box->setPalette(p);
}

}  // namespace

TabPedGroups::TabPedGroups(AppState& state, IPrompter& prompter, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("tabPedGroups"));
    MakeLabel(this, "Label18", "Zone :", 60, 720, 1695, 255);
    cmbPedGroup_ = MakeCombo(this, "cmbPedGroup", 60, 960, 5115, 315);
    MakeLabel(this, "Label19", "Peds In The Zone :", 60, 1500, 1695, 255);
    constexpr std::array<int, 4> kTops{1740, 2160, 2580, 3000};
    // Box 5, for example, stands at left 2700 and, as 5 % 4 is 1, at top 2160.
    for (int k = 0; k < 8; ++k) {
        // The first four down the left column, the last four down the right.
        members_[static_cast<std::size_t>(k)] = MakeCombo(this, ArrayName("cmbPedInGroup", k), k < 4 ? 60 : 2700,
                                                         kTops[static_cast<std::size_t>(k % 4)], 2475, 315);
        // One caption over eight lists: each is told apart by its place.
        members_[static_cast<std::size_t>(k)]->setAccessibleName(QStringLiteral("Peds In The Zone, ped ") +
                                                                 QString::number(k + 1));
    }
    SetTextColour(MakeLabel(this, "Label20", "Text in red =", 60, 3420, 975, 255), kWarn);
    MakeLabel(this, "Label21", QString::fromLatin1(kMale01Remark), 1020, 3420, 4155, 675)
        ->setWordWrap(true);
    auto* apply = MakeButton(this, "cmdPedGroupApply", "Apply", 3180, 4620, 1875, 495);

    connect(cmbPedGroup_, &QComboBox::currentIndexChanged, this, &TabPedGroups::OnPedGroupChanged);
    for (int k = 0; k < 8; ++k)
        connect(members_[static_cast<std::size_t>(k)], &QComboBox::currentIndexChanged, this,
                [this, k] { OnPedInGroupChanged(k); });
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
}

void TabPedGroups::ShowPedGroup(const clsPedGroup& group) {
    for (std::size_t k = 0; k < 8; ++k) {
        QComboBox* box = members_[k];
        // Two groups in a row may each hold a name that is not offered here: the index is -1
        // before and after, so Qt emits no signal, yet the text shown has changed.
        const int before = box->currentIndex();
        SelectStored(box, group.sPeds[k]);
        // An unchanged selection raises no change, but the colour must follow what is shown.
        if (box->currentIndex() == before) OnPedInGroupChanged(static_cast<int>(k));
    }
}

void TabPedGroups::OnPedInGroupChanged(int k) {
    QComboBox* box = members_[static_cast<std::size_t>(k)];
    // Shown also covers a stored name that the list does not offer. SelectStored sets that text
    // before it changes the index, so a handler run by the change already sees the new name.
    SetMemberColour(box, IsDiscouragedGroupPed(S(Shown(box))));
}

void TabPedGroups::OnPedGroupChanged(int index) {
    if (index < 0) return;
    Guarded(prompter_, [&] { ShowPedGroup(state_.colPedGroups.Get(S(cmbPedGroup_->currentText()))); });
}

bool TabPedGroups::Apply() {
    std::string saved;
    const bool done = Guarded(prompter_, [&] {
        BusyCursor busy;
        if (cmbPedGroup_->currentIndex() < 0) return;
        const std::string name = S(cmbPedGroup_->currentText());
        clsPedGroup edited = state_.colPedGroups.Get(name);
        // Decided box by box: an unselected list keeps its stored name while the others give their
        // current choice.
        for (std::size_t k = 0; k < 8; ++k) edited.sPeds[k] = Chosen(members_[k], edited.sPeds[k]);
        ShowBrokenRules(prompter_, SaveEdit(state_, name, edited));
        saved = name;
    });
    if (!saved.empty()) emit applied(QStringLiteral("pedgrp.dat: ") + Q(saved) + QStringLiteral(" saved"));
    return done;
}

void TabPedGroups::Fill() {
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* pedGroup = combo(QStringLiteral("cmbPedGroup"));
    AddIds(pedGroup, state_.colPedGroups);
    // These names must match the ones ArrayName gave the boxes in the constructor, because
    // findChild returns null for a name it does not find.
    for (int i = 0; i < 8; ++i) AddTexts(combo(QStringLiteral("cmbPedInGroup(%1)").arg(i)), state_.colGroupPedNames);
    for (int i = 0; i < 8; ++i) SelectFirstIfMoreThan(combo(QStringLiteral("cmbPedInGroup(%1)").arg(i)), 0);
    // The group's handler sets the eight member lists, so it runs after they are filled.
    SelectFirstIfMoreThan(pedGroup, 1);
}

}  // namespace kerb::ui
