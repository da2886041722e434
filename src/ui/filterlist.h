#pragma once
// The Replace and With lists of the Models and Heads tabs: typing filters them
// by any part of an entry's text (its name or its id), and the popup stays
// within a third of the screen.
class QComboBox;

namespace kerb::ui {

// Makes the list editable with a filtering completer. The list's items, its
// current index and its handlers stay as they were: only a choice from the
// filtered popup (or the text of an item typed whole) changes the index, and a
// text left unfinished shows the chosen item again.
void MakeFilterable(QComboBox* box);

// How many items a popup of `box` shows: as many as fit in a third of the
// screen's height, at least 5.
int VisibleItemsFor(const QComboBox* box);

}  // namespace kerb::ui
