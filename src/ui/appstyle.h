#pragma once

class QStyle;

namespace kerb::ui {

// The application's style as it is, with the pictures that none of the first
// window's controls show made when first drawn, not with the control. The
// menu bar's extension button (shown only when its menus do not fit) takes
// its picture at creation, which reads image files and loads Qt's image
// plug-ins before the window is painted.
QStyle* StyleDrawingLate(QStyle* base);

// Puts StyleDrawingLate around the application's style where Qt's plug-ins
// are libraries of their own (a shared Qt).
void UseStyleDrawingLate();

}  // namespace kerb::ui
