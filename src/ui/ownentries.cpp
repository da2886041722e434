/*
 * Keeps the library's own models as a block behind the catalogue's items in a combo box, and leads
 * the chosen item back to its model. Each own item carries its full name as the key for the lookup
 * and its id as the mark of being own, so ChosenEntry reads what SetOwnEntries stored. A refill
 * rebuilds that block and carries the choice over by id.
 */
#include "ui/ownentries.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "core/text.h"
#include "ui/gamestateview.h"
#include "ui/qtext.h"

namespace kerb::ui {

QString OwnListText(const clsModel& own) { return Q(own.sFullName) + QStringLiteral("   (own model)"); }

bool ChosenIsOwn(const QComboBox* box) {
    const int i = box ? box->currentIndex() : -1;
    // A catalogue item has no data in this role, which reads as an empty string.
    return i >= 0 && !box->itemData(i, kOwnEntryRole).toString().isEmpty();
}

const clsModel* ChosenEntry(const ModelCollection& catalogue, const ModelCollection& own, const QComboBox* box) {
    if (!box || box->currentIndex() < 0) return nullptr;
    return (ChosenIsOwn(box) ? own : catalogue).Find(EntryKey(box));
}

void SetOwnEntries(QComboBox* box, const ModelCollection& own) {
    if (!box) return;
    const bool wasOwn = ChosenIsOwn(box);
    // By the id, which a rename keeps.
    const QString chosen = wasOwn ? box->itemData(box->currentIndex(), kOwnEntryRole).toString() : QString();
    std::vector<const clsModel*> entries;
    for (const auto& item : own) entries.push_back(&item.value);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const clsModel* a, const clsModel* b) { return ListOrderLess(a->sFullName, b->sFullName); });
    int keep = -1;
    {
        // The catalogue's items come first and keep their places (and the
        // choice among them): only the own models' items change.
        QSignalBlocker block(box);
        // From the end, so a removal does not shift the items still to be looked at.
        for (int i = box->count() - 1; i >= 0; --i)
            if (!box->itemData(i, kOwnEntryRole).toString().isEmpty()) box->removeItem(i);
        for (const clsModel* m : entries) {
            box->addItem(OwnListText(*m));
            const int i = box->count() - 1;
            box->setItemData(i, Q(m->sFullName), kEntryKeyRole);
            box->setItemData(i, Q(m->sId), kOwnEntryRole);
            if (wasOwn && Q(m->sId) == chosen) keep = i;
        }
        // With nothing current, choosing `keep` below is a change and sends the signal even when
        // the model lands on its old index, say 12 again.
        if (wasOwn) box->setCurrentIndex(-1);
    }
    if (!wasOwn) return;
    // Through the handler, as a choice: the picture follows the entry (or its going).
    if (keep >= 0)
        box->setCurrentIndex(keep);
    else
        emit box->currentIndexChanged(-1);
}

void RefillOwnEntries(QWidget* window, const ModelCollection& own) {
    if (!window) return;
    for (const char* name : {"cmbReplaceWith", "cmbHeadReplaceWith"})
        SetOwnEntries(window->findChild<QComboBox*>(QString::fromLatin1(name)), own);
}

}  // namespace kerb::ui
