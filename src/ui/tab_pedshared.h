#pragma once
// What the four ped tabs share besides the builders of ui/controls.h: the error
// boundary of every handler and drop-down lists that show a stored value they
// do not offer.
#include <QComboBox>
#include <QString>
#include <exception>
#include <string>

#include "core/error.h"
#include "core/prompter.h"
#include "ui/controls.h"
#include "ui/qtext.h"

namespace kerb::ui::ped {

// A handler's boundary: any failure becomes a message titled "Error" and the
// window stays usable. Busy pointers inside `work` are gone before the message.
// True when `work` ended without a failure.
template <class F>
bool Guarded(IPrompter& prompter, F&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    } catch (...) {
        prompter.Message("Error", "An unexpected error ended the operation.");
    }
    return false;
}

// Selects the first entry equal to `stored` (compared after trimming the
// entry's spaces when `trimEntries`). When no entry matches, the list shows the
// stored value itself, greyed and unselected, so that Apply keeps it.
void SelectStored(QComboBox* box, const std::string& stored, bool trimEntries = false);
// What Apply stores from such a list: the chosen entry, or `stored` while the
// list still shows a value it does not offer.
std::string Chosen(const QComboBox* box, const std::string& stored);
// The text the list shows, chosen entry or stored value.
QString Shown(const QComboBox* box);

}  // namespace kerb::ui::ped
