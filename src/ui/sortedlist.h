#pragma once
// Lists and combos keep their entries sorted by one rule, without regard to case
// (exact order breaks ties), so both lists of a tab agree position by position.
#include <QComboBox>
#include <QListWidget>
#include <QString>

namespace kerb::ui {

bool SortsBefore(const QString& a, const QString& b);
// Inserts at the sorted place and returns the index; never changes the selection.
int InsertSorted(QComboBox* box, const QString& text);
int InsertSorted(QListWidget* list, const QString& text);
// First entry equal to `text` exactly (case counts); -1 when none.
int IndexOfExact(const QComboBox* box, const QString& text);

}  // namespace kerb::ui
