/*
 * Shows messages and yes/no questions as modal boxes. Message and Ask both go through Show, which
 * blocks until the box is answered, with Owner choosing the parent window. While the box is open,
 * an active override cursor is covered by an arrow.
 */
#include "ui/qtprompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "ui/qtext.h"

namespace kerb::ui {

namespace {
// A box that comes up during long work must not show the hourglass.
class ArrowWhileAsking {
public:
    // Qt stacks override cursors, so popping the arrow brings the hourglass back. active_ makes
    // sure that only a cursor pushed here is popped.
    ArrowWhileAsking() : active_(QApplication::overrideCursor() != nullptr) {
        if (active_) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileAsking() {
        if (active_) QApplication::restoreOverrideCursor();
    }

private:
    bool active_;
};

int Show(QWidget* owner, const std::string& title, const std::string& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton def) {
    ArrowWhileAsking arrow;
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("kerbMessageBox"));
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(Q(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(ForDisplay(text));
    box.setStandardButtons(buttons);
    box.setDefaultButton(def);
    // Lines are laid out by the caller: wrap only what the screen cannot hold.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int widest = 0;
        for (const QString& line : box.text().split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        int room = 800;
        if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            room = screen->availableGeometry().width() * 4 / 5;
        // On a screen 1920 pixels wide the room is 1536: a widest line of 500 gives 502, one of
        // 2000 is held to 1536 and wraps.
        label->setMinimumWidth(std::min(widest + 2, room));
    }
    return box.exec();
}
}  // namespace

// An open modal dialog comes first, so the box belongs to it and not to the window it blocks.
QWidget* QtPrompter::Owner() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (owner_ && owner_->isVisible()) return owner_;
    return QApplication::activeWindow();
}

void QtPrompter::Message(const std::string& title, const std::string& text) {
    Show(Owner(), title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompter::Ask(const std::string& title, const std::string& text) {
    return Show(Owner(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace kerb::ui
