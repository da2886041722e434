#include "ui/controls.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointF>
#include <QStyle>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace kerb::ui {

namespace {
constexpr const char* kTwipsProperty = "kerbTwips";
constexpr const char* kKeepPixelsProperty = "kerbKeepPixels";
constexpr const char* kAreaProperty = "kerbTwipsArea";
constexpr const char* kScaleProperty = "kerbScale";
constexpr double kTwipsPerPixel = 15.0;
}  // namespace

Scale Scale::ForFont(const QFont& font) {
    const QFontMetricsF fm(font);
    const double average =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    const double line = QFontMetrics(font).height();
    return Scale(std::max(1.0, average / kBaseCharWidth), std::max(1.0, line / kBaseLineHeight));
}

int Scale::X(int twips) const { return static_cast<int>(std::lround(twips * x_ / kTwipsPerPixel)); }
int Scale::Y(int twips) const { return static_cast<int>(std::lround(twips * y_ / kTwipsPerPixel)); }

QRect Scale::Rect(const QRect& t) const {
    const int left = X(t.x()), top = Y(t.y());
    return QRect(left, top, X(t.x() + t.width()) - left, Y(t.y() + t.height()) - top);
}

namespace detail {
void SetTwips(QWidget* w, const QString& name, const QRect& twips) {
    w->setObjectName(name);
    w->setProperty(kTwipsProperty, twips);
    w->setGeometry(Scale().Rect(twips));
}
}  // namespace detail

std::optional<QRect> TwipsOf(const QWidget* w) {
    const QVariant v = w->property(kTwipsProperty);
    if (!v.isValid()) return std::nullopt;
    return v.toRect();
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                  int height, Qt::Alignment align) {
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    l->setAlignment(align);
    // A box drawn two lines high or more holds a paragraph.
    if (height >= 2 * Scale::kBaseLineHeight * kTwipsPerPixel) l->setWordWrap(true);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                        int height) {
    return Place(new QPushButton(text, parent), name, left, top, width, height);
}

QComboBox* MakeCombo(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* c = Place(new QComboBox(parent), name, left, top, width, height);
    c->setEditable(false);
    c->setCurrentIndex(-1);
    return c;
}

QCheckBox* MakeTagBox(QWidget* parent, const QString& name, const QString& caption, int tag, int left, int top,
                      int width, int height) {
    auto* b = Place(new QCheckBox(caption, parent), name, left, top, width, height);
    // The caption stands left of the box.
    b->setLayoutDirection(Qt::RightToLeft);
    b->setProperty("Tag", QString::number(tag));
    return b;
}

QLabel* MakePictureBox(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* box = Place(new QLabel(parent), name, left, top, width, height);
    box->setProperty(kKeepPixelsProperty, true);
    return box;
}

