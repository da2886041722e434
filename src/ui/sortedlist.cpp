#include "ui/sortedlist.h"

#include <QSignalBlocker>

namespace kerb::ui {

bool SortsBefore(const QString& a, const QString& b) {
    int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

template <class Count, class At>
static int SortedPos(int n, At at, const QString& text) {
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (SortsBefore(text, at(mid))) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

int InsertSorted(QComboBox* box, const QString& text) {
    int pos = SortedPos<int>(box->count(), [&](int i) { return box->itemText(i); }, text);
    const int before = box->currentIndex();
    {
        // An insert into an empty combo selects it; the lists stay unselected until code selects.
        QSignalBlocker block(box);
        box->insertItem(pos, text);
        box->setCurrentIndex(before < 0 ? -1 : (before >= pos ? before + 1 : before));
    }
    return pos;
}

int InsertSorted(QListWidget* list, const QString& text) {
    int pos = SortedPos<int>(list->count(), [&](int i) { return list->item(i)->text(); }, text);
    list->insertItem(pos, text);
    return pos;
}

int IndexOfExact(const QComboBox* box, const QString& text) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text) return i;
    return -1;
}

}  // namespace kerb::ui
