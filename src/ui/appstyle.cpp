#include "ui/appstyle.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <optional>

namespace kerb::ui {

namespace {

// The base style's own icon, asked for when it is first drawn or measured.
class LateIcon : public QIconEngine {
public:
    LateIcon(QStyle* base, QStyle::StandardPixmap which) : base_(base), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Real().availableSizes(mode, state);
    }
    bool isNull() override { return Real().isNull(); }
    QString key() const override { return QStringLiteral("KerbLateIcon"); }
    QIconEngine* clone() const override { return new LateIcon(*this); }

private:
    const QIcon& Real() {
        if (!real_) real_ = base_ ? base_->standardIcon(which_) : QIcon();
        return *real_;
    }

    QPointer<QStyle> base_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> real_;
};

#ifdef QT_STATIC
constexpr bool kPluginsAreLibraries = false;
#else
constexpr bool kPluginsAreLibraries = true;
#endif

class DrawingLate : public QProxyStyle {
public:
    explicit DrawingLate(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        // Only the picture no control shows at first. Asked without an
        // option, it follows the application's direction, as it will then.
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new LateIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

QStyle* StyleDrawingLate(QStyle* base) { return new DrawingLate(base); }

void UseStyleDrawingLate() {
    // A static Qt has its image plug-ins linked in: nothing to load early, and
    // its style is left as it is.
    if (!kPluginsAreLibraries) return;
    // The proxy takes the application's style as its base, and owns it.
    QApplication::setStyle(StyleDrawingLate(QApplication::style()));
}

}  // namespace kerb::ui
