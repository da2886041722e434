// The main window as a user meets it: its controls where the forms put them,
// the tab header, the menus, the About box, texts that fit, and the prompter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/frmoption.h"
#include "ui/qtprompter.h"
#include "ui/tabheader.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

struct Placed {
    const char* name;
    int left, top, width, height;  // twips
};

// The controls of the window and of the two switch tabs, as the forms give them.
const Placed kMainControls[] = {
    {"tabMain", 60, 0, 5415, 5235},
    {"Label1", 60, 720, 1695, 255},
    {"cmbToReplace", 60, 960, 5115, 315},
    {"Label2", 60, 1380, 1695, 255},
    {"Label3", 60, 1620, 4635, 315},
    {"cmbReplaceWith", 60, 1860, 5115, 315},
    {"picToReplace", 60, 2400, 1185, 2310},
    {"Label22", 1380, 3480, 255, 255},
    {"picReplaceWith", 1740, 2400, 1185, 2310},
    {"cmdKerbmix", 3240, 4260, 1875, 495},
    {"Label28", 60, 720, 1695, 255},
    {"cmbHeadToReplace", 60, 960, 5115, 315},
    {"Label29", 60, 1380, 1695, 255},
    {"Label30", 60, 1620, 4635, 315},
    {"cmbHeadReplaceWith", 60, 1860, 5115, 315},
    {"Label31", 120, 2340, 3015, 735},
    {"cmdHeadKerbmix", 3240, 4260, 1875, 495},
};

const Placed kOptionControls[] = {
    {"Label1", 60, 120, 1815, 255},         {"lblGTA3Path", 60, 360, 6255, 315},
    {"cmdGTA3Browse", 6420, 360, 855, 315}, {"cmdCancel", 2460, 840, 1155, 435},
    {"cmdDone", 3780, 840, 1155, 435},
};

const Placed kExtractControls[] = {{"Label1", 60, 60, 4575, 255}, {"Label2", 60, 300, 4575, 255}};

void ExpectPlaced(QWidget* root, const Placed* begin, const Placed* end) {
    for (const Placed* p = begin; p != end; ++p) {
        SCOPED_TRACE(p->name);
        auto* w = Find<QWidget>(root, p->name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(ui::Px(p->left), ui::Px(p->top), ui::Px(p->width), ui::Px(p->height)));
    }
}

struct MainWindow : ::testing::Test {
    MainWindow() {
        s.StoreGamePath(s.GameFolder());
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
    }
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(MainWindow, IsAFixedWindowWithItsControlsWhereTheFormsPutThem) {
    EXPECT_EQ(w->windowTitle(), "Kerbwright!");
    EXPECT_EQ(w->centralWidget()->size(), QSize(ui::Px(5535), ui::Px(5295)));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->windowIcon().isNull());
    // The pictures size themselves; their place is what counts here.
    for (const char* name : {"picToReplace", "picReplaceWith"})
        EXPECT_EQ(Find<QWidget>(w.get(), name)->pos(), QPoint(ui::Px(name[3] == 'T' ? 60 : 1740), ui::Px(2400)));
    std::vector<Placed> fixed;
    for (const Placed& p : kMainControls)
        if (std::string(p.name).rfind("pic", 0) != 0) fixed.push_back(p);
    ExpectPlaced(w.get(), fixed.data(), fixed.data() + fixed.size());
}

TEST_F(MainWindow, SixTabsInTwoRowsOfThreeStartingOnModels) {
    ui::MultiRowTabs* tabs = w->Tabs();
    ASSERT_EQ(tabs->Count(), 6);
    EXPECT_EQ(tabs->CurrentIndex(), 0);
    const char* titles[] = {"Models", "Heads", "Ped Stats", "Ped Behaviors", "Ped Groups", "Ped General Info"};
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < 6; ++i) {
        auto* b = Find<QAbstractButton>(w.get(), ("tabMainTab" + std::to_string(i)).c_str());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), titles[i]);
        buttons.push_back(b);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buttons[i]->y(), buttons[i / 3 * 3]->y()) << i;        // rows of three
        EXPECT_EQ(buttons[i]->x(), buttons[i % 3]->x()) << i;            // columns line up
        EXPECT_LT(buttons[i]->geometry().bottom(), ui::Px(720)) << i;    // above the pages' first controls
    }
    EXPECT_GT(buttons[3]->y(), buttons[0]->y());

    // A click on a tab shows its page, and only its page's controls.
    buttons[4]->click();
    EXPECT_EQ(tabs->CurrentIndex(), 4);
    EXPECT_TRUE(buttons[4]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(Find<QWidget>(w.get(), "cmbPedGroup")->isVisible());
    EXPECT_FALSE(Find<QWidget>(w.get(), "cmbToReplace")->isVisible());
    buttons[1]->click();
    EXPECT_TRUE(Find<QWidget>(w.get(), "cmdHeadKerbmix")->isVisible());
}