QString ArrayName(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

void SetTwipsArea(QWidget* area, int width, int height) { area->setProperty(kAreaProperty, QSize(width, height)); }

namespace {

QLabel* TextLabel(QWidget* w) {
    auto* l = qobject_cast<QLabel*>(w);
    return l && !l->text().isEmpty() && l->pixmap().isNull() ? l : nullptr;
}

// What a pass needs of each placed control, looked up once.
struct Placed {
    QWidget* w;
    QRect twips;
    bool keepsPixels;
    QLabel* label;  // a label showing text, else null
};

std::vector<Placed> PlacedUnder(QWidget* root) {
    std::vector<Placed> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto t = TwipsOf(w)) out.push_back({w, *t, w->property(kKeepPixelsProperty).toBool(), TextLabel(w)});
    return out;
}

bool Meet(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// The twips a caption may take across: its own box, widened on the side its
// text grows towards up to the nearest control of the same rows or the edge of
// its area. [left, right) in the parent's twips.
std::pair<int, int> RoomAcross(const Placed& p, const std::vector<Placed>& all, Qt::Alignment align) {
    const QRect& t = p.twips;
    int left = t.left(), right = t.left() + t.width();
    QWidget* parent = p.w->parentWidget();
    const QVariant area = parent ? parent->property(kAreaProperty) : QVariant();
    const bool growsRight = !(align & (Qt::AlignRight | Qt::AlignHCenter));
    const bool growsLeft = (align & Qt::AlignRight) != 0;
    if (area.isValid()) {
        if (growsRight) right = std::max(right, area.toSize().width());
        if (growsLeft) left = std::min(left, 0);
    }
    for (const Placed& q : all) {
        if (q.w == p.w || q.w->parentWidget() != parent) continue;
        const QRect& r = q.twips;
        if (!Meet(r.top(), r.top() + r.height(), t.top(), t.top() + t.height())) continue;
        if (r.left() > t.left()) right = std::min(right, r.left());
        if (r.left() < t.left()) left = std::max(left, r.left() + r.width());
    }
    return {left, right};
}

// The twips a paragraph may take downwards: to the nearest control below it in
// the same columns or the bottom of its area.
int RoomBelow(const Placed& p, const std::vector<Placed>& all) {
    const QRect& t = p.twips;
    int bottom = t.top() + t.height();
    QWidget* parent = p.w->parentWidget();
    const QVariant area = parent ? parent->property(kAreaProperty) : QVariant();
    if (area.isValid()) bottom = std::max(bottom, area.toSize().height());
    for (const Placed& q : all) {
        if (q.w == p.w || q.w->parentWidget() != parent) continue;
        const QRect& r = q.twips;
        if (!Meet(r.left(), r.left() + r.width(), t.left(), t.left() + t.width())) continue;
        if (r.top() > t.top()) bottom = std::min(bottom, r.top());
    }
    return bottom;
}

// Pixels a button's caption needs: the text and the frame the style draws around it.
QSize ButtonText(const QPushButton* b) {
    const QFontMetrics fm = b->fontMetrics();
    return {fm.horizontalAdvance(b->text()) + 10, fm.height() + 4};
}

// What FitLayout measures of a placed control (none: nothing, as for a list).
std::optional<PlacedText> TextOf(const Placed& p, const std::vector<Placed>& all) {
    if (p.keepsPixels) return std::nullopt;
    const QRect& t = p.twips;
    PlacedText out{PlacedText::kTextBox, {}, t, t.left(), t.left() + t.width(), t.top() + t.height(), 0};
    if (QLabel* l = p.label) {
        out.kind = l->wordWrap() ? PlacedText::kParagraph : PlacedText::kLabel;
        out.text = l->text().toStdString();
        out.align = static_cast<int>(l->alignment());
        std::tie(out.roomLeft, out.roomRight) = RoomAcross(p, all, l->alignment());
        if (l->wordWrap()) out.roomBottom = RoomBelow(p, all);
    } else if (auto* c = qobject_cast<QCheckBox*>(p.w)) {
        out.kind = PlacedText::kCheckBox;
        out.text = c->text().toStdString();
    } else if (auto* b = qobject_cast<QPushButton*>(p.w)) {
        out.kind = PlacedText::kButton;
        out.text = b->text().toStdString();
    } else if (!qobject_cast<QComboBox*>(p.w) && !qobject_cast<QLineEdit*>(p.w)) {
        return std::nullopt;
    }
    return out;
}

// Controls of each kind that stand in for those of pages not built yet: the
// same classes in the same font and style give the same sizes.
class StandIns {
public:
    explicit StandIns(QWidget* root) : root_(root) {}
    ~StandIns() {
        delete label_;
        delete check_;
        delete button_;
    }
    QWidget* For(const PlacedText& t) {
        const QString text = QString::fromStdString(t.text);
        switch (t.kind) {
            case PlacedText::kLabel:
            case PlacedText::kParagraph:
                if (!label_) label_ = new QLabel(root_);
                label_->setWordWrap(t.kind == PlacedText::kParagraph);
                label_->setAlignment(Qt::Alignment(t.align));
                label_->setText(text);
                return label_;
            case PlacedText::kCheckBox:
                if (!check_) {
                    check_ = new QCheckBox(root_);
                    check_->setLayoutDirection(Qt::RightToLeft);
                }
                check_->setText(text);
                return check_;
            case PlacedText::kButton:
                if (!button_) button_ = new QPushButton(root_);
                button_->setText(text);
                return button_;
            case PlacedText::kTextBox: return root_;
        }
        return root_;
    }

private:
    QWidget* root_;
    QLabel* label_ = nullptr;
    QCheckBox* check_ = nullptr;
    QPushButton* button_ = nullptr;
};

// More pixels than a line of `text` can take in `fm` (each character's own
// advance, which shaping does not widen, and the font's widest glyph to spare
// for the bearings at the ends), across and down: asking the label itself,
// which lays the text out, is needed only where this much would not fit. The
// advances come from the glyph cache, without shaping the text.
QSize TextBound(const QString& text, const QFontMetrics& fm) {
    int lines = 1, line = 0, widest = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            ++lines;
            line = 0;
            continue;
        }
        // A character outside the basic plane counts the font's widest for each half.
        line += c.isSurrogate() ? fm.maxWidth() : std::max(0, fm.horizontalAdvance(c));
        widest = std::max(widest, line);
    }
    return {widest + fm.maxWidth() + 2, lines * fm.lineSpacing() + 2};
}

