#pragma once
// The prompter of the window: modal boxes without an icon, CR LF shown as line breaks.
#include <QPointer>
#include <QWidget>

#include "core/prompter.h"

namespace kerb::ui {

class QtPrompter : public IPrompter {
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void Message(const std::string& title, const std::string& text) override;
    // Yes is the default button; Escape answers No.
    bool Ask(const std::string& title, const std::string& text) override;

private:
    QWidget* Owner() const;
    QPointer<QWidget> owner_;
};

}  // namespace kerb::ui
