// The four ped tabs as pages of the main window, filled by its own list filling.
#include <QFontMetrics>
#include <QTabWidget>

#include "harness.h"
#include "ui/frmmain.h"
#include "ui/tabheader.h"

using namespace kerb;
using namespace kerb::uitest;

namespace {

// Holds the whole main window over the default game files, with game declared first because the
// window is built from its state, store and prompter.
struct Window {
    Window() : w(game.state, game.store, game.prompter, [](const std::string&, const std::string&, QWidget*, const ui::BrowsePlaces&) {
                     return std::string();
                 }) {
        w.FillLists();
    }
    // Each tab's page is built when first opened; here every one is reached.
    template <class T>
    T* Find(const QString& name) {
        // Runs on each lookup, so pages already built must be kept: text typed through one Find
        // has to be there still when the next one fetches the Apply button.
        w.Tabs()->BuildAll();
        return Get<T>(&w, name);
    }
    Game game;
    ui::frmMain w;
};

TEST(PedTabsInTheWindow, ListFillingShowsFirstRecordsAndEachApplyWritesItsFile) {
    Window t;
    EXPECT_EQ(t.Find<QComboBox>("cmbPedStat")->currentText(), "CIVFEMALE");
    EXPECT_EQ(t.Find<QLineEdit>("txtFear")->text(), "70");
    EXPECT_EQ(t.Find<QComboBox>("cmbPedBehavior")->currentText(), "CIVFEMALE");
    EXPECT_EQ(t.Find<QComboBox>("cmbPedGroup")->currentText(), "BUSINESS");
    EXPECT_EQ(t.Find<QComboBox>("cmbPedDefault")->currentText(), "cop");
    EXPECT_EQ(t.Find<QComboBox>("cmbPedDefaultStat")->currentText(), "COP");

    t.Find<QLineEdit>("txtTemper")->setText("41");
    t.Find<QPushButton>("cmdPedStatApply")->click();
    // Gathers the expected edits for all four files; each Apply is followed by a check of its own
    // file.
    GameFiles want = DefaultFiles();
    // Temper goes from 40 to 41 and the rest of the line stays, flags included.
    want.pedstats[4] = "CIVFEMALE 10.0 15.0 70 41 60 50 1.0 1.0 16";
    EXPECT_EQ(t.game.Read("pedstats.dat"), CrLf(want.pedstats));

    t.Find<QPushButton>("cmdThreatMoveAllToUsed")->click();
    t.Find<QPushButton>("cmdPedBehaviorApply")->click();
    // Moving everything across puts all the names on the Threat line, in alphabetical order.
    want.peddat[8] = "    Threat CIVFEMALE CIVMALE COP EMERGENCY GANG1 PLAYER1 SPECIAL";
    EXPECT_EQ(t.game.Read("ped.dat"), CrLf(want.peddat));

    Pick(t.Find<QComboBox>("cmbPedInGroup(7)"), "b_man1");
    t.Find<QPushButton>("cmdPedGroupApply")->click();
    // Place 7 takes b_man1, which already stands in place 0, and the tabs before the group name
    // stay.
    want.pedgrp[1] = "b_man1,\t\tb_wom1,\t\tcas_man,\tcas_wom,\thmyst,\t\thfyst,\t\tmale01,\t\tb_man1\t\t\t# BUSINESS";
    EXPECT_EQ(t.game.Read("pedgrp.dat"), CrLf(want.pedgrp));

    Pick(t.Find<QComboBox>("cmbPedDefaultAnim"), "gang1");
    t.Find<QPushButton>("cmdPedDefaultApply")->click();
    // The animation column alone changes; the other columns are written back as they were.
    want.defaultide[2] = "1, cop, cop, cop, COP, gang1, 13";
    EXPECT_EQ(t.game.Read("default.ide"), CrLf(want.defaultide));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
}

// Every caption of a page fits its control, and every control lies inside its page.
void ExpectNothingClipped(QWidget* page, const std::string& what) {
    SCOPED_TRACE(what);
    for (QLabel* l : page->findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        const QFontMetrics fm = l->fontMetrics();
        // A wrapped label needs enough height for its text at the present width, while a single
        // line needs enough width inside its margins.
        if (l->wordWrap())
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->objectName().toStdString();
        else
            EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width()) << l->objectName().toStdString();
        EXPECT_LE(fm.height(), l->height()) << l->objectName().toStdString();
    }
    for (QCheckBox* c : page->findChildren<QCheckBox*>())
        EXPECT_LE(c->sizeHint().width(), c->width()) << c->objectName().toStdString();
    for (QPushButton* b : page->findChildren<QPushButton*>())
        EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << b->objectName().toStdString();
    // Direct children only, because geometry() is in the coordinates of the parent; a deeper
    // widget could not be compared with the rectangle of this page.
    for (QWidget* c : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(page->rect().contains(c->geometry())) << c->objectName().toStdString();
    // The inner page shown holds its lists whole (a hidden one is sized when shown).
    if (auto* inner = page->findChild<QTabWidget*>("tabPedBehavior")) {
        QWidget* p = inner->currentWidget();
        for (QWidget* c : p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(p->rect().contains(c->geometry())) << c->objectName().toStdString();
    }
}

TEST(PedTabsInTheWindow, NoTextIsClippedAtTheWindowFontNorAtALargerOne) {
    Window t;
    t.w.show();
    ui::MultiRowTabs* tabs = t.w.Tabs();
    // Pictures are saved when this variable names a folder; without it the test just measures.
    const QByteArray shots = qgetenv("KERB_SHOTS_DIR");
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // The second pass repeats the checks at 12 points. Set on the window, the font passes
            // down to child widgets that have none of their own.
            QFont big = t.w.font();
            big.setPointSize(12);
            t.w.setFont(big);
        }
        // Starts at page 2, so pages 0 and 1 are not measured here.
        for (int i = 2; i < tabs->Count(); ++i) {
            tabs->SetCurrentIndex(i);
            if (auto* inner = tabs->Page(i)->findChild<QTabWidget*>("tabPedBehavior")) {
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    // Lets pending resize and layout events run first, or the sizes measured could
                    // be those from before the page was shown.
                    QApplication::processEvents();
                    ExpectNothingClipped(tabs->Page(i), "page " + std::to_string(i) + " inner " + std::to_string(k));
                }
                // Back to the first inner page, so the picture below shows the same one in both
                // passes.
                inner->setCurrentIndex(0);
            } else {
                QApplication::processEvents();
                ExpectNothingClipped(tabs->Page(i), "page " + std::to_string(i));
            }
            // The file name holds the page and the pass: page 2 in the first pass gives
            // pedtab-2-0.png.
            if (!shots.isEmpty())
                t.w.grab().save(QString("%1/pedtab-%2-%3.png").arg(QString::fromLocal8Bit(shots)).arg(i).arg(pass));
        }
    }
}

}  // namespace
