/*
 * Shared building blocks for the ped pages: makers for named controls, a way to show and read back
 * stored values, and text fitting. SelectStored, Shown and Chosen belong together, using index -1
 * plus the placeholder text to mean a stored value that the list does not offer. FitTexts shrinks
 * fonts until captions fit their fixed boxes, and must run again whenever the font changes.
 */
#include "ui/tab_pedshared.h"

#include <QFontMetrics>
#include <QSignalBlocker>
#include <QVariant>

#include "core/text.h"

namespace kerb::ui::ped {

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
              Qt::Alignment align) {
    auto* l = Named(new QLabel(text, parent), name, left, top, width, height);
    l->setAlignment(align);
    // A box of more than one line holds a paragraph.
    if (Px(height) > 2 * l->fontMetrics().height()) l->setWordWrap(true);
    return l;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height) {
    auto* b = Named(new QPushButton(text, parent), name, left, top, width, height);
    b->setAutoDefault(false);
    return b;
}

QComboBox* PickList(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* c = Named(new QComboBox(parent), name, left, top, width, height);
    c->setEditable(false);
    c->setCurrentIndex(-1);
    return c;
}

QCheckBox* TagBox(QWidget* parent, const QString& name, const QString& caption, int tag, int left, int top,
                  int width, int height) {
    auto* b = Named(new QCheckBox(caption, parent), name, left, top, width, height);
    // The caption stands left of the box.
    b->setLayoutDirection(Qt::RightToLeft);
    b->setProperty("Tag", QString::number(tag));
    return b;
}

QString ArrayName(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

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

namespace {

// Tells whether a text fits its widget at the current font. A wrapped label is measured by the
// height it needs at its fixed width; a push button needs 8 pixels of width and 4 of height beyond
// its text. Other widgets count as fitting.
bool Fits(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty()) return true;
        if (l->wordWrap()) return l->heightForWidth(l->width()) <= l->height();
        return l->sizeHint().width() <= l->width() && fm.height() <= l->height();
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->sizeHint().width() <= c->width() && fm.height() <= c->height();
    if (auto* b = qobject_cast<QPushButton*>(w))
        return fm.horizontalAdvance(b->text()) + 8 <= b->width() && fm.height() + 4 <= b->height();
    return true;
}

}  // namespace

void FitTexts(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QPushButton*>(w)) continue;
        // Without this reset the sizes could only shrink from call to call, and a text would stay
        // small after the font became smaller or narrower.
        w->setFont(QFont());  // inherit again, then shrink only as far as needed
        // Twelve steps of half a point take off at most 6 points, so 12 can fall to 6, while 9
        // stops at the floor of 5 after eight steps. A text that still does not fit is left at
        // that size.
        for (int step = 0; step < 12 && !Fits(w); ++step) {
            QFont f = w->font();
            // pointSizeF is -1 for a font sized in pixels, so such fonts shrink by whole pixels
            // instead, down to 7.
            if (f.pointSizeF() > 0) {
                if (f.pointSizeF() <= 5.0) break;
                f.setPointSizeF(f.pointSizeF() - 0.5);
            } else {
                if (f.pixelSize() <= 7) break;
                f.setPixelSize(f.pixelSize() - 1);
            }
            w->setFont(f);
        }
    }
}

}  // namespace kerb::ui::ped
