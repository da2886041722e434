#include "ui/filterlist.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QEvent>
#include <algorithm>

namespace kerb::ui {

namespace {
class SelectOnFocus : public QObject {
public:
    explicit SelectOnFocus(QLineEdit* edit) : QObject(edit), edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // After the line edit's own handling, which may place the cursor.
        if (e->type() == QEvent::FocusIn) QTimer::singleShot(0, edit_, [edit = edit_] { edit->selectAll(); });
        return QObject::eventFilter(watched, e);
    }

private:
    QLineEdit* edit_;
};
}  // namespace

int VisibleItemsFor(const QComboBox* box) {
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 768;
    // An item's row: the font's line and the view's margins.
    const int row = QFontMetrics(box->font()).height() + 6;
    return std::max(5, screenHeight / 3 / std::max(1, row));
}

void MakeFilterable(QComboBox* box) {
    if (!box) return;
    const int index = box->currentIndex();
    box->setEditable(true);
    // A typed text is a search, never a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The list's own completer (an editable list makes one over its entries),
    // made to search: another one would be made and kept beside it for nothing.
    QCompleter* completer = box->completer();
    if (!completer) {
        completer = new QCompleter(box->model(), box);
        box->setCompleter(completer);
    }
    completer->setCompletionColumn(box->modelColumn());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box->setMaxVisibleItems(VisibleItemsFor(box));
    completer->setMaxVisibleItems(box->maxVisibleItems());
    box->setCurrentIndex(index);
    box->lineEdit()->setPlaceholderText(QStringLiteral("Type to search"));
    // Typing starts a new search however the list got the focus (a plain
    // line edit selects its text only when tabbed into).
    // (The list takes the focus and hands it to its line edit past any filter there.)
    box->installEventFilter(new SelectOnFocus(box->lineEdit()));
    box->lineEdit()->installEventFilter(new SelectOnFocus(box->lineEdit()));
    // A search left with Tab or Enter chooses the first entry it finds, one
    // beginning with the text before one holding it, as typing in a plain list
    // does; one that finds nothing shows the chosen entry again (nothing when none).
    QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, box, [box] {
        const int i = box->currentIndex();
        const QString chosen = i >= 0 ? box->itemText(i) : QString();
        const QString typed = box->lineEdit()->text().trimmed();
        if (typed == chosen.trimmed()) return;
        int found = -1;
        for (int k = 0; k < box->count() && found < 0; ++k)
            if (box->itemText(k).startsWith(typed, Qt::CaseInsensitive)) found = k;
        for (int k = 0; k < box->count() && found < 0; ++k)
            if (box->itemText(k).contains(typed, Qt::CaseInsensitive)) found = k;
        if (!typed.isEmpty() && found >= 0 && found != i) {
            box->setCurrentIndex(found);
            return;
        }
        box->lineEdit()->setText(chosen);
    });
}

}  // namespace kerb::ui
