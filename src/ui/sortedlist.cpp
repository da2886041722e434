#include "ui/sortedlist.h"

#include <QSignalBlocker>

#include "core/text.h"

namespace kerb::ui {

bool SortsBefore(const QString& a, const QString& b) {
    // The core's rule, so front ends without a window sort alike.
    QByteArray la = a.toLatin1(), lb = b.toLatin1();
    return ListOrderLess(std::string_view(la.constData(), static_cast<std::size_t>(la.size())),
                         std::string_view(lb.constData(), static_cast<std::size_t>(lb.size())));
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

void AddTexts(QComboBox* box, const TextCollection& col) {
    if (!box) return;
    for (const auto& item : col) InsertSorted(box, Q(item.value));
}

void AddFullNames(QComboBox* box, const ModelCollection& col) {
    if (!box) return;
    for (const auto& item : col) InsertSorted(box, Q(item.value.sFullName));
}

void SelectFirstIfMoreThan(QComboBox* box, int threshold) {
    if (box && box->count() > threshold) box->setCurrentIndex(0);
}

}  // namespace kerb::ui
