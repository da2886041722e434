#pragma once
// What a screen reader and the keyboard need of a form whose controls are
// placed by coordinates: names from the labels beside them, and a Tab order
// in reading order.
#include <QString>

class QWidget;

namespace kerb::ui {

// Gives every input under `root` without an accessible name the text of the
// label it stands beside (or under), and makes that label its buddy, so the
// label's mnemonic and a screen reader both reach it.
void NameInputsFromLabels(QWidget* root);

// Sets the Tab order of the focusable controls under `root` to reading
// order: rows from top to bottom, each from left to right.
void OrderTabsByReading(QWidget* root);

// Both, for a page or dialog that is built.
void MakeAccessible(QWidget* root);

// A label's text as a name: without the '&' of its mnemonic and the colon after it.
QString NameFromCaption(QString caption);

// The tab header's buttons are tabs to a screen reader (a plain checkable
// button reads as a check box). Installed once; `widget` is marked as a tab.
void MarkAsTab(QWidget* widget);
void MarkAsTabList(QWidget* widget);

}  // namespace kerb::ui