// A label whose text fits its room at this scale whatever its glyphs.
bool FitsAnyway(const PlacedText& t, const QFontMetrics& fm, double sx, double sy) {
    if (t.kind != PlacedText::kLabel) return false;
    const QSize bound = TextBound(QString::fromStdString(t.text), fm);
    return (bound.width() + 1) * kTwipsPerPixel <= sx * (t.roomRight - t.roomLeft) &&
           (bound.height() + 1) * kTwipsPerPixel <= sy * t.twips.height();
}

// Raises the scale so that the text of `t`, shown by `w`, fits; paragraphs apart.
void RaiseFor(const PlacedText& t, QWidget* w, double& sx, double& sy) {
    // One pixel to spare against the rounding of the edges.
    auto raise = [](double& s, int pixels, int twips) {
        if (pixels > 0 && twips > 0) s = std::max(s, (pixels + 1) * kTwipsPerPixel / twips);
    };
    switch (t.kind) {
        case PlacedText::kLabel: {
            const QSize hint = w->sizeHint();
            raise(sx, hint.width(), t.roomRight - t.roomLeft);
            raise(sy, hint.height(), t.twips.height());
            break;
        }
        case PlacedText::kCheckBox: {
            // Across: the box, the gap and the caption; down: the taller of box and text.
            raise(sx, w->sizeHint().width(), t.twips.width());
            const int box = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
            raise(sy, std::max(box, w->fontMetrics().height()), t.twips.height());
            break;
        }
        case PlacedText::kButton: {
            const QSize need = ButtonText(static_cast<QPushButton*>(w));
            raise(sx, need.width(), t.twips.width());
            raise(sy, need.height(), t.twips.height());
            break;
        }
        case PlacedText::kTextBox: raise(sy, w->fontMetrics().height() + 4, t.twips.height()); break;
        case PlacedText::kParagraph: break;
    }
}

}  // namespace

std::vector<PlacedText> PlacedTextsOf(QWidget* page) {
    const std::vector<Placed> all = PlacedUnder(page);
    std::vector<PlacedText> out;
    for (const Placed& p : all)
        if (auto t = TextOf(p, all)) out.push_back(*t);
    return out;
}

std::string PlacedTextsSource(const std::vector<PlacedText>& texts) {
    static const char* const kKinds[] = {"kLabel", "kParagraph", "kButton", "kCheckBox", "kTextBox"};
    std::string out;
    for (const PlacedText& t : texts) {
        std::string text;
        for (char c : t.text) text += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        const QRect& r = t.twips;
        out += "{PlacedText::" + std::string(kKinds[t.kind]) + ", \"" + text + "\", {" + std::to_string(r.x()) + ", " +
               std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", " + std::to_string(r.height()) + "}, " +
               std::to_string(t.roomLeft) + ", " + std::to_string(t.roomRight) + ", " + std::to_string(t.roomBottom) +
               ", " + std::to_string(t.align) + "},\n";
    }
    return out;
}

