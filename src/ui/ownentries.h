#pragma once
// The library's own models in the With lists of the Models and Heads tabs:
// after the catalogue, under their names, marked as own.
#include <QString>
#include <string>

#include "models/catalogue.h"

class QComboBox;
class QWidget;

namespace kerb::ui {

// The list text of an own model.
QString OwnListText(const clsModel& own);
// Replaces the own models of `box` with those of `own` (after the catalogue,
// sorted by the lists' rule); the chosen entry stays chosen while it is there.
void SetOwnEntries(QComboBox* box, const ModelCollection& own);
// The same for both With lists of the window.
void RefillOwnEntries(QWidget* window, const ModelCollection& own);
// RefillOwnEntries when an operation that may change the library ends, on
// every way out: the With lists follow the library however it ended.
class RefillOwnEntriesAfter {
public:
    RefillOwnEntriesAfter(QWidget* window, const ModelCollection& own) : window_(window), own_(own) {}
    ~RefillOwnEntriesAfter() { RefillOwnEntries(window_, own_); }
    RefillOwnEntriesAfter(const RefillOwnEntriesAfter&) = delete;
    RefillOwnEntriesAfter& operator=(const RefillOwnEntriesAfter&) = delete;

private:
    QWidget* window_;
    const ModelCollection& own_;
};

// True when the list's chosen item is an own model.
bool ChosenIsOwn(const QComboBox* box);
// The list's chosen entry: from the catalogue, or from the own models for an
// item marked as own; null when nothing is chosen or it is gone.
const clsModel* ChosenEntry(const ModelCollection& catalogue, const ModelCollection& own, const QComboBox* box);

}  // namespace kerb::ui
