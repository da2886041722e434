#include "ui/qtprompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QStyle>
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

// A button of a box: a standard one (its platform caption), or a caption of ours.
struct Choice {
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
    QString caption;
};

// The room a box may take on the screen it comes up on.
QRect Room(QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Lines are laid out by the caller: wrap only what the screen cannot hold.
void FitLabel(QLabel* label, const QString& text, const QRect& room) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    label->setMinimumWidth(std::min(widest + 2, room.width() * 4 / 5));
}

// A box whose list scrolls: the summary, the list, the buttons.
int ShowWithList(QWidget* owner, const std::string& title, const SplitMessage& m,
                 const std::vector<Choice>& buttons, int escapeIndex) {
    QDialog box(owner);
    box.setObjectName(QStringLiteral("kerbMessageBox"));
    box.setWindowTitle(Q(title));
    const QRect room = Room(owner);
    auto* layout = new QVBoxLayout(&box);
    auto* summary = new QLabel(m.summary, &box);
    summary->setObjectName(QStringLiteral("lblMessageSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    FitLabel(summary, m.summary, room);
    // A top-level box does not ask a wrapped label for its height: it is told.
    summary->setMinimumHeight(summary->heightForWidth(summary->minimumWidth()));
    layout->addWidget(summary);
    auto* list = new QPlainTextEdit(m.list.join(QLatin1Char('\n')), &box);
    list->setObjectName(QStringLiteral("txtMessageList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setAccessibleName(QStringLiteral("List"));
    layout->addWidget(list);
    auto* row = new QDialogButtonBox(&box);
    int clicked = escapeIndex;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Choice& c = buttons[i];
        QPushButton* b = c.standard != QMessageBox::NoButton
                             ? row->addButton(static_cast<QDialogButtonBox::StandardButton>(c.standard))
                             : row->addButton(c.caption, QDialogButtonBox::ActionRole);
        b->setObjectName(QStringLiteral("cmdMessage") + QString::number(i));
        if (i == 0) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &box, [&box, &clicked, i] {
            clicked = static_cast<int>(i);
            box.accept();
        });
    }
    layout->addWidget(row);
    // The list takes what the summary and the buttons leave of the screen (at
    // most half of it, at least three lines); the rest scrolls.
    const int lineHeight = list->fontMetrics().lineSpacing();
    const QMargins margins = layout->contentsMargins();
    const int frame = box.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const int others = summary->minimumHeight() + row->sizeHint().height() + 2 * layout->spacing() + margins.top() +
                       margins.bottom() + frame;
    const int wanted = lineHeight * (static_cast<int>(m.list.size()) + 1) + 12;
    list->setFixedHeight(std::max(3 * lineHeight, std::min({wanted, room.height() / 2, room.height() - others})));
    box.setMaximumSize(room.size());
    box.exec();
    return clicked;
}

// The box for `text` with `buttons` (the first the default, `escapeIndex`
// what closing it answers); the index of the button clicked.
int Show(QWidget* owner, const std::string& title, const std::string& text, const std::vector<Choice>& buttons,
         int escapeIndex) {
    ArrowWhileAsking arrow;
    const QString shown = ForDisplay(text);
    // Lines that would take more than three fifths of the screen go in a scrolling part.
    const int lineHeight = std::max(1, QFontMetrics(QApplication::font()).lineSpacing());
    const SplitMessage m = SplitLongMessage(shown, std::max(4, Room(owner).height() * 3 / 5 / lineHeight));
    if (!m.list.isEmpty()) return ShowWithList(owner, title, m, buttons, escapeIndex);

    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("kerbMessageBox"));
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(Q(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    std::vector<QAbstractButton*> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Choice& c = buttons[i];
        QAbstractButton* b = c.standard != QMessageBox::NoButton ? box.addButton(c.standard)
                                                                 : box.addButton(c.caption, QMessageBox::ActionRole);
        made.push_back(b);
        if (i == 0) box.setDefaultButton(qobject_cast<QPushButton*>(b));
    }
    box.setEscapeButton(made[static_cast<std::size_t>(escapeIndex)]);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) FitLabel(label, shown, Room(owner));
    box.exec();
    const auto it = std::find(made.begin(), made.end(), box.clickedButton());
    return it == made.end() ? escapeIndex : static_cast<int>(it - made.begin());
}
}  // namespace

// An open modal dialog comes first, so the box belongs to it and not to the window it blocks.
QWidget* QtPrompter::Owner() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (owner_ && owner_->isVisible()) return owner_;
    return QApplication::activeWindow();
}

SplitMessage SplitLongMessage(const QString& text, int maxLines) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return {text, {}};
    // The longest run of lines without a blank one is the list.
    int bestStart = 0, bestLength = 0;
    for (int i = 0; i < lines.size();) {
        if (lines[i].trimmed().isEmpty()) {
            ++i;
            continue;
        }
        int j = i;
        while (j < lines.size() && !lines[j].trimmed().isEmpty()) ++j;
        if (j - i > bestLength) bestStart = i, bestLength = j - i;
        i = j;
    }
    // A text of long paragraphs has no list: all of it scrolls.
    if (bestLength < 2) bestStart = 0, bestLength = static_cast<int>(lines.size());
    const QStringList before = lines.mid(0, bestStart), after = lines.mid(bestStart + bestLength);
    QString summary = before.join(QLatin1Char('\n')).trimmed();
    const QString count = QStringLiteral("(%1 lines in the list below)").arg(bestLength);
    summary += (summary.isEmpty() ? QString() : QStringLiteral("\n")) + count;
    const QString rest = after.join(QLatin1Char('\n')).trimmed();
    if (!rest.isEmpty()) summary += QStringLiteral("\n\n") + rest;
    return {summary, lines.mid(bestStart, bestLength)};
}

void QtPrompter::Message(const std::string& title, const std::string& text) {
    Show(Owner(), title, text, {{QMessageBox::Ok, {}}}, 0);
}

bool QtPrompter::Ask(const std::string& title, const std::string& text) {
    return Show(Owner(), title, text, {{QMessageBox::Yes, {}}, {QMessageBox::No, {}}}, 1) == 0;
}

std::size_t QtPrompter::Choose(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttons) {
    std::vector<Choice> captions;
    for (const std::string& b : buttons) captions.push_back({QMessageBox::NoButton, Q(b)});
    return static_cast<std::size_t>(Show(Owner(), title, text, captions, static_cast<int>(captions.size()) - 1));
}

}  // namespace kerb::ui
