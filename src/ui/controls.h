#pragma once
// Building blocks of the windows: controls named and placed as the forms give
// them (twips at 96 DPI), the tool's font, icon and built-in pictures.
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include "ui/qtext.h"

namespace kerb::ui {

// Names the widget and places it; positions and sizes in twips.
template <class W>
W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                  int height);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                        int height);
// A drop-down list that only offers its entries and starts with no selection.
QComboBox* MakeCombo(QWidget* parent, const char* name, int left, int top, int width, int height);

// The font every window of the tool uses, small enough for the fixed layouts.
QFont WindowFont();
// The window icon, drawn in code.
QIcon AppIcon();
// The built-in placeholder of the picture boxes: 75 x 150, "No Preview" in black on white.
QPixmap NoPreviewPicture();

}  // namespace kerb::ui
