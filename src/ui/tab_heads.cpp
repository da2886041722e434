/*
 * Lays out the page for switching heads: two filterable lists, a picture for each, a line on what
 * the game loads, and the button. The constructor creates the controls and connects them while the
 * lists are still empty; Fill then adds the entries, and its first selections run the handlers
 * that draw the pictures. The switch itself is left to RunSwitchClick, with the heads as catalogue
 * and head mode on.
 */
#include "ui/tab_heads.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/filterlist.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "ui/sortedlist.h"
#include "ui/switchclick.h"
#include "ui/tab_models.h"

namespace kerb::ui {

// The references are kept, not copied, so state, prompter and previews must outlive the tab.
TabHeads::TabHeads(AppState& state, IPrompter& prompter, PreviewCache& previews, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter), previews_(previews) {
    setObjectName(QStringLiteral("tabHeads"));
    MakeLabel(this, "Label28", QStringLiteral("Replace :"), 60, 720, 1695, 255);
    // Fill finds the lists and pictures again by these object names, so a name changed here must
    // be changed there too.
    auto* toReplace = MakeCombo(this, "cmbHeadToReplace", 60, 960, 5115, 315);
    MakeLabel(this, "Label29", QStringLiteral("With :"), 60, 1380, 1695, 255);
    MakeLabel(this, "Label30", QStringLiteral("(Those are based on the originals. Not the one already modified)"), 60,
              1620, 4635, 315);
    auto* replaceWith = MakeCombo(this, "cmbHeadReplaceWith", 60, 1860, 5115, 315);
    MakeFilterable(toReplace);
    MakeFilterable(replaceWith);
    MakeLabel(this, "Label31",
              QStringLiteral("N.B. You will only see those heads during cutscenes, not during gameplay."), 120, 2340,
              3015, 735);
    // The pictures as on the Models tab, below the note.
    // Their pictures come with the lists' choices (Fill).
    auto* picToReplace = PreviewBox(this, "picHeadToReplace", 60, kHeadPicturesTop, true);
    MakeLabel(this, "Label32", QStringLiteral(">>>"), 1380, kHeadPicturesTop + 1080, 255, 255);
    auto* picReplaceWith = PreviewBox(this, "picHeadReplaceWith", 1740, kHeadPicturesTop, true);
    // The button ends at 4260 + 495 = 4755, which leaves 60 above the label that starts at 4815.
    auto* kerbmix = MakeButton(this, "cmdHeadKerbmix", QStringLiteral("Kerbmix those heads!"), 3240, 4260, 1875, 495);
    // What the game loads for the head to replace, in words, as on the Models
    // tab; beside the pictures, under the button, where the page has room.
    auto* gameLoads = MakeLabel(this, "lblHeadGameLoads", QString(), 3240, 4815, 2115, kHeadPicturesTop + 2310 - 4815);
    // The label is narrow and its text varies in length, so it wraps and starts at the top, next
    // to the button.
    gameLoads->setWordWrap(true);
    gameLoads->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Runs for a choice made by code as well as by the user, and also when the selection is
    // cleared.
    connect(toReplace, &QComboBox::currentIndexChanged, this, [=, this] {
        ShowPreview(toReplace, picToReplace);
        ShowEntryState(gameLoads, state_, toReplace, true);
    });
    connect(replaceWith, &QComboBox::currentIndexChanged, this,
            [=, this] { ShowPreview(replaceWith, picReplaceWith); });
    connect(kerbmix, &QPushButton::clicked, this, [&state, &prompter, toReplace, replaceWith] {
        RunSwitchClick(state, prompter, state.colHeads, toReplace, replaceWith, {"head", true});
    });
    // Pairs each list with the call that redraws its picture, so a picture can be drawn again
    // without a new choice.
    FollowPreviews(this, previews_, state_.colHeads, state_.colOwnModels,
                   {{toReplace, [=, this] { ShowPreview(toReplace, picToReplace); }},
                    {replaceWith, [=, this] { ShowPreview(replaceWith, picReplaceWith); }}});
}

// Called from signal handlers, so an exception is turned into a message here and does not pass
// into Qt's event handling.
void TabHeads::ShowPreview(QComboBox* list, QLabel* picture) {
    try {
        ShowEntryPreview(state_.install, state_.colHeads, previews_, list, picture, &state_.colOwnModels);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

// Expects empty lists: entries are added to what is there, so a second run would double them.
void TabHeads::Fill() {
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* headToReplace = combo(QStringLiteral("cmbHeadToReplace"));
    QComboBox* headReplaceWith = combo(QStringLiteral("cmbHeadReplaceWith"));
    AddFullNames(headToReplace, state_.colHeads);
    AddFullNames(headReplaceWith, state_.colHeads);
    // Adding leaves the lists unselected, so this is a real change and runs the handler. With two
    // heads the first is chosen; with one, 1 > 1 fails and the list stays without a choice.
    SelectFirstIfMoreThan(headToReplace, 1);
    SelectFirstIfMoreThan(headReplaceWith, 1);
    // Own models go in after the catalogue, so catalogue places still match between the lists, as
    // RunSwitchClick needs. They also do not count towards the threshold above.
    SetOwnEntries(headReplaceWith, state_.colOwnModels);
    // A list left without a choice shows the built-in picture.
    for (auto [list, name] : {std::pair{headToReplace, "picHeadToReplace"}, std::pair{headReplaceWith, "picHeadReplaceWith"}})
        if (list->currentIndex() < 0) ShowPreview(list, findChild<QLabel*>(QString::fromLatin1(name)));
}

}  // namespace kerb::ui
