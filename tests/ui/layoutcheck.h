#pragma once
// The layout checks of the window in a given font: no caption cut off, no two
// controls in the same pixels, no caption made smaller to fit.
#include <QFont>
#include <QRect>
#include <QWidget>

#include "uifixture.h"

namespace kerb::uitest {

// Text that needs more room than its control has is cut off on screen.
void ExpectNoClippedText(QWidget* root);
// No two controls placed on `area` show anything in the same pixels, and every
// one lies inside the area.
void ExpectNoOverlap(QWidget* area);
// Every caption under `root` in the window's own font: none was made smaller to fit.
void ExpectFontKept(QWidget* root, const QFont& font);
// All three on every tab of the loaded window `w` and on its two dialogs, in
// the application's font.
void ExpectEveryTabAndDialogFits(GameSetup& s, ui::frmMain& w);

}  // namespace kerb::uitest
