#include "ui/sortedlist.h"

#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

namespace kerb::ui {

bool SortsBefore(const QString& a, const QString& b) {
    // The core's rule, so front ends without a window sort alike.
    QByteArray la = a.toLatin1(), lb = b.toLatin1();
    return ListOrderLess(std::string_view(la.constData(), static_cast<std::size_t>(la.size())),
                         std::string_view(lb.constData(), static_cast<std::size_t>(lb.size())));
}

// Finds the upper bound, so a duplicate lands after its equals. With three entries and a text
// between the second and third, mid is 1, then 2, and 2 is returned; an empty list gives 0.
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
        // An insert at or before the current entry pushes it down: current 2 with pos 1 becomes 3.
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

void AddSorted(QComboBox* box, std::vector<const std::string*> texts) {
    if (box->count() > 0) {
        for (const std::string* t : texts) InsertSorted(box, Q(*t));
        return;
    }
    // The core's rule on the bytes themselves, as SortsBefore compares them:
    // the folded text, then the text; each text folded once, not at every comparison.
    std::vector<std::pair<std::string, const std::string*>> keyed;
    keyed.reserve(texts.size());
    for (const std::string* t : texts) keyed.emplace_back(FoldCase(*t), t);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return *a.second < *b.second;
    });
    QStringList items;
    items.reserve(static_cast<qsizetype>(keyed.size()));
    for (const auto& k : keyed) items.push_back(Q(*k.second));
    // As one insert after another: nothing selected, no handler run.
    QSignalBlocker block(box);
    box->addItems(items);
    box->setCurrentIndex(-1);
}

void AddTexts(QComboBox* box, const TextCollection& col) {
    if (!box) return;
    std::vector<const std::string*> texts;
    texts.reserve(col.Count());
    for (const auto& item : col) texts.push_back(&item.value);
    AddSorted(box, std::move(texts));
}

void AddFullNames(QComboBox* box, const ModelCollection& col) {
    if (!box) return;
    std::vector<const std::string*> texts;
    texts.reserve(col.Count());
    for (const auto& item : col) texts.push_back(&item.value.sFullName);
    AddSorted(box, std::move(texts));
}

void SelectFirstIfMoreThan(QComboBox* box, int threshold) {
    if (box && box->count() > threshold) box->setCurrentIndex(0);
}

}  // namespace kerb::ui
