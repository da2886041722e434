#pragma once
// The prompter of the window: modal boxes without an icon, CR LF shown as line breaks.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "core/prompter.h"

namespace kerb::ui {

// A message of many lines split for a box that fits the screen: the lines
// before and after its longest run of lines, and that run, shown in a
// scrollable list. No list when the text is short.
struct SplitMessage {
    QString summary;
    QStringList list;
};
SplitMessage SplitLongMessage(const QString& text, int maxLines);

class QtPrompter : public IPrompter {
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void Message(const std::string& title, const std::string& text) override;
    // Yes is the default button; Escape answers No.
    bool Ask(const std::string& title, const std::string& text) override;
    std::size_t Choose(const std::string& title, const std::string& text,
                       const std::vector<std::string>& buttons) override;

private:
    QWidget* Owner() const;
    QPointer<QWidget> owner_;
};

}  // namespace kerb::ui
