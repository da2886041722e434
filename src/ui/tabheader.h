#pragma once
// A tab control with its tabs in several rows (QTabBar has one row only): a
// header of checkable tab buttons over a stack of pages. Each page covers the
// whole control, so controls are placed relative to the control as on the forms.
#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QFrame;
class QStackedWidget;

namespace kerb::ui {

class MultiRowTabs : public QWidget {
    Q_OBJECT
public:
    // `perRow` tabs in each row, each row `rowHeight` pixels high.
    MultiRowTabs(int perRow, int rowHeight, QWidget* parent = nullptr);

    // The tab button is named objectName() + "Tab" + index.
    int AddPage(QWidget* page, const QString& title);
    // A page made by `build` when it is first shown or asked for (Page), so
    // that a window shows its first page without building the others.
    int AddPage(std::function<QWidget*()> build, const QString& title);
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    // The page, built now if it was not yet.
    QWidget* Page(int index);
    bool Built(int index) const;
    // Every page not built yet, built in tab order.
    void BuildAll();
    int Count() const;
    // Rows follow the window's scale.
    void SetRowHeight(int pixels);
    // The pixels the widest title needs in its tab (a checked tab shows it in bold).
    QSize TitleRoom() const;

signals:
    void currentChanged(int index);
    // A page made by its builder, before it is shown.
    void pageBuilt(int index, QWidget* page);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Relayout();

    int perRow_;
    int rowHeight_;
    QFrame* frame_;
    QStackedWidget* stack_;
    QWidget* header_;
    QButtonGroup* group_;
    std::vector<std::function<QWidget*()>> builders_;  // by index; empty once built
};

}  // namespace kerb::ui
