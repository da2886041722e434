// What a screen reader and a keyboard user meet: every control of every tab
// and dialog named, tab headers as tabs, Tab in reading order, the keys.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "rwwriter.h"
#include "ui/frmoption.h"
#include "ui/tabheader.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// The roles a user can operate, which therefore need a name. Pictures have none of these roles;
// CollectUnnamed picks them out by their object name instead.
bool Interactive(QAccessible::Role r) {
    switch (r) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::SpinBox:
        case QAccessible::PageTab:
            return true;
        default:
            return false;
    }
}

// Every visible interactive control and every picture under `root` has a
// name; returns the object names of those that do not.
void CollectUnnamed(QAccessibleInterface* node, std::vector<std::string>& unnamed, int depth = 0) {
    // A null node adds nothing to the list, and the depth limit ends the walk should the tree be
    // unexpectedly deep.
    if (!node || depth > 40) return;
    const QAccessible::State state = node->state();
    // An invisible node is left out with everything below it, so a tab must be current and a
    // dialog shown before it is checked; otherwise its controls would pass unseen.
    if (state.invisible) return;
    QObject* o = node->object();
    const bool picture = o && o->objectName().startsWith(QStringLiteral("pic"));
    const QString name = node->text(QAccessible::Name).trimmed();
    // A list box whose name is its current value (Qt's way on Linux, where
    // the label's relation names it) needs that label or a name set.
    const auto* widget = qobject_cast<const QWidget*>(o);
    // For example, a list box with both name and value "Cop", no label relation and no accessible
    // name of its own counts as unnamed: a listener would hear the choice but not what it is for.
    const bool byValue = node->role() == QAccessible::ComboBox && name == node->text(QAccessible::Value).trimmed() &&
                         node->relations(QAccessible::Label).isEmpty() &&
                         (!widget || widget->accessibleName().isEmpty());
    if ((Interactive(node->role()) || picture) && (name.isEmpty() || byValue))
        unnamed.push_back(o ? o->objectName().toStdString() + " (" + o->metaObject()->className() + ")" : "?");
    // Children are visited whether or not their parent has a name, so one missing name does not
    // hide others below it.
    for (int i = 0; i < node->childCount(); ++i) CollectUnnamed(node->child(i), unnamed, depth + 1);
}

std::vector<std::string> Unnamed(QWidget* root) {
    std::vector<std::string> unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(root), unnamed);
    return unnamed;
}

// A single quad whose material asks for the texture "body", the name under which OwnTxd stores its
// one texture, so the two files fit together.
std::string OwnDff() {
    rw::Material m;
    m.texture = "body";
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(m, 0, 0.4f, 0, 1.8f));
    return rwtest::WriteModel({clump});
}
std::string OwnTxd() {
    // Four bytes for each of 16 x 16 pixels, 1024 in all, each set to 200.
    std::vector<std::uint8_t> red(16 * 16 * 4, 200);
    return rwtest::WriteTextureDictionary({rwtest::EncodeTexture("body", rw::kFormat8888, 16, 16, red)});
}

