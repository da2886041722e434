#pragma once
// What the main window's two source files share: its layout on the form, in
// twips, and the install buttons of its two switching tabs.
#include <vector>

#include "ui/controls.h"
#include "ui/frminstall.h"
#include "ui/previews.h"

namespace kerb::ui::mainform {

// The client area and the tab control, in twips.
// The pages are kPageGrowth taller than the forms give them, for the Heads tab's pictures.
constexpr int kClientWidth = 5535, kClientHeight = 5295 + kPageGrowth;
constexpr int kTabsLeft = 60, kTabsTop = 0, kTabsWidth = 5415, kTabsHeight = 5235 + kPageGrowth;
constexpr int kTabsPerRow = 3;
// Two rows of tabs 300 twips high: the pages' first controls start at 720.
constexpr int kTabRowHeight = 300;

inline const InstallTabKind kModelInstall{"model", "cmdInstallOwn", "cmbToReplace", "picToReplace", false};
inline const InstallTabKind kHeadInstall{"head", "cmdHeadInstallOwn", "cmbHeadToReplace", "picHeadToReplace", true};

// The texts and boxes of the page of tab `index` (1 to 5) as it is built, so
// that the window is laid out for it before it is (ui/frmmain_texts.cpp; a
// test holds them to the pages as built).
const std::vector<PlacedText>& PageTexts(int index);

}  // namespace kerb::ui::mainform
