#pragma once
// Building blocks of the windows: controls named and placed as the forms give
// them, in twips, and the scale that turns those twips into pixels for the
// window's font; the tool's icon and built-in picture.
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "ui/qtext.h"

namespace kerb::ui {

// Twips to pixels. The layouts were drawn for an 8-point face at 96 DPI, 15
// twips a pixel, whose characters average 6 pixels across and whose lines are
// 13 high (its dialog base units). A window in another font scales each axis by
// its own font's figures against those, as dialog units do, and never below 1:
// the window grows with the text and never shrinks under the drawn layout.
class Scale {
public:
    static constexpr double kBaseCharWidth = 6.0;
    static constexpr double kBaseLineHeight = 13.0;

    Scale() = default;  // the drawn layout, 15 twips a pixel
    Scale(double x, double y) : x_(x), y_(y) {}
    // The dialog-unit scale of `font`: its average character width (over the 52
    // letters) and line height against the drawn face's.
    static Scale ForFont(const QFont& font);

    int X(int twips) const;
    int Y(int twips) const;
    // Edges are scaled, not sizes, so controls that touch or stand apart in
    // twips still do in pixels.
    QRect Rect(const QRect& twips) const;
    double x() const { return x_; }
    double y() const { return y_; }

private:
    double x_ = 1.0;
    double y_ = 1.0;
};

// Names the widget and places it; positions and sizes in twips. The pixels are
// set from the drawn layout at once and again by FitLayout.
template <class W>
W* Place(W* w, const QString& name, int left, int top, int width, int height);

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                  int height, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                        int height);
// A drop-down list that only offers its entries and starts with no selection.
QComboBox* MakeCombo(QWidget* parent, const QString& name, int left, int top, int width, int height);
// Caption on the left, box on the right; the bit value is kept as the "Tag" property.
QCheckBox* MakeTagBox(QWidget* parent, const QString& name, const QString& caption, int tag, int left, int top,
                      int width, int height);
// A box that keeps the pixels of its picture wherever the scale puts it.
QLabel* MakePictureBox(QWidget* parent, const QString& name, int left, int top, int width, int height);

// "name(index)", the name a member of a control array goes by.
QString ArrayName(const char* name, int index);

// The room, in twips, that the controls placed directly in `area` may take:
// a label whose text is wider than its box grows into free room up to the
// nearest control on its right or the edge of this room.
void SetTwipsArea(QWidget* area, int width, int height);

// Room that text outside the placed controls needs (a tab title, say): `pixels`
// must fit into `twips` at the scale chosen.
struct TextRoom {
    QSize pixels;
    QSize twips;
};

// What FitLayout asks of one placed control, in twips and words only, so that
// a page not built yet is measured as it will be: its kind, its text (the one
// it has when built), its box and the room its text may take (RoomAcross and
// RoomBelow of controls.cpp, in its parent's twips).
struct PlacedText {
    enum Kind { kLabel, kParagraph, kButton, kCheckBox, kTextBox };
    Kind kind;
    std::string text;  // UTF-8
    QRect twips;
    int roomLeft, roomRight, roomBottom;
    int align;  // Qt::Alignment of a label
    bool operator==(const PlacedText&) const = default;
};
// Those of every control placed under a built `page`, as FitLayout finds them.
std::vector<PlacedText> PlacedTextsOf(QWidget* page);
// `texts` in the source form of an initialiser list, one control a line.
std::string PlacedTextsSource(const std::vector<PlacedText>& texts);

// Chooses the scale for everything placed under `root` with its current fonts:
// the font's dialog-unit scale, raised where a caption would not fit its room
// otherwise, then puts every placed control at its pixels. Run again when the
// font changes. The scale chosen is kept on `root` (LayoutScale). `unbuilt`:
// the controls of pages under `root` not built yet, measured in its font as
// if they were there, so that building them later needs no other scale.
Scale FitLayout(QWidget* root, const std::vector<TextRoom>& extra = {},
                const std::vector<PlacedText>& unbuilt = {});
// The scale FitLayout last chose for `root` (the drawn layout before that).
Scale LayoutScale(const QWidget* root);
// A placed control's twips, as the form gives them.
std::optional<QRect> TwipsOf(const QWidget* w);

// The size of a font in points chosen by the user through the
// KERBWRIGHT_FONT_SIZE environment variable, if it holds one the window can
// use (6 to 48); the text is the variable's value.
std::optional<double> FontSizeChoice(const char* text);
// Applies that choice to the application font (every window and message box);
// a value that is no usable size is reported on standard error and ignored.
void ApplyFontSizeChoice();

// The window icon, drawn in code.
QIcon AppIcon();
// The built-in placeholder of the picture boxes: 75 x 150, "No Preview" in black on white.
QPixmap NoPreviewPicture();

namespace detail {
void SetTwips(QWidget* w, const QString& name, const QRect& twips);
}

template <class W>
W* Place(W* w, const QString& name, int left, int top, int width, int height) {
    detail::SetTwips(w, name, QRect(left, top, width, height));
    return w;
}

}  // namespace kerb::ui
