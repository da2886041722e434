/*
 * Builds the controls, font, icon and placeholder picture that the windows are made from. The Make
 * functions create a child widget of the given parent and pass it through Place, so sizes arrive
 * in twips and the object name is set for later lookup. WindowFont is also the base of the
 * lettering in NoPreviewPicture.
 */
#include "ui/controls.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace kerb::ui {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                  int height) {
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    // Px(255) is 17 pixels, so a 255-twip box stays on one line unless the font's line height is 8
    // pixels or less.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Boxes taller than one line hold a paragraph.
    if (Px(height) > 2 * l->fontMetrics().height()) l->setWordWrap(true);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                        int height) {
    return Place(new QPushButton(text, parent), name, left, top, width, height);
}

QComboBox* MakeCombo(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* c = Place(new QComboBox(parent), name, left, top, width, height);
    c->setEditable(false);
    c->setCurrentIndex(-1);
    return c;
}

QFont WindowFont() {
    // The layouts were drawn for a narrow 8-point sans serif: prefer one of the
    // Arial-like faces, then shrink until the widest one-line caption fits.
    QFont f = QApplication::font();
    QStringList families{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                         QStringLiteral("Helvetica")};
    // The application's own families go last, as a fallback when none of the four is installed.
    families.append(f.families());
    f.setFamilies(families);
    f.setPointSizeF(8);
    const QString widest = QStringLiteral("(Those are based on the originals. Not the one already modified)");
    // Px(4635) is 309 pixels. The loop goes down from 8 points in steps of 0.5 and stops at 6,
    // even if the caption is still too wide there.
    const int room = Px(4635);
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(widest) > room) f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 160));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
        // Two arrows swapping places: what the tool does to models.
        p.setPen(QPen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Positions scale with the size: at 32 pixels the upper arrow runs from x 8 to 24 at y
        // 12.16, and its one-sided head starts at (20.16, 8.32).
        const double a = size * 0.25, b = size * 0.75, m1 = size * 0.38, m2 = size * 0.62, h = size * 0.12;
        p.drawLine(QPointF(a, m1), QPointF(b, m1));
        p.drawLine(QPointF(b - h, m1 - h), QPointF(b, m1));
        p.drawLine(QPointF(b, m2), QPointF(a, m2));
        p.drawLine(QPointF(a + h, m2 + h), QPointF(a, m2));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap NoPreviewPicture() {
    QImage img(75, 150, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = WindowFont();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 75, 150), Qt::AlignCenter, QStringLiteral("No\nPreview"));
    // Painting must end before the image is read for the conversion.
    p.end();
    return QPixmap::fromImage(img);
}

}  // namespace kerb::ui
