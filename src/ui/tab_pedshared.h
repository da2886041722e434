#pragma once
// What the four ped tabs share: controls named and placed in twips, check boxes
// carrying a Tag, the error boundary of every handler, drop-down lists that show
// a stored value they do not offer, and captions that never clip.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <exception>
#include <string>

#include "core/error.h"
#include "core/prompter.h"
#include "ui/qtext.h"

namespace kerb::ui::ped {

// Names the widget and places it; positions and sizes in twips.
template <class W>
W* Named(W* w, const QString& name, int left, int top, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height);
// Pick-only, sorted by whoever fills it, and unselected until code selects.
QComboBox* PickList(QWidget* parent, const QString& name, int left, int top, int width, int height);
// Caption on the left, box on the right; the bit value is kept as the "Tag" property.
QCheckBox* TagBox(QWidget* parent, const QString& name, const QString& caption, int tag, int left, int top,
                  int width, int height);

// "name(index)", the name a member of a control array goes by.
QString ArrayName(const char* name, int index);

// A handler's boundary: any failure becomes a message titled "Error" and the
// window stays usable. Busy pointers inside `work` are gone before the message.
template <class F>
void Guarded(IPrompter& prompter, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        prompter.Message("Error", e.what());
    } catch (...) {
        prompter.Message("Error", "An unexpected error ended the operation.");
    }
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

// Shrinks the font of any caption under `root` that would not fit its control,
// so no text is clipped whatever font the window uses. Run again on font change.
void FitTexts(QWidget* root);

}  // namespace kerb::ui::ped
