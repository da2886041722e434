// The application's style with the menu bar's extension picture made late:
// the same picture, pixel for pixel, and the same everything else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

#include "ui/appstyle.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// QIcon has no equality operator, so the tests compare icons by the images they render at one
// given size; QImage's == then compares the pixels.
QImage Picture(const QIcon& icon, int size) { return icon.pixmap(size).toImage(); }

TEST(StyleDrawingLate, TheExtensionPictureAndTheOthersAreTheBaseStylesOwn) {
    App();
    // Each side gets its own Fusion instance, so a difference found below can come only from the
    // wrapping.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("fusion")));
    std::unique_ptr<QStyle> late(ui::StyleDrawingLate(QStyleFactory::create(QStringLiteral("fusion"))));
    ASSERT_TRUE(plain && late);
    // The first picture is the one made late; the other two stand for those the wrapper should
    // pass on unchanged.
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning, QStyle::SP_DirIcon}) {
        const QIcon a = plain->standardIcon(which), b = late->standardIcon(which);
        EXPECT_EQ(a.isNull(), b.isNull()) << which;
        EXPECT_EQ(a.availableSizes(), b.availableSizes()) << which;
        for (const int size : {8, 16, 32}) {
            EXPECT_EQ(a.actualSize(QSize(size, size)), b.actualSize(QSize(size, size))) << which << " at " << size;
            EXPECT_EQ(Picture(a, size), Picture(b, size)) << which << " at " << size;
        }
        // Copies of the icon show it too.
        const QIcon copy = b;
        EXPECT_EQ(Picture(copy, 16), Picture(a, 16)) << which;
    }
    EXPECT_EQ(late->pixelMetric(QStyle::PM_ToolBarExtensionExtent), plain->pixelMetric(QStyle::PM_ToolBarExtensionExtent));
    EXPECT_EQ(late->standardPalette(), plain->standardPalette());
}

TEST(StyleDrawingLate, AMenuBarsExtensionButtonShowsTheStylesPicture) {
    App();
    // The name is read before the application's style is swapped. It serves to build the unwrapped
    // reference style and, at the end, to put the style back for the tests that follow.
    const QString before = QApplication::style()->name();
    std::unique_ptr<QStyle> plain(QStyleFactory::create(before));
    ASSERT_TRUE(plain);
    ui::UseStyleDrawingLate();
    {
        // The window lives in an inner block, so it is destroyed before the style it draws with is
        // replaced.
        QMainWindow window;
        // Too many menus for its width: the extension button is shown.
        for (int i = 0; i < 12; ++i) window.menuBar()->addMenu(QStringLiteral("Menu with a long title %1").arg(i));
        window.resize(200, 100);
        window.show();
        // Showing and laying out happen through events; the extension button gets its place and
        // visibility only once they have run.
        QApplication::processEvents();
        // This is the object name Qt itself gives the button, as QMenuBar has no accessor for it.
        auto* extension = window.menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        ASSERT_NE(extension, nullptr);
        EXPECT_TRUE(extension->isVisible());
        // Checked first because two missing pictures would also compare equal below.
        EXPECT_FALSE(extension->icon().isNull());
        EXPECT_EQ(Picture(extension->icon(), 16),
                  Picture(plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16));
    }
    QApplication::setStyle(before);
}

}  // namespace
}  // namespace kerb::uitest
