/*
 * Lets the user pick one entry to be replaced and one to put in its place, shows a picture of
 * each, and starts the switch on a button click. The constructor connects the handlers before Fill
 * puts anything in the lists, so choices made by Fill draw the pictures along the same path as the
 * user's. Pictures drawn or cleared in the shared cache come back through FollowPreviews, which
 * repeats the drawing for lists that have a choice. State, prompter and cache are held by
 * reference and must outlive the tab.
 */
#include "ui/tab_models.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/textfile.h"
#include "ui/controls.h"
#include "ui/filterlist.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/switchclick.h"

namespace kerb::ui {

void FollowPreviews(QWidget* tab, PreviewCache& previews, const ModelCollection& col, const ModelCollection& own,
                    std::vector<std::pair<QComboBox*, std::function<void()>>> lists) {
    // The two collections are captured by reference and must outlive the tab, while the lists and
    // their callbacks are copied. The tab is the context object, so Qt drops the connection when
    // the tab is destroyed and the callbacks do not run on a dead widget.
    QObject::connect(&previews, &PreviewCache::EntryDrawn, tab, [&col, &own, lists](const QString& folder) {
        for (const auto& [list, show] : lists) {
            const clsModel* m = ChosenEntry(col, own, list);
            // Both lists may show the same entry, so the loop goes on after a match.
            if (m && Q(PathText(m->sPath)) == folder) show();
        }
    });
    QObject::connect(&previews, &PreviewCache::Cleared, tab, [lists] {
        for (const auto& [list, show] : lists)
            if (list->currentIndex() >= 0) show();
    });
}

TabModels::TabModels(AppState& state, IPrompter& prompter, PreviewCache& previews, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter), previews_(previews) {
    setObjectName(QStringLiteral("tabModels"));
    MakeLabel(this, "Label1", QStringLiteral("Replace :"), 60, 720, 1695, 255);
    cmbToReplace_ = MakeCombo(this, "cmbToReplace", 60, 960, 5115, 315);
    MakeLabel(this, "Label2", QStringLiteral("With :"), 60, 1380, 1695, 255);
    MakeLabel(this, "Label3", QStringLiteral("(Those are based on the originals. Not the one already modified)"), 60,
              1620, 4635, 315);
    cmbReplaceWith_ = MakeCombo(this, "cmbReplaceWith", 60, 1860, 5115, 315);
    MakeFilterable(cmbToReplace_);
    MakeFilterable(cmbReplaceWith_);
    // Their pictures come with the lists' choices (Fill).
    picToReplace_ = PreviewBox(this, "picToReplace", 60, 2400, true);
    MakeLabel(this, "Label22", QStringLiteral(">>>"), 1380, 3480, 255, 255);
    picReplaceWith_ = PreviewBox(this, "picReplaceWith", 1740, 2400, true);
    auto* kerbmix = MakeButton(this, "cmdKerbmix", QStringLiteral("Kerbmix those peds!"), 3240, 4260, 1875, 495);
    // What the game loads for the entry to replace, in words.
    auto* gameLoads = MakeLabel(this, "lblGameLoads", QString(), 60, 4770, 5115, 600);
    gameLoads->setWordWrap(true);
    gameLoads->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Selections made by code run the same handler as the user's.
    connect(cmbToReplace_, &QComboBox::currentIndexChanged, this,
            [this, gameLoads] {
                // ShowPreview turns a std::exception into a message itself, so a failed picture
                // does not keep the text about the entry from being updated.
                ShowPreview(cmbToReplace_, picToReplace_);
                ShowEntryState(gameLoads, state_, cmbToReplace_, false);
            });
    connect(cmbReplaceWith_, &QComboBox::currentIndexChanged, this,
            [this] { ShowPreview(cmbReplaceWith_, picReplaceWith_); });
    connect(kerbmix, &QPushButton::clicked, this, [this] {
        RunSwitchClick(state_, prompter_, state_.colModels, cmbToReplace_, cmbReplaceWith_, {"model", false});
    });
    FollowPreviews(this, previews_, state_.colModels, state_.colOwnModels,
                   {{cmbToReplace_, [this] { ShowPreview(cmbToReplace_, picToReplace_); }},
                    {cmbReplaceWith_, [this] { ShowPreview(cmbReplaceWith_, picReplaceWith_); }}});
}

void TabModels::ShowPreview(QComboBox* list, QLabel* picture) {
    // This runs inside Qt signal handlers, and exceptions must not pass through Qt's signal
    // delivery.
    try {
        ShowEntryPreview(state_.install, state_.colModels, previews_, list, picture, &state_.colOwnModels);
    } catch (const std::exception& e) {
        prompter_.Message("Error", e.what());
    }
}

void TabModels::Fill() {
    // The lookup goes by object name, so the names used here must match those given in the
    // constructor; findChild returns null for an unknown one.
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* toReplace = combo(QStringLiteral("cmbToReplace"));
    QComboBox* replaceWith = combo(QStringLiteral("cmbReplaceWith"));
    AddFullNames(toReplace, state_.colModels);
    AddFullNames(replaceWith, state_.colModels);
    SelectFirstIfMoreThan(toReplace, 1);
    SelectFirstIfMoreThan(replaceWith, 1);
    // Own entries are offered only as replacements; the list of entries to replace gets none.
    SetOwnEntries(replaceWith, state_.colOwnModels);
    // A list left without a choice shows the built-in picture.
    for (auto [list, picture] : {std::pair{cmbToReplace_, picToReplace_}, std::pair{cmbReplaceWith_, picReplaceWith_}})
        if (list->currentIndex() < 0) ShowPreview(list, picture);
}

}  // namespace kerb::ui
