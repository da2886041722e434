/*
 * Edits which names one behavior record holds as threats and as avoided, by moving them between
 * the two lists of each inner page. Choosing a record runs OnPedBehaviorChanged, which fetches it
 * from the shared state and lets ShowPedBehavior spread the offered names over the four lists. The
 * move buttons change only these widgets; nothing reaches the record until Apply reads the two In
 * Use lists, saves an edited copy and emits applied. Choosing another record before Apply
 * therefore discards the moves.
 */
#include "ui/tab_pedbehaviors.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <string>
#include <vector>

#include "peddata/edits.h"
#include "ui/busy.h"
#include "ui/checkgame.h"
#include "ui/qtext.h"
#include "ui/sortedlist.h"
#include "ui/tab_pedshared.h"

namespace kerb::ui {

using namespace kerb::ui::ped;

namespace {

// The inner pages begin below their tab row; their controls keep their places
// relative to one another, with the captions just below the tabs.
constexpr int kPageLeft = 45;   // twips
constexpr int kPageTop = 420;   // twips

constexpr int kInnerWidth = 5115, kInnerHeight = 3075;  // twips, the inner tab control

// Turns coordinates that count from outside the page into the page's own: left 180 and top 720
// become 135 and 300.
template <class W>
W* OnPage(W* w, const std::string& name, int left, int top, int width, int height) {
    return Place(w, QString::fromStdString(name), left - kPageLeft, top - kPageTop, width, height);
}

std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) out.push_back(S(list->item(i)->text()));
    return out;
}

}  // namespace

TabPedBehaviors::TabPedBehaviors(AppState& state, IPrompter& prompter, QWidget* parent)
    : QWidget(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("tabPedBehaviors"));
    MakeLabel(this, "Label13", "Pedestrian behaviors :", 60, 720, 1695, 255);
    cmbPedBehavior_ = MakeCombo(this, "cmbPedBehavior", 60, 960, 5115, 315);

    tabPedBehavior_ = Place(new QTabWidget(this), "tabPedBehavior", 60, 1440, kInnerWidth, kInnerHeight);
    tabPedBehavior_->addTab(BuildPage("Threat", "Label14", "Label15", lstThreatsUsed_, lstThreatsNotUsed_),
                            "Threats");
    tabPedBehavior_->addTab(BuildPage("Avoid", "Label16", "Label17", lstAvoidsUsed_, lstAvoidsNotUsed_), "Avoids");
    tabPedBehavior_->setCurrentIndex(0);

    auto* apply = MakeButton(this, "cmdPedBehaviorApply", "Apply", 3180, 4620, 1875, 495);

    connect(cmbPedBehavior_, &QComboBox::currentIndexChanged, this, &TabPedBehaviors::OnPedBehaviorChanged);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
}

// Builds one inner page and hands its two lists back through the reference parameters, so the same
// code serves threats and avoids. `kind` goes into the object names: "Threat" gives lstThreatsUsed
// and cmdThreatMoveToUsed.
QWidget* TabPedBehaviors::BuildPage(const char* kind, const char* usedLabel, const char* notUsedLabel,
                                    QListWidget*& used, QListWidget*& notUsed) {
    // Created without a parent; addTab in the constructor takes ownership.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kind) + "Page");
    const std::string k = kind;
    const std::string lists = k + "s";  // lstThreatsUsed, lstAvoidsUsed

    SetTwipsArea(page, kInnerWidth - 2 * kPageLeft, kInnerHeight - kPageTop - kPageLeft);
    MakeLabel(page, usedLabel, "In Use", 180 - kPageLeft, 480 - kPageTop, 1815, 255);
    used = OnPage(new QListWidget(page), "lst" + lists + "Used", 180, 720, 1875, 2205);
    MakeLabel(page, notUsedLabel, "Not Used", 3000 - kPageLeft, 480 - kPageTop, 1815, 255);
    notUsed = OnPage(new QListWidget(page), "lst" + lists + "NotUsed", 3000, 720, 1875, 2205);
    for (QListWidget* l : {used, notUsed}) l->setSelectionMode(QAbstractItemView::SingleSelection);

    struct Move {
        const char* suffix;
        const char* caption;
        int top;
        bool all;
        bool toUsed;
    };
    for (const Move& m : {Move{"MoveToUsed", "<", 720, false, true}, Move{"MoveToNotUsed", ">", 1080, false, false},
                          Move{"MoveAllToUsed", "<<", 1440, true, true},
                          Move{"MoveAllToNotUsed", ">>", 1800, true, false}}) {
        auto* b = OnPage(new QPushButton(m.caption, page), "cmd" + k + m.suffix, 2160, m.top, 735, 315);
        // These are plain pointers that the click handlers capture by value, so they stay usable
        // after this method has returned.
        QListWidget* from = m.toUsed ? notUsed : used;
        QListWidget* to = m.toUsed ? used : notUsed;
        if (m.all)
            connect(b, &QPushButton::clicked, this, [this, from, to] { MoveAll(from, to); });
        else
            connect(b, &QPushButton::clicked, this, [this, from, to] { MoveSelected(from, to); });
    }
    return page;
}

