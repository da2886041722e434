#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <algorithm>
#include <limits>
#include <vector>

namespace kerb::ui {

namespace {

constexpr const char* kRoleProperty = "kerbAccessibleRole";

bool IsInput(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// A widget's rectangle in `root`'s coordinates.
QRect InRoot(const QWidget* w, const QWidget* root) {
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// How far `label` is from being the caption of `input`: beside it on its left
// (the rows overlap), or above it (the columns overlap); max when neither.
int CaptionDistance(const QRect& label, const QRect& input) {
    const bool sameRow = label.top() < input.bottom() && input.top() < label.bottom();
    if (sameRow && label.right() <= input.left() + 2) return input.left() - label.right();
    const bool sameColumn = label.left() < input.right() && input.left() < label.right();
    if (sameColumn && label.bottom() <= input.top() + 2) return 2 * (input.top() - label.bottom()) + 1;
    return std::numeric_limits<int>::max();
}

class TabAccessible : public QAccessibleWidget {
public:
    TabAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (auto* b = qobject_cast<QAbstractButton*>(widget())) return b->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* b = qobject_cast<QAbstractButton*>(widget())) {
            s.checkable = false;
            s.checked = false;
            s.selectable = true;
            s.selected = b->isChecked();
        }
        return s;
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction())
            if (auto* b = qobject_cast<QAbstractButton*>(widget())) b->click();
    }
};

QAccessibleInterface* TabFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    const QVariant role = w->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new TabAccessible(w, static_cast<QAccessible::Role>(role.toInt()));
}

void InstallTabFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(TabFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

QString NameFromCaption(QString caption) {
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    caption = caption.trimmed();
    while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

void NameInputsFromLabels(QWidget* root) {
    std::vector<QLabel*> labels;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->pixmap().isNull() && !l->buddy()) labels.push_back(l);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!IsInput(w) || !w->accessibleName().isEmpty()) continue;
        // A combo box's own line edit is named with it.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        const QRect input = InRoot(w, root);
        QLabel* best = nullptr;
        int bestDistance = std::numeric_limits<int>::max();
        for (QLabel* l : labels) {
            // Only a label on the same page: a stacked page's labels are not this input's.
            if (l->parentWidget() != w->parentWidget()) continue;
            const int d = CaptionDistance(InRoot(l, root), input);
            if (d < bestDistance) {
                bestDistance = d;
                best = l;
            }
        }
        if (!best) continue;
        best->setBuddy(w);
        w->setAccessibleName(NameFromCaption(best->text()));
        // A list one can type into reads its typing field under the same name.
        if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit())
            box->lineEdit()->setAccessibleName(w->accessibleName());
    }
}

void OrderTabsByReading(QWidget* root) {
    std::vector<QWidget*> controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow()) continue;
        // A popup's parts (a completer's list) are a window of their own.
        if (w->window() != root->window()) continue;
        if (w->focusProxy()) continue;
        // Parts of a composite control (a combo box's line edit) go with it.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        controls.push_back(w);
    }
    if (controls.size() < 2) return;
    const int row = std::max(4, root->fontMetrics().height() / 2);
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) {
        const QRect ra = InRoot(a, root), rb = InRoot(b, root);
        // Tops within half a line are one row.
        if (std::abs(ra.center().y() - rb.center().y()) > row) return ra.center().y() < rb.center().y();
        return ra.left() < rb.left();
    });
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

void MakeAccessible(QWidget* root) {
    NameInputsFromLabels(root);
    OrderTabsByReading(root);
}

namespace {
void MarkRole(QWidget* widget, QAccessible::Role role) {
    InstallTabFactory();
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // An interface made while the widget was built (a screen reader asks as
    // soon as it appears) has the plain role: drop it, the next is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
}  // namespace

void MarkAsTab(QWidget* widget) { MarkRole(widget, QAccessible::PageTab); }
void MarkAsTabList(QWidget* widget) { MarkRole(widget, QAccessible::PageTabList); }

}  // namespace kerb::ui
