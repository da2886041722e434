#include "layoutcheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <vector>

#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/frmoption.h"
#include "ui/qtprompter.h"
#include "ui/tabheader.h"

namespace kerb::uitest {

// Text that needs more room than its control has is cut off on screen.
void ExpectNoClippedText(QWidget* root) {
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->pixmap().isNull() || l->objectName() == "lblGTA3Path") continue;
        SCOPED_TRACE(l->objectName().toStdString() + ": " + l->text().toStdString());
        const QRect room = l->contentsRect();
        if (l->wordWrap()) {
            EXPECT_LE(l->heightForWidth(l->width()), l->height());
        } else {
            // Line by line: a box's text has several.
            const QSize text = l->fontMetrics().size(0, l->text());
            EXPECT_LE(text.width(), room.width());
            EXPECT_LE(text.height(), l->height());
        }
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text().isEmpty()) continue;
        SCOPED_TRACE(b->objectName().toStdString() + ": " + b->text().toStdString());
        if (qobject_cast<QCheckBox*>(b)) {
            EXPECT_LE(b->sizeHint().width(), b->width());
        } else {
            QFont bold = b->font();
            bold.setBold(true);  // a checked tab shows its title in bold
            EXPECT_LT(QFontMetrics(bold).horizontalAdvance(b->text()) + 6, b->width());
        }
        EXPECT_LE(b->fontMetrics().height(), b->height());
    }
}

// Where a control shows something: a label its text, anything else its box.
QRect Occupied(QWidget* w) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || !l->pixmap().isNull()) return w->geometry();
    if (l->text().isEmpty()) return {};
    const QRect room = l->contentsRect();
    const QFontMetrics fm = l->fontMetrics();
    const QSize text = l->wordWrap()
                           ? fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, l->text()).size()
                           : fm.size(0, l->text());
    return QStyle::alignedRect(Qt::LeftToRight, l->alignment(), text, room).translated(l->pos());
}

// No two controls placed on `area` show anything in the same pixels, and every
// one lies inside the area.
void ExpectNoOverlap(QWidget* area) {
    std::vector<QWidget*> placed;
    for (QWidget* c : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (ui::TwipsOf(c)) placed.push_back(c);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const QRect a = Occupied(placed[i]);
        EXPECT_TRUE(area->rect().contains(placed[i]->geometry()))
            << placed[i]->objectName().toStdString() << " leaves its area";
        for (std::size_t k = i + 1; k < placed.size(); ++k)
            EXPECT_FALSE(a.intersects(Occupied(placed[k])))
                << placed[i]->objectName().toStdString() << " overlaps " << placed[k]->objectName().toStdString();
    }
}

// Every caption under `root` in the window's own font: none was made smaller to fit.
void ExpectFontKept(QWidget* root, const QFont& font) {
    for (QWidget* c : root->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c)) continue;
        EXPECT_EQ(QFontInfo(c->font()).pointSizeF(), QFontInfo(font).pointSizeF()) << c->objectName().toStdString();
    }
}

void ExpectEveryTabAndDialogFits(GameSetup& s, ui::frmMain& w) {
    const QFont font = QApplication::font();
    for (int i = 0; i < w.Tabs()->Count(); ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        w.Tabs()->SetCurrentIndex(i);
        QWidget* page = w.Tabs()->Page(i);
        ExpectNoClippedText(page);
        ExpectNoOverlap(page);
        // The inner pages of the behaviours tab, each in turn.
        if (auto* inner = page->findChild<QTabWidget*>("tabPedBehavior"))
            for (int k = 0; k < inner->count(); ++k) {
                inner->setCurrentIndex(k);
                QApplication::processEvents();
                ExpectNoOverlap(inner->widget(k));
            }
    }
    ExpectNoClippedText(Find<QWidget>(&w, "tabHeader"));
    ExpectFontKept(&w, font);
    ui::frmOption options(s.state.gameFolder, s.store, s.prompter, s.Chooser(), &w);
    ExpectNoClippedText(&options);
    ExpectNoOverlap(&options);
    ExpectFontKept(&options, font);
    ui::frmExtract extract(s.state.install, *s.state.gameFolder, s.prompter, &w);
    ExpectNoClippedText(&extract);
    ExpectNoOverlap(&extract);
    ExpectFontKept(&extract, font);

    // The real boxes: the About box and a question, whole and on the screen.
    ui::QtPrompter boxes(&w);
    for (const std::string& text : {ui::AboutText("The data folder in use: beside the program"),
                                    std::string("Are you sure you want to replace Cop   [cop] with the model of "
                                                "Soldier   [army]?\r\n\r\nContinue ?")}) {
        bool seen = false;
        WhenModal([&](QWidget* box) {
            seen = true;
            box->adjustSize();
            QApplication::processEvents();
            ExpectNoClippedText(box);
            const QRect room = box->screen()->availableGeometry();
            EXPECT_LE(box->width(), room.width());
            EXPECT_LE(box->height(), room.height());
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->isVisible()) b->click();
        });
        boxes.Message("About...", text);
        EXPECT_TRUE(seen);
    }
}

}  // namespace kerb::uitest