void TabPedBehaviors::ShowPedBehavior(const clsPedBehavior& record) {
    for (QListWidget* l : {lstThreatsUsed_, lstThreatsNotUsed_, lstAvoidsUsed_, lstAvoidsNotUsed_}) l->clear();
    for (const auto& item : state_.colThreatAvoidNames) {
        const QString name = Q(item.value);
        // A name lands in exactly one list of each pair. The two tests are independent, so the
        // same name may be both a threat and avoided.
        InsertSorted(CollectionHasKey(item.value, record.Threats) ? lstThreatsUsed_ : lstThreatsNotUsed_, name);
        InsertSorted(CollectionHasKey(item.value, record.Avoids) ? lstAvoidsUsed_ : lstAvoidsNotUsed_, name);
    }
}

void TabPedBehaviors::MoveSelected(QListWidget* from, QListWidget* to) {
    Guarded(prompter_, [&] {
        const QList<QListWidgetItem*> selected = from->selectedItems();
        if (selected.isEmpty()) return;
        // Row and text are read before the item is deleted. takeItem only detaches the item and
        // makes the caller its owner, hence the delete. Moving row 2 of five leaves row 2
        // selected; moving row 4, the last, leaves four items, so the selection goes to row 0.
        const int row = from->row(selected.front());
        InsertSorted(to, selected.front()->text());
        delete from->takeItem(row);
        // The item that moved up into the gap; after the last one, the first.
        if (from->count() > 0) from->setCurrentRow(row < from->count() ? row : 0);
    });
}

void TabPedBehaviors::MoveAll(QListWidget* from, QListWidget* to) {
    Guarded(prompter_, [&] {
        // Goes from the end, so that removing an item does not shift the rows still to be visited.
        for (int i = from->count() - 1; i >= 0; --i) {
            InsertSorted(to, from->item(i)->text());
            delete from->takeItem(i);
        }
    });
}

void TabPedBehaviors::OnPedBehaviorChanged(int index) {
    if (index < 0) return;
    Guarded(prompter_, [&] { ShowPedBehavior(state_.colPedBehaviors.Get(S(cmbPedBehavior_->currentText()))); });
}

bool TabPedBehaviors::Apply() {
    std::string saved;
    const bool done = Guarded(prompter_, [&] {
        BusyCursor busy;
        if (cmbPedBehavior_->currentIndex() < 0) return;
        const std::string name = S(cmbPedBehavior_->currentText());
        // This is a copy, so a failure before SaveEdit leaves the record in the collection as it
        // was.
        clsPedBehavior edited = state_.colPedBehaviors.Get(name);
        StorePedBehavior(edited, Texts(lstThreatsUsed_), Texts(lstAvoidsUsed_));
        ShowBrokenRules(prompter_, SaveEdit(state_, name, edited));
        saved = name;
    });
    // `saved` is filled last, so it stays empty when a step threw or no record was chosen, and
    // then no signal is sent.
    if (!saved.empty()) emit applied(QStringLiteral("ped.dat: ") + Q(saved) + QStringLiteral(" saved"));
    return done;
}

void TabPedBehaviors::Fill() {
    auto combo = [this](const QString& name) { return findChild<QComboBox*>(name); };
    QComboBox* pedBehavior = combo(QStringLiteral("cmbPedBehavior"));
    AddIds(pedBehavior, state_.colPedBehaviors);
    // When this changes the current entry, the handler connected in the constructor fills the four
    // lists.
    SelectFirstIfMoreThan(pedBehavior, 1);
}

}  // namespace kerb::ui
