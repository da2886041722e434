#pragma once
// Lists and combos keep their entries sorted by one rule, without regard to case
// (exact order breaks ties), so both lists of a tab agree position by position.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <string>
#include <vector>

#include "core/keyed_collection.h"
#include "models/catalogue.h"
#include "ui/qtext.h"

namespace kerb::ui {

bool SortsBefore(const QString& a, const QString& b);
// Inserts at the sorted place and returns the index; never changes the selection.
int InsertSorted(QComboBox* box, const QString& text);
int InsertSorted(QListWidget* list, const QString& text);
// First entry equal to `text` exactly (case counts); -1 when none.
int IndexOfExact(const QComboBox* box, const QString& text);

// Texts into a list as InsertSorted would put them one after the other, in
// one insert when the list is empty (equal texts keep their order).
void AddSorted(QComboBox* box, std::vector<const std::string*> texts);

// A collection into a list: the records' ids, the texts, the catalogue's list texts.
template <class T>
void AddIds(QComboBox* box, const KeyedCollection<T>& col) {
    if (!box) return;
    std::vector<const std::string*> texts;
    texts.reserve(col.Count());
    for (const auto& item : col) texts.push_back(&item.value.sId);
    AddSorted(box, std::move(texts));
}
void AddTexts(QComboBox* box, const TextCollection& col);
void AddFullNames(QComboBox* box, const ModelCollection& col);
// Selecting the first entry runs the list's handler, as a user's choice would.
void SelectFirstIfMoreThan(QComboBox* box, int threshold);

}  // namespace kerb::ui
