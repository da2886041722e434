#pragma once
// The window's status line: what the last change did, in a few words.
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kerb::ui {

inline constexpr const char* kStatusLineName = "lblStatus";

// Shows `text` in the status line of `w`'s window (nothing when it has none).
inline void ShowStatus(QWidget* w, const QString& text) {
    if (!w) return;
    if (auto* line = w->window()->findChild<QLabel*>(QString::fromLatin1(kStatusLineName))) {
        line->setText(text);
        line->setToolTip(text);
    }
}

}  // namespace kerb::ui