TEST_F(MainWindow, MenusAndTheAboutBox) {
    QStringList menus;
    for (QAction* a : w->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Settings", "&?"}));
    EXPECT_EQ(Find<QAction>(w.get(), "mnuQuit")->text(), "&Quit");
    EXPECT_EQ(Find<QAction>(w.get(), "mnuOptions")->text(), "&Options");
    EXPECT_EQ(Find<QAction>(w.get(), "mnuAbout")->text(), "&About");

    s.prompter.prompts.clear();
    Find<QAction>(w.get(), "mnuAbout")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    const auto& about = s.prompter.prompts[0];
    EXPECT_EQ(about.title, "About...");
    EXPECT_FALSE(about.question);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = about.text.find("\r\n", start);
        lines.push_back(about.text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 9u) << about.text;
    EXPECT_EQ(lines[0], "Kerbwright v1.7");
    for (int empty : {1, 3, 7}) EXPECT_EQ(lines[empty], "") << empty;
    EXPECT_NE(lines[2].find("Kerbwright"), std::string::npos);
    EXPECT_NE(lines[4].find("trademark"), std::string::npos);
    EXPECT_NE(lines[5].find("2002"), std::string::npos);
    EXPECT_NE(lines[6].find("Kerbwright"), std::string::npos);
    EXPECT_EQ(lines[8], "Keep the GTA3 modding community alive!");
    EXPECT_EQ(about.text.find('@'), std::string::npos);
}

// Text that needs more room than its control has is cut off on screen.
void ExpectNoClippedText(QWidget* root) {
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->pixmap().isNull() || l->objectName() == "lblGTA3Path") continue;
        SCOPED_TRACE(l->objectName().toStdString() + ": " + l->text().toStdString());
        const QRect room = l->contentsRect();
        if (l->wordWrap()) {
            EXPECT_LE(l->heightForWidth(l->width()), l->height());
        } else {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room.width());
            EXPECT_LE(l->fontMetrics().height(), l->height());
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

TEST_F(MainWindow, NoTextIsClippedOnAnyTabOrDialog) {
    for (int i = 0; i < w->Tabs()->Count(); ++i) {
        SCOPED_TRACE(i);
        w->Tabs()->SetCurrentIndex(i);
        ExpectNoClippedText(w->Tabs()->Page(i));
    }
    ExpectNoClippedText(Find<QWidget>(w.get(), "tabHeader"));
    ui::frmOption options(s.state.gameFolder, s.store, s.prompter, s.Chooser(), w.get());
    ExpectNoClippedText(&options);
    ui::frmExtract extract(s.state.install, *s.state.gameFolder, s.prompter, w.get());
    ExpectNoClippedText(&extract);
}

TEST_F(MainWindow, DialogsHaveTheirCaptionsSizesAndControls) {
    ui::frmOption options(s.state.gameFolder, s.store, s.prompter, s.Chooser(), w.get());
    EXPECT_EQ(options.windowTitle(), "Options");
    EXPECT_EQ(options.size(), QSize(ui::Px(7395), ui::Px(1320)));
    EXPECT_FALSE(options.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    ExpectPlaced(&options, std::begin(kOptionControls), std::end(kOptionControls));
    const char* captions[][2] = {{"Label1", "GTA3 Path :"}, {"cmdGTA3Browse", "Browse"}, {"cmdCancel", "Cancel"}, {"cmdDone", "OK"}};
    for (auto& c : captions) {
        QWidget* control = Find<QWidget>(&options, c[0]);
        const QString text = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                            : qobject_cast<QAbstractButton*>(control)->text();
        EXPECT_EQ(text, c[1]);
    }
    EXPECT_TRUE(Find<QPushButton>(&options, "cmdDone")->isDefault());

    ui::frmExtract extract(s.state.install, *s.state.gameFolder, s.prompter, w.get());
    EXPECT_EQ(extract.size(), QSize(ui::Px(4680), ui::Px(570)));
    ExpectPlaced(&extract, std::begin(kExtractControls), std::end(kExtractControls));
    EXPECT_EQ(Find<QLabel>(&extract, "Label1")->text(), "Extracting model files.");
    EXPECT_EQ(Find<QLabel>(&extract, "Label2")->text(), "This is only done once.");
}

// The real prompter: no icon, the exact title, CR LF as line breaks, Yes the default.
TEST(QtPrompterBoxes, ShowTheTextPlainlyWithYesAsDefault) {
    App();
    ui::QtPrompter prompter;
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        QString defaultButton;
        QStringList buttons;
    } seen;
    auto answer = [&seen](QMessageBox::StandardButton press) {
        WhenModal([&seen, press](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen.buttons.clear();
            for (QAbstractButton* b : box->buttons()) seen.buttons << box->button(box->standardButton(b))->text();
            box->button(press)->click();
        });
    };

    answer(QMessageBox::Yes);
    EXPECT_TRUE(prompter.Ask("Restore", "line one\r\n\r\nContinue ?"));
    EXPECT_EQ(seen.title, "Restore");
    EXPECT_EQ(seen.text, "line one\n\nContinue ?");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 2);
    EXPECT_EQ(seen.defaultButton, QMessageBox(QMessageBox::NoIcon, "", "", QMessageBox::Yes).button(QMessageBox::Yes)->text());

    answer(QMessageBox::No);
    EXPECT_FALSE(prompter.Ask("Restore", "again"));

    answer(QMessageBox::Ok);
    prompter.Message("Success!", "Switch successfull");
    EXPECT_EQ(seen.title, "Success!");
    EXPECT_EQ(seen.buttons.size(), 1);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

}  // namespace
}  // namespace kerb::uitest
