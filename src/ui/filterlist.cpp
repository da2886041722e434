#include "ui/filterlist.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

namespace kerb::ui {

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
    auto* completer = new QCompleter(box->model(), box);
    completer->setCompletionColumn(box->modelColumn());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box->setCompleter(completer);
    box->setMaxVisibleItems(VisibleItemsFor(box));
    completer->setMaxVisibleItems(box->maxVisibleItems());
    box->setCurrentIndex(index);
    box->lineEdit()->setPlaceholderText(QStringLiteral("Type to search"));
    // A search left unfinished shows the chosen entry again (nothing when none).
    QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, box, [box] {
        const int i = box->currentIndex();
        const QString chosen = i >= 0 ? box->itemText(i) : QString();
        if (box->lineEdit()->text() != chosen) box->lineEdit()->setText(chosen);
    });
}

}  // namespace kerb::ui
