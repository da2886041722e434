#include "ui/qtprompter.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/qtext.h"

namespace kerb::ui {

namespace {
// A box that comes up during long work must not show the hourglass.
class ArrowWhileAsking {
public:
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
    return box.exec();
}
}  // namespace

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
