#include "ui/tab_pedshared.h"

#include <QSignalBlocker>
#include <QVariant>

#include "core/text.h"

namespace kerb::ui::ped {

// Selects the first entry that matches the stored value. With trimEntries, only the entries lose
// their padding, so the stored value must already be without it to match.
void SelectStored(QComboBox* box, const std::string& stored, bool trimEntries) {
    const QString want = Q(stored);
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i) {
        const QString entry = box->itemText(i);
        if ((trimEntries ? Q(TrimSpaces(S(entry))) : entry) == want) found = i;
    }
    if (found < 0) {
        // Not offered: show the value itself rather than the previous record's
        // choice, and leave the list unselected so Apply keeps the value.
        box->setPlaceholderText(want);
        box->setToolTip(QStringLiteral("Not among the choices: kept as it is unless you pick another."));
    } else {
        box->setToolTip(QString());
    }
    // Comes last because a change of index runs the connected handlers at once, and those may read
    // the placeholder set above.
    box->setCurrentIndex(found);
}

// Takes the stored value as the fallback for an unselected list, so the caller passes what the
// record holds now.
std::string Chosen(const QComboBox* box, const std::string& stored) {
    return box->currentIndex() < 0 ? stored : S(box->currentText());
}

QString Shown(const QComboBox* box) { return box->currentIndex() < 0 ? box->placeholderText() : box->currentText(); }

}  // namespace kerb::ui::ped
