/*
 * Puts a header of checkable buttons over a QStackedWidget and keeps three things under one
 * number: the button's group id, the page's stack index and its slot in builders_. A click or
 * SetCurrentIndex goes through Page, which swaps a blank for the real page the first time, and
 * then the stack is switched. An empty slot in builders_ means the page is real. Geometry is set
 * by hand in Relayout, which runs after each change of tabs, row height or size.
 */
#include "ui/tabheader.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QPushButton>
#include <QStackedWidget>

#include "ui/accessibility.h"

namespace kerb::ui {

MultiRowTabs::MultiRowTabs(int perRow, int rowHeight, QWidget* parent)
    : QWidget(parent), perRow_(perRow), rowHeight_(rowHeight) {
    frame_ = new QFrame(this);
    frame_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    stack_ = new QStackedWidget(this);
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("tabHeader"));
    MarkAsTabList(header_);
    header_->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-bottom: none;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " background: palette(button); padding: 0px; margin: 0px; }"
        "QPushButton:checked { background: palette(window); font-weight: bold; }"
        "QPushButton:focus { border-color: palette(highlight); }"));
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // idClicked comes from clicks and not from setChecked, so the setChecked in SetCurrentIndex
    // does not call back into it.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { SetCurrentIndex(id); });
    header_->raise();
}

int MultiRowTabs::AddPage(std::function<QWidget*()> build, const QString& title) {
    // A blank stands in for the page until it is built.
    const int index = AddPage(new QWidget(stack_), title);
    // The overload for a ready page has just grown builders_ to cover this index with an empty
    // slot, so filling it marks the page as unbuilt.
    builders_[static_cast<std::size_t>(index)] = std::move(build);
    return index;
}

int MultiRowTabs::AddPage(QWidget* page, const QString& title) {
    const int index = stack_->addWidget(page);
    builders_.resize(static_cast<std::size_t>(stack_->count()));
    auto* button = new QPushButton(title, header_);
    // The name is put together here, so the control's own objectName must be set before pages are
    // added.
    button->setObjectName(objectName() + QStringLiteral("Tab") + QString::number(index));
    button->setCheckable(true);
    button->setAutoDefault(false);
    MarkAsTab(button);
    group_->addButton(button, index);
    // The stack makes its first widget current by itself; the button is checked to match.
    if (index == 0) button->setChecked(true);
    Relayout();
    return index;
}

int MultiRowTabs::CurrentIndex() const { return stack_->currentIndex(); }

void MultiRowTabs::SetCurrentIndex(int index) {
    if (index < 0 || index >= stack_->count()) return;
    // Runs before the same-index return because page 0 is current from the start, perhaps still as
    // a blank.
    Page(index);
    if (auto* b = group_->button(index)) b->setChecked(true);
    if (stack_->currentIndex() == index) return;
    stack_->setCurrentIndex(index);
    emit currentChanged(index);
}

QWidget* MultiRowTabs::Page(int index) {
    if (index < 0 || index >= stack_->count()) return nullptr;
    auto& build = builders_[static_cast<std::size_t>(index)];
    if (!build) return stack_->widget(index);
    // The slot is emptied before the builder runs, so a builder that asks for its own page gets
    // the blank instead of building twice.
    const auto make = std::move(build);
    build = nullptr;
    QWidget* blank = stack_->widget(index);
    QWidget* page = make();
    // Inserted in front of the blank, which is then removed, so the other pages keep their
    // indexes.
    stack_->insertWidget(index, page);
    stack_->removeWidget(blank);
    delete blank;
    page->setGeometry(0, 0, width(), height());
    emit pageBuilt(index, page);
    return page;
}

bool MultiRowTabs::Built(int index) const {
    return index >= 0 && index < stack_->count() && !builders_[static_cast<std::size_t>(index)];
}

void MultiRowTabs::BuildAll() {
    for (int i = 0; i < stack_->count(); ++i) Page(i);
}
int MultiRowTabs::Count() const { return stack_->count(); }

void MultiRowTabs::SetRowHeight(int pixels) {
    if (pixels == rowHeight_) return;
    rowHeight_ = pixels;
    Relayout();
}

QSize MultiRowTabs::TitleRoom() const {
    QSize room;
    for (QAbstractButton* b : group_->buttons()) {
        QFont bold = b->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        // Room for the border and a little air on each side.
        room = room.expandedTo(QSize(fm.horizontalAdvance(b->text()) + 10, fm.height() + 4));
    }
    return room;
}

void MultiRowTabs::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void MultiRowTabs::Relayout() {
    // Rounds up: 10 tabs at 4 per row give 13 / 4 = 3 rows. perRow_ must be at least 1.
    const int rows = (stack_->count() + perRow_ - 1) / perRow_;
    const int headerHeight = rows * rowHeight_;
    stack_->setGeometry(0, 0, width(), height());
    frame_->setGeometry(0, headerHeight, width(), height() - headerHeight);
    header_->setGeometry(0, 0, width(), headerHeight);
    const auto buttons = group_->buttons();
    for (QAbstractButton* b : buttons) {
        const int i = group_->id(b);
        const int row = i / perRow_, col = i % perRow_;
        // Neighbours share an edge, so rounding leaves no gap: width 100 with 3 per row gives
        // edges 0, 33, 66 and 100.
        const int x0 = width() * col / perRow_, x1 = width() * (col + 1) / perRow_;
        b->setGeometry(x0, row * rowHeight_, x1 - x0, rowHeight_);
    }
    // The stack covers the header's area too, so without the raise the pages would lie over the
    // tabs.
    frame_->lower();
    header_->raise();
}

}  // namespace kerb::ui
