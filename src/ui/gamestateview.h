#pragma once
// What the game loads, shown in the window: after the name of each entry of the
// lists of entries to replace, and in words under the previews.
#include <QString>
#include <string>

#include "session/appstate.h"

class QComboBox;
class QLabel;
class QWidget;

namespace kerb::ui {

// The item's catalogue key rides along as its data, so the text may show more;
// an item of the library of own models holds its id in the second role.
inline constexpr int kEntryKeyRole = Qt::UserRole + 1;
inline constexpr int kOwnEntryRole = Qt::UserRole + 2;

// The catalogue key (the entry's sFullName) of the list's current entry,
// whatever the item's text shows; empty when nothing is chosen.
std::string EntryKey(const QComboBox* box);

// The list text of an entry: its sFullName, then what the game loads in its
// place when that is not the entry's own ("Cop   [cop]   → Soldier").
QString StateListText(const std::string& fullName, const EntryState* state);

// Puts state.game into the window's lists of entries to replace and into the
// lines under the previews. The lists keep their order and their entries.
void ShowGameState(QWidget* window, const AppState& state);

// Shows state.game in `window` when it goes, however the operation in its
// scope ended: the operations read the state again on every way out.
class ShowStateAfter {
public:
    ShowStateAfter(QWidget* window, const AppState& state) : window_(window), state_(state) {}
    ~ShowStateAfter() { ShowGameState(window_, state_); }
    ShowStateAfter(const ShowStateAfter&) = delete;
    ShowStateAfter& operator=(const ShowStateAfter&) = delete;

private:
    QWidget* window_;
    const AppState& state_;
};

// The line under the previews for the entry chosen in `list`.
void ShowEntryState(QLabel* line, const AppState& state, const QComboBox* list, bool head);

}  // namespace kerb::ui