// Gives each test a loaded, visible main window over its own game. The constructor throws when
// loading fails because ASSERT macros cannot be used in one. `w` is declared after `s`, so the
// window is destroyed before the setup it was made from.
struct Accessible : ::testing::Test {
    Accessible() {
        s.StoreGamePath(s.GameFolder());
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        w->show();
        // Start-up prompts are dropped, so a test can count its own from zero.
        s.prompter.prompts.clear();
    }
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(Accessible, EveryControlOfEveryTabAndDialogHasAName) {
    for (int i = 0; i < w->Tabs()->Count(); ++i) {
        // Only the current page is visible, and CollectUnnamed skips hidden controls, so each tab
        // is brought to the front before its check.
        w->Tabs()->SetCurrentIndex(i);
        QApplication::processEvents();
        SCOPED_TRACE("tab " + std::to_string(i));
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // which controls lack a name.
        EXPECT_EQ(Unnamed(w->Tabs()->Page(i)), std::vector<std::string>{});
    }
    EXPECT_EQ(Unnamed(Find<QWidget>(w.get(), "tabHeader")), std::vector<std::string>{});

    ui::frmOption options(s.state.gameFolder, s.store, s.prompter, s.Chooser(), w.get());
    options.show();
    EXPECT_EQ(Unnamed(&options), std::vector<std::string>{});
    options.hide();
    // The extraction window has no control to name (and shown, it would start extracting).

    kerb::testing::WriteFile(s.temp.path() / "dl" / "mine.dff", OwnDff());
    kerb::testing::WriteFile(s.temp.path() / "dl" / "mine.txd", OwnTxd());
    // The paths the file chooser answers with, the model and then its dictionary; they have to be
    // in place before the button is clicked.
    s.chooserResults = {(s.temp.path() / "dl" / "mine.dff").string(), (s.temp.path() / "dl" / "mine.txd").string()};
    bool seen = false;
    // The handler is set up before the click, because the click does not return while the modal
    // dialog is open. It must therefore end the dialog on every path, or the test would hang.
    WhenModal([&](QWidget* d) {
        seen = true;
        if (d->objectName() != "frmInstall") {
            ADD_FAILURE() << "a modal " << d->metaObject()->className() << " " << d->objectName().toStdString()
                          << " came instead of the install dialog";
            d->close();
            return;
        }
        EXPECT_EQ(Unnamed(d), std::vector<std::string>{});
        EXPECT_EQ(Find<QLineEdit>(d, "txtOwnName")->accessibleName(), "Name");
        EXPECT_EQ(Find<QListWidget>(d, "lstInstallTargets")->accessibleName(), "In place of");
        Find<QPushButton>(d, "cmdInstallCancel")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    // Without this the test would pass even if no dialog had come and none of the checks in the
    // handler had run.
    EXPECT_TRUE(seen);
}

TEST_F(Accessible, LabelsNameTheirControlsAndHeadersReadAsTabs) {
    auto* stats = Find<QWidget>(w.get(), "cmbPedStat");
    EXPECT_EQ(stats->accessibleName(), "Pedestrian statistics");
    EXPECT_EQ(Find<QLabel>(w.get(), "Label4")->buddy(), stats);
    EXPECT_EQ(Find<QWidget>(w.get(), "txtFear")->accessibleName(), "Fear (0-100)");

    // Tab 1 is asked for its role, name and state while tab 0 is still the current one, so exactly
    // one of these two headers may report itself as selected.
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(Find<QWidget>(w.get(), "tabMainTab1"));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), "Heads");
    EXPECT_FALSE(tab->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(Find<QWidget>(w.get(), "tabMainTab0"))->state().selected);

    // A preview says what it shows.
    for (const auto& item : s.state.colModels)
        if (item.value.sId == "cop") Choose(Find<QComboBox>(w.get(), "cmbToReplace"), item.value.sFullName);
    EXPECT_EQ(Find<QLabel>(w.get(), "picToReplace")->accessibleName(), "Preview of Cop");
}

TEST_F(Accessible, TabFollowsReadingOrderAndTheKeysReachTabsHelpAndQuit) {
    // Ped Stats: the list, then each row's text box before its flag, row after row.
    w->Tabs()->SetCurrentIndex(2);
    QApplication::processEvents();
    QWidget* page = w->Tabs()->Page(2);
    std::vector<std::string> order;
    QWidget* first = Find<QWidget>(page, "cmbPedStat");
    QWidget* at = first;
    // The walk normally ends on coming back to the first control; the limit of 20 steps stops it
    // if the chain never leads there.
    for (int i = 0; i < 20 && at; ++i) {
        order.push_back(at->objectName().toStdString());
        at = at->nextInFocusChain();
        // The focus chain is a ring through the whole window, so hidden widgets, those that Tab
        // does not stop at and those outside this page are passed over.
        while (at && at != first && (!at->isVisible() || !(at->focusPolicy() & Qt::TabFocus) || !page->isAncestorOf(at)))
            at = at->nextInFocusChain();
        if (at == first) break;
    }
    const std::vector<std::string> expected = {"cmbPedStat",        "txtFleeDist",       "chkPedStatFlag(0)",
                                               "txtHeadingRate",    "chkPedStatFlag(1)", "txtAtkStr",
                                               "chkPedStatFlag(2)", "txtDefWeak",        "chkPedStatFlag(3)"};
    // The list and four rows of two controls make nine names. Fewer would make the range below run
    // past the end of `order`; further controls after the ninth are allowed.
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + expected.size()), expected);

    w->activateWindow();
    // From tab 2, set at the start of the test, Ctrl+Tab leads to 3 and Ctrl+Shift+Tab back to 2.
    // Qt reports Shift+Tab as the key Backtab, hence its use with the Shift modifier.
    QTest::keyClick(w.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->Tabs()->CurrentIndex(), 3);
    QTest::keyClick(w.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->Tabs()->CurrentIndex(), 2);
    QTest::keyClick(w.get(), Qt::Key_F1);
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Help");
    // Quitting comes last, since it hides the window that receives the other keys.
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace kerb::uitest
