#include "ui/tab_heads.h"

#include <QComboBox>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/gamestateview.h"
#include "ui/switchclick.h"

namespace kerb::ui {

TabHeads::TabHeads(AppState& state, IPrompter& prompter, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabHeads"));
    MakeLabel(this, "Label28", QStringLiteral("Replace :"), 60, 720, 1695, 255);
    auto* toReplace = MakeCombo(this, "cmbHeadToReplace", 60, 960, 5115, 315);
    MakeLabel(this, "Label29", QStringLiteral("With :"), 60, 1380, 1695, 255);
    MakeLabel(this, "Label30", QStringLiteral("(Those are based on the originals. Not the one already modified)"), 60,
              1620, 4635, 315);
    auto* replaceWith = MakeCombo(this, "cmbHeadReplaceWith", 60, 1860, 5115, 315);
    MakeLabel(this, "Label31",
              QStringLiteral("N.B. You will only see those heads during cutscenes, not during gameplay."), 120, 2340,
              3015, 735);
    auto* kerbmix = MakeButton(this, "cmdHeadKerbmix", QStringLiteral("Kerbmix those heads!"), 3240, 4260, 1875, 495);
    // What the game loads for the head to replace, in words.
    auto* gameLoads = MakeLabel(this, "lblHeadGameLoads", QString(), 60, 4770, 5115, 450);
    gameLoads->setWordWrap(true);
    gameLoads->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(toReplace, &QComboBox::currentIndexChanged, this,
            [&state, toReplace, gameLoads] { ShowEntryState(gameLoads, state, toReplace, true); });
    connect(kerbmix, &QPushButton::clicked, this, [&state, &prompter, toReplace, replaceWith] {
        RunSwitchClick(state, prompter, state.colHeads, toReplace, replaceWith, {"head", true});
    });
}

}  // namespace kerb::ui