Scale FitLayout(QWidget* root, const std::vector<TextRoom>& extra, const std::vector<PlacedText>& unbuilt) {
    const std::vector<Placed> all = PlacedUnder(root);
    const Scale base = Scale::ForFont(root->font());
    double sx = base.x(), sy = base.y();
    // One pixel to spare against the rounding of the edges.
    auto raise = [](double& s, int pixels, int twips) {
        if (pixels > 0 && twips > 0) s = std::max(s, (pixels + 1) * kTwipsPerPixel / twips);
    };
    // What is built is measured on itself; what is not, on stand-ins.
    std::vector<std::pair<PlacedText, QWidget*>> measured;
    for (const Placed& p : all)
        if (auto t = TextOf(p, all)) measured.emplace_back(std::move(*t), p.w);
    StandIns standIns(root);
    for (const PlacedText& t : unbuilt) measured.emplace_back(t, nullptr);
    for (auto& [t, w] : measured) {
        if (FitsAnyway(t, w ? w->fontMetrics() : root->fontMetrics(), sx, sy)) continue;
        if (!w) w = standIns.For(t);
        RaiseFor(t, w, sx, sy);
    }
    for (const TextRoom& r : extra) {
        raise(sx, r.pixels.width(), r.twips.width());
        raise(sy, r.pixels.height(), r.twips.height());
    }
    // A paragraph wraps at the width the scale gives it and needs its lines' height.
    for (auto& [t, w] : measured) {
        if (t.kind != PlacedText::kParagraph) continue;
        const int width = Scale(sx, sy).Rect(t.twips).width();
        QWidget* shown = TwipsOf(w) ? w : standIns.For(t);
        raise(sy, shown->heightForWidth(width), t.roomBottom - t.twips.top());
    }

    const Scale s(sx, sy);
    for (const Placed& p : all) {
        QRect r = s.Rect(p.twips);
        if (p.keepsPixels) {
            p.w->move(r.topLeft());
            continue;
        }
        if (QLabel* l = p.label) {
            if (!l->wordWrap() && TextBound(l->text(), l->fontMetrics()).width() > r.width()) {
                const int need = l->sizeHint().width();
                if (need > r.width()) {
                    const auto [left, right] = RoomAcross(p, all, l->alignment());
                    if (l->alignment() & Qt::AlignRight)
                        r.setLeft(std::max(s.X(left), r.right() + 1 - need));
                    else
                        r.setWidth(std::min(need, s.X(right) - r.left()));
                }
            } else if (l->wordWrap()) {
                const int need = l->heightForWidth(r.width());
                if (need > r.height()) r.setHeight(std::min(need, s.Y(RoomBelow(p, all)) - r.top()));
            }
        }
        p.w->setGeometry(r);
    }
    root->setProperty(kScaleProperty, QPointF(sx, sy));
    return s;
}

Scale LayoutScale(const QWidget* root) {
    const QVariant v = root->property(kScaleProperty);
    if (!v.isValid()) return Scale();
    const QPointF p = v.toPointF();
    return Scale(p.x(), p.y());
}

std::optional<double> FontSizeChoice(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 6.0 && v <= 48.0)) return std::nullopt;
    return v;
}

void ApplyFontSizeChoice() {
    const char* text = std::getenv("KERBWRIGHT_FONT_SIZE");
    if (!text || !*text) return;
    const std::optional<double> size = FontSizeChoice(text);
    if (!size) {
        std::fprintf(stderr,
                     "kerbwright: KERBWRIGHT_FONT_SIZE=\"%s\" is not a font size from 6 to 48 points; "
                     "the desktop's font size is used.\n",
                     text);
        return;
    }
    QFont f = QApplication::font();
    f.setPointSizeF(*size);
    QApplication::setFont(f);
}

namespace {
QIcon DrawAppIcon() {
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
}  // namespace

QIcon AppIcon() {
    // Drawn once: the application and every window of it show the same icon
    // (kept to the end, its pixmaps never freed after the application).
    static const QIcon* const drawn = new QIcon(DrawAppIcon());
    return *drawn;
}


QPixmap NoPreviewPicture() {
    // Drawn once for each application font (its family is the picture's),
    // not for every picture box and every entry without a preview.
    static QImage drawn;
    static QString drawnFor;
    QFont f = QApplication::font();
    f.setPixelSize(12);
    f.setBold(true);
    if (drawn.isNull() || drawnFor != f.key()) {
        QImage img(75, 150, QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        // A picture keeps its pixels whatever the window's font: so does its text.
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 75, 150), Qt::AlignCenter, QStringLiteral("No\nPreview"));
        p.end();
        drawn = img;
        drawnFor = f.key();
    }
    return QPixmap::fromImage(drawn);
}

}  // namespace kerb::ui
