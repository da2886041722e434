// The main window as a user meets it: its controls where the forms put them,
// the tab header, the menus, the About box, texts that fit, and the prompter.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/datafolder.h"
#include "core/detect.h"
#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/frmmain_parts.h"
#include "ui/frmoption.h"
#include "ui/qtprompter.h"
#include "ui/tabheader.h"
#include "layoutcheck.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// One control's place on its form. Twips are 1/1440 inch, 15 to a pixel at 96 dots per inch: the
// pictures' 1185 x 2310 are 79 x 154 pixels, the size the font test below expects of them.
struct Placed {
    const char* name;
    int left, top, width, height;  // twips
};

// The controls of the window and of the two switch tabs, as the forms give them;
// the pages are 255 twips taller for the Heads tab's pictures below its note.
const Placed kMainControls[] = {
    {"tabMain", 60, 0, 5415, 5490},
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
    {"picHeadToReplace", 60, 3120, 1185, 2310},
    {"Label32", 1380, 4200, 255, 255},
    {"picHeadReplaceWith", 1740, 3120, 1185, 2310},
    {"cmdHeadKerbmix", 3240, 4260, 1875, 495},
};

// Names repeat between windows, as Label1 does here and in the other tables, so a table is checked
// only under its own window.
const Placed kOptionControls[] = {
    {"Label1", 60, 120, 1815, 255},         {"lblGTA3Path", 60, 360, 6255, 315},
    {"cmdGTA3Browse", 6420, 360, 855, 315}, {"cmdCancel", 2460, 840, 1155, 435},
    {"cmdDone", 3780, 840, 1155, 435},
};

const Placed kExtractControls[] = {
    {"Label1", 60, 60, 4575, 255}, {"Label2", 60, 300, 4575, 255}, {"prgExtract", 60, 600, 4575, 255}};

// Every control at its twips through the window's scale; a label whose text
// needs more room than its box may be wider, never elsewhere.
void ExpectPlaced(QWidget* root, const ui::Scale& scale, const Placed* begin, const Placed* end) {
    for (const Placed* p = begin; p != end; ++p) {
        // Adds the control's name to any failure below, which would otherwise show only two
        // rectangles.
        SCOPED_TRACE(p->name);
        auto* w = Find<QWidget>(root, p->name);
        ASSERT_NE(w, nullptr);
        const QRect want = scale.Rect(QRect(p->left, p->top, p->width, p->height));
        if (qobject_cast<QLabel*>(w)) {
            // For a label the position and the height stay exact and the width is a lower limit.
            EXPECT_EQ(w->pos(), want.topLeft());
            EXPECT_EQ(w->height(), want.height());
            EXPECT_GE(w->width(), want.width());
        } else {
            EXPECT_EQ(w->geometry(), want);
        }
    }
}

// A started main window over a game folder of its own. The setup is declared before the window so
// that it is destroyed after it.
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
    const ui::Scale scale = ui::LayoutScale(w->centralWidget());
    // The client area is the tab control with 60 twips to its right and below it: 60 + 5415 + 60 =
    // 5535 and 0 + 5490 + 60 = 5550.
    EXPECT_EQ(w->centralWidget()->size(), QSize(scale.X(5535), scale.Y(5550)));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->windowIcon().isNull());
    // The pictures size themselves; their place is what counts here.
    for (const char* name : {"picToReplace", "picReplaceWith"})
        EXPECT_EQ(Find<QWidget>(w.get(), name)->pos(), QPoint(scale.X(name[3] == 'T' ? 60 : 1740), scale.Y(2400)));
    // The character after "picHead" tells the two apart: 'T' in picHeadToReplace is the left
    // picture at 60 twips, 'R' in picHeadReplaceWith the right one at 1740. The pair before does
    // the same with the character after "pic".
    for (const char* name : {"picHeadToReplace", "picHeadReplaceWith"})
        EXPECT_EQ(Find<QWidget>(w.get(), name)->pos(), QPoint(scale.X(name[7] == 'T' ? 60 : 1740), scale.Y(3120)));
    std::vector<Placed> fixed;
    // The pictures are left out because they keep their pixel size, while ExpectPlaced() would
    // want their boxes scaled.
    for (const Placed& p : kMainControls)
        if (std::string(p.name).rfind("pic", 0) != 0) fixed.push_back(p);
    ExpectPlaced(w.get(), scale, fixed.data(), fixed.data() + fixed.size());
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
        // i / 3 * 3 is the first button of the row and i % 3 the top button of the column: button
        // 4 is compared with button 3 for its height and with button 1 for its left edge.
        EXPECT_EQ(buttons[i]->y(), buttons[i / 3 * 3]->y()) << i;        // rows of three
        EXPECT_EQ(buttons[i]->x(), buttons[i % 3]->x()) << i;            // columns line up
        EXPECT_LT(buttons[i]->geometry().bottom(), ui::LayoutScale(w->centralWidget()).Y(720)) << i;  // above the pages' first controls
    }
    EXPECT_GT(buttons[3]->y(), buttons[0]->y());

    // A click on a tab shows its page, and only its page's controls.
    buttons[4]->click();
    EXPECT_EQ(tabs->CurrentIndex(), 4);
    EXPECT_TRUE(buttons[4]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());
    // Looked up only after the click, since a page behind the first tab is built when it is first
    // opened.
    EXPECT_TRUE(Find<QWidget>(w.get(), "cmbPedGroup")->isVisible());
    EXPECT_FALSE(Find<QWidget>(w.get(), "cmbToReplace")->isVisible());
    buttons[1]->click();
    EXPECT_TRUE(Find<QWidget>(w.get(), "cmdHeadKerbmix")->isVisible());
}

TEST_F(MainWindow, MenusAndTheAboutBox) {
    QStringList menus;
    for (QAction* a : w->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Settings", "Se&ts", "&View", "&?"}));
    EXPECT_EQ(Find<QAction>(w.get(), "mnuQuit")->text(), "&Quit");
    EXPECT_EQ(Find<QAction>(w.get(), "mnuOptions")->text(), "&Options");
    EXPECT_EQ(Find<QAction>(w.get(), "mnuAbout")->text(), "&About");

    s.prompter.prompts.clear();
    Find<QAction>(w.get(), "mnuAbout")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    const auto about = s.prompter.prompts[0];  // a copy: the next prompt reallocates the list
    EXPECT_EQ(about.title, "About...");
    EXPECT_FALSE(about.question);
    std::vector<std::string> lines;
    // Splits the text at each CR LF. The last piece has no line break after it: end is then npos,
    // so substr() takes all that is left, and the loop ends only after that piece was added.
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
    // The text must not contain an e-mail address.
    EXPECT_EQ(about.text.find('@'), std::string::npos);

    // With the data folder in use told, it closes the box after an empty line.
    w->SetDataFolderNote("Data folder: /home/me/.local/share/Kerbwright/data (per-user copy of /usr/share/kerbwright/data)");
    Find<QAction>(w.get(), "mnuAbout")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].text,
              about.text + "\r\n\r\nData folder: /home/me/.local/share/Kerbwright/data (per-user copy of "
                           "/usr/share/kerbwright/data)");
}

TEST_F(MainWindow, CheckGameFilesListsTheGamesRulesBroken) {
    QAction* check = Find<QAction>(w.get(), "mnuCheckGameFiles");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Check game files");
    s.prompter.prompts.clear();
    check->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Check game files");
    // A prefix test, as rfind from position 0 can match only at the start.
    EXPECT_EQ(s.prompter.prompts[0].text.rfind("No problems were found", 0), 0u) << s.prompter.prompts[0].text;

    // Two broken rules, listed in one message.
    const fs::path ide = ResolveCase(s.game / "data" / "default.ide");
    std::string bytes = ReadBytes(ide);
    // Inside the peds section: the game reads no ped after its end.
    const std::size_t end = bytes.rfind("end");
    ASSERT_NE(end, std::string::npos);
    // One added line breaks two rules: it names a ped stat and an animation group that do not
    // exist. That is why two problems are expected from a single ped.
    bytes.insert(end, "88, ghost, ghost, CIVMALE, STAT_NOBODY, moonwalk, 0\r\n");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the check runs. Binary mode keeps the CR LF line ends as they were read.
    std::ofstream(ide, std::ios::binary) << bytes;
    check->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    const std::string text = s.prompter.prompts[1].text;
    EXPECT_NE(text.find("(2 problems)"), std::string::npos) << text;
    EXPECT_NE(text.find("is based on STAT_NOBODY"), std::string::npos) << text;
    EXPECT_NE(text.find("the animation group moonwalk"), std::string::npos) << text;
}

// The command line computes the window's per-user data folder without Qt.
TEST(UserDataFolder, IsQtsAppDataLocation) {
    App();
    // The application object is shared by the tests of this process, so its name is kept here and
    // put back at the end.
    const QString name = QCoreApplication::applicationName();
    // Qt ends its data location with the application's name, so the name has to be the one the
    // other computation uses for the two paths to agree.
    QCoreApplication::setApplicationName(QString::fromLatin1(kUserDataName));
    TempFolder temp;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    // Run once with a folder set and once with the variable empty, when both sides have to fall
    // back to the same default.
    for (const std::string& xdg : {temp.path().string(), std::string()}) {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(xdg));
        EXPECT_EQ(fs::path(ui::PathS(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))),
                  UserDataFolder(UserEnvironment::OfThisProcess(), kUserDataName))
            << xdg;
    }
    qputenv("XDG_DATA_HOME", before);
    QCoreApplication::setApplicationName(name);
}

// A font the layout is checked in; no family means the desktop's (the application font).
struct FontCase {
    const char* family;
    double points;
    const char* package;  // the Debian package that has it
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so spaces are dropped: "DejaVu Sans" at 8 becomes "DejaVuSans8pt". The size is cut to a
// whole number, so two cases of one family must differ by more than a fraction.
std::string CaseName(const ::testing::TestParamInfo<FontCase>& info) {
    if (!info.param.family) return "DesktopFont";
    std::string name;
    // The cast matters because isalnum() is undefined for a negative char.
    for (const char* c = info.param.family; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name + std::to_string(static_cast<int>(info.param.points)) + "pt";
}

// Starts the whole window in one font. The work is in SetUp() because a fatal failure there skips
// the test body, so the tests can use the window without checking it; TearDown() still runs.
struct WindowInFont : ::testing::TestWithParam<FontCase> {
    void SetUp() override {
        App();
        // Saved before anything can fail, because TearDown() puts this font back in every case.
        saved = QApplication::font();
        const FontCase& c = GetParam();
        if (c.family) {
            QFont f(QString::fromLatin1(c.family));
            f.setPointSizeF(c.points);
            // Qt quietly substitutes another font when a family is missing. QFontInfo tells which
            // one was really matched, so the test fails instead of passing in the wrong font.
            if (QFontInfo(f).family() != f.family())
                GTEST_FAIL() << "The font \"" << c.family << "\" is not installed (Debian package " << c.package
                             << ", which scripts/setup installs); the layout cannot be checked in it. "
                             << "Found \"" << QFontInfo(f).family().toStdString() << "\" instead.";
            // Set before the window is made, as the window takes its scale from the application
            // font when it is laid out.
            QApplication::setFont(f);
        }
        s = std::make_unique<GameSetup>();
        s->StoreGamePath(s->GameFolder());
        w = s->MakeMain();
        if (!w->Load()) GTEST_FAIL() << "start-up ended";
    }
    void TearDown() override {
        // The window goes before the setup it was made from, and the font changes back only when
        // no window is left to react to it.
        w.reset();
        s.reset();
        QApplication::setFont(saved);
    }
    QFont saved;
    std::unique_ptr<GameSetup> s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_P(WindowInFont, NoTextIsClippedShrunkOrOverlappedOnAnyTabOrDialog) { ExpectEveryTabAndDialogFits(*s, *w); }

// The window is laid out before its later pages are built from what they hold
// as built: the texts and boxes written out for them are theirs.
TEST(MainWindowPages, TheTextsWrittenOutForEachLaterPageAreThoseItIsBuiltWith) {
    App();
    GameSetup s;
    // Load() is not called here: the pages are to be compared as they are built, before start-up
    // fills in anything.
    auto w = s.MakeMain();
    for (int i = 1; i < w->Tabs()->Count(); ++i) {
        // Page 0 is skipped, being built with the window. A page that was already built could have
        // been changed since, so that stops the test.
        ASSERT_FALSE(w->Tabs()->Built(i)) << i;
        // On a mismatch the lines to write out for the page (ui/frmmain_texts.cpp) are printed.
        EXPECT_EQ(ui::PlacedTextsSource(ui::PlacedTextsOf(w->Tabs()->Page(i))),
                  ui::PlacedTextsSource(ui::mainform::PageTexts(i)))
            << "page " << i;
    }
}

// The pages behind the first tab are built when first opened: in these fonts
// none needs more room than the window was shown with, so it keeps its size.
TEST_P(WindowInFont, KeepsItsSizeAsEachTabIsFirstOpened) {
    ASSERT_TRUE(w->isVisible());
    // Checks the starting point: if a page were already built, opening it would prove nothing
    // about the size.
    for (int i = 1; i < w->Tabs()->Count(); ++i) EXPECT_FALSE(w->Tabs()->Built(i)) << i;
    const QSize shown = w->size();
    const ui::Scale scale = ui::LayoutScale(w->centralWidget());
    for (int i = 1; i < w->Tabs()->Count(); ++i) {
        w->Tabs()->SetCurrentIndex(i);
        // Lets a resize or a layout request that is still queued take effect, so that a late
        // change of size is not missed.
        QApplication::processEvents();
        EXPECT_EQ(w->size(), shown) << "tab " << i;
        EXPECT_EQ(ui::LayoutScale(w->centralWidget()).x(), scale.x()) << "tab " << i;
        EXPECT_EQ(ui::LayoutScale(w->centralWidget()).y(), scale.y()) << "tab " << i;
    }
}

// The window grows with its font's metrics, on both axes, and never below the drawn layout.
TEST_P(WindowInFont, TheWindowFollowsTheFontsMetrics) {
    // The scale the font alone asks for. The window's own may be larger where a text needs more
    // room, but not smaller.
    const ui::Scale base = ui::Scale::ForFont(QApplication::font());
    const ui::Scale scale = ui::LayoutScale(w->centralWidget());
    EXPECT_GE(scale.x(), base.x());
    EXPECT_GE(scale.y(), base.y());
    // With a small font the scale stops at 1.0, the size the forms were drawn at.
    EXPECT_GE(scale.x(), 1.0);
    EXPECT_GE(scale.y(), 1.0);
    EXPECT_EQ(w->centralWidget()->size(), QSize(scale.X(5535), scale.Y(5550)));
    // The previews keep their pixels; the box around them grows.
    EXPECT_EQ(Find<QLabel>(w.get(), "picToReplace")->size(), QSize(79, 154));
    // Only written to the test log, to show the size each font led to; nothing is checked here.
    std::printf("[ window ] %s: client %dx%d, scale %.3f x %.3f\n",
                QFontInfo(QApplication::font()).family().toStdString().c_str(), w->centralWidget()->width(),
                w->centralWidget()->height(), scale.x(), scale.y());
}

// Runs each of the three tests above that take a font in all seven fonts, 21 runs in all. The
// first case has no family, so SetUp() leaves the application font alone and does not look at the
// size or the package.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowInFont,
                         ::testing::Values(FontCase{nullptr, 0, nullptr},
                                           FontCase{"DejaVu Sans", 8, "fonts-dejavu-core"},
                                           FontCase{"DejaVu Sans", 10, "fonts-dejavu-core"},
                                           FontCase{"DejaVu Sans", 11, "fonts-dejavu-core"},
                                           FontCase{"DejaVu Sans", 14, "fonts-dejavu-core"},
                                           FontCase{"Liberation Sans", 8, "fonts-liberation2"},
                                           FontCase{"DejaVu Sans Mono", 10, "fonts-dejavu-core"}),
                         CaseName);

TEST_F(MainWindow, DialogsHaveTheirCaptionsSizesAndControls) {
    // The dialog is made directly and not opened from the menu, so it never runs modally and can
    // be inspected in place.
    ui::frmOption options(s.state.gameFolder, s.store, s.prompter, s.Chooser(), w.get());
    EXPECT_EQ(options.windowTitle(), "Options");
    const ui::Scale optionScale = ui::LayoutScale(&options);
    EXPECT_EQ(options.size(), QSize(optionScale.X(7395), optionScale.Y(1320)));
    EXPECT_FALSE(options.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    ExpectPlaced(&options, optionScale, std::begin(kOptionControls), std::end(kOptionControls));
    const char* captions[][2] = {{"Label1", "GTA3 Path :"}, {"cmdGTA3Browse", "Browse"}, {"cmdCancel", "Cancel"}, {"cmdDone", "OK"}};
    for (auto& c : captions) {
        // Labels and buttons have no common base class with text(), so the cast that succeeds
        // decides which one is asked; qobject_cast gives null for the other.
        QWidget* control = Find<QWidget>(&options, c[0]);
        const QString text = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                            : qobject_cast<QAbstractButton*>(control)->text();
        EXPECT_EQ(text, c[1]);
    }
    // The default button is the one Enter presses.
    EXPECT_TRUE(Find<QPushButton>(&options, "cmdDone")->isDefault());

    // The game folder is an optional that is dereferenced here, which relies on the fixture having
    // stored a game path and loaded the window.
    ui::frmExtract extract(s.state.install, *s.state.gameFolder, s.prompter, w.get());
    // The form's area and a row below its labels for the progress bar.
    const ui::Scale extractScale = ui::LayoutScale(&extract);
    EXPECT_EQ(extract.size(), QSize(extractScale.X(4680), extractScale.Y(915)));
    ExpectPlaced(&extract, extractScale, std::begin(kExtractControls), std::end(kExtractControls));
    EXPECT_EQ(Find<QLabel>(&extract, "Label1")->text(), "Extracting model files.");
    EXPECT_EQ(Find<QLabel>(&extract, "Label2")->text(), "This is only done once.");
}

TEST(FontSizeChoice, TakesPointsFromSixToFortyEightAndNothingElse) {
    // Both limits belong to the range: 6 and 48 are taken, 5.9 and 49 are not. A space in front is
    // accepted but anything after the number is not. "nan" and "1e400" are there because a number
    // parser may accept the first, and the second is beyond what a double can hold.
    const struct {
        const char* text;
        std::optional<double> size;
    } cases[] = {{"11", 11.0}, {"6", 6.0}, {"48", 48.0}, {"10.5", 10.5}, {"", std::nullopt}, {"5.9", std::nullopt},
                 {"49", std::nullopt}, {"11pt", std::nullopt}, {"eleven", std::nullopt}, {" 11", 11.0},
                 {"nan", std::nullopt}, {"1e400", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ui::FontSizeChoice(c.text), c.size) << '"' << c.text << '"';
    // Null is what getenv() gives for a variable that is not set, so it has to be taken as no
    // choice.
    EXPECT_EQ(ui::FontSizeChoice(nullptr), std::nullopt);
}

TEST(FontSizeChoice, SetsTheApplicationFontOrLeavesItAsItWas) {
    App();
    const QFont saved = QApplication::font();
    qputenv("KERBWRIGHT_FONT_SIZE", "13");
    ui::ApplyFontSizeChoice();
    EXPECT_EQ(QApplication::font().pointSizeF(), 13.0);
    EXPECT_EQ(QApplication::font().family(), saved.family());
    // A value that is no size leaves the font as it is now, at 13 points; it does not bring back
    // the one from before.
    qputenv("KERBWRIGHT_FONT_SIZE", "huge");
    ui::ApplyFontSizeChoice();
    EXPECT_EQ(QApplication::font().pointSizeF(), 13.0);
    // The environment and the font belong to the whole process, so both are put back for the tests
    // that follow.
    qunsetenv("KERBWRIGHT_FONT_SIZE");
    QApplication::setFont(saved);
}

// The real prompter: no icon, the exact title, CR LF as line breaks, Yes the default.
TEST(QtPrompterBoxes, ShowTheTextPlainlyWithYesAsDefault) {
    App();
    ui::QtPrompter prompter;
    // Holds what the handler saw, as the box is gone once the prompter returns. The icon starts as
    // one the prompter must not use, so NoIcon can only come from a box that was really seen.
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        QString defaultButton;
        QStringList buttons;
    } seen;
    // Prepares the next box: the handler records it and then presses the given button. The button
    // is captured by value, because the handler runs after this lambda has returned; seen lives in
    // the test and can be held by reference.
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

    // Has to come before Ask(), which blocks until the box is answered.
    answer(QMessageBox::Yes);
    EXPECT_TRUE(prompter.Ask("Restore", "line one\r\n\r\nContinue ?"));
    EXPECT_EQ(seen.title, "Restore");
    EXPECT_EQ(seen.text, "line one\n\nContinue ?");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 2);
    // The expected text is taken from a throwaway box, so the check holds whatever caption the
    // platform or the language gives to Yes.
    EXPECT_EQ(seen.defaultButton, QMessageBox(QMessageBox::NoIcon, "", "", QMessageBox::Yes).button(QMessageBox::Yes)->text());

    answer(QMessageBox::No);
    EXPECT_FALSE(prompter.Ask("Restore", "again"));

    answer(QMessageBox::Ok);
    // A message returns no answer, so it has one button where the question had two.
    prompter.Message("Success!", "Switch successfull");
    EXPECT_EQ(seen.title, "Success!");
    EXPECT_EQ(seen.buttons.size(), 1);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

// A question over a hundred entries: the summary and the question stay in
// view, the entries scroll, the box fits the screen.
TEST(QtPrompterBoxes, ALongListScrollsInsideABoxThatFitsTheScreen) {
    App();
    ui::QtPrompter prompter;
    std::string text = "The archives disagree for these entries:\r\n\r\n";
    // A hundred lines, far more than a plain box could show; their number is what the list and the
    // summary have to report.
    for (int i = 0; i < 100; ++i) text += "Entry number " + std::to_string(i) + "   [e" + std::to_string(i) + "]\r\n";
    text += "\r\nRepair them now?";
    QRect box, room;
    QString summary;
    int listed = 0;
    WhenModal([&](QWidget* w) {
        // The available area leaves out panels and docks, and frameGeometry() below includes the
        // title bar, so the box is measured as the user sees it.
        room = w->screen()->availableGeometry();
        box = w->frameGeometry();
        summary = Find<QLabel>(w, "lblMessageSummary")->text();
        // A block is one line of the plain text, so exactly 100 also shows that no empty line was
        // left at the end of the list.
        listed = Find<QPlainTextEdit>(w, "txtMessageList")->blockCount();
        // The first button stands for yes, which is why Ask() returns true below.
        Find<QPushButton>(w, "cmdMessage0")->click();
    });
    EXPECT_TRUE(prompter.Ask("Repair", text));
    EXPECT_LE(box.height(), room.height());
    EXPECT_LE(box.width(), room.width());
    EXPECT_EQ(listed, 100);
    EXPECT_TRUE(summary.startsWith("The archives disagree for these entries:")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("(100 lines in the list below)"));
    EXPECT_TRUE(summary.endsWith("Repair them now?"));

    // Three answers: the one clicked, and closing the box is the last.
    WhenModal([](QWidget* w) {
        // The buttons are searched by caption, so the test does not depend on their order in the
        // box. Choose() returns the place in the list it was given: "Discard" is 1.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text() == "Discard") b->click();
    });
    EXPECT_EQ(prompter.Choose("Unsaved", "STAT_COP was changed.", {"Apply", "Discard", "Cancel"}), 1u);
    // Escape closes the box without a button being clicked, and that has to count as the last
    // answer, index 2 for "Cancel".
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(prompter.Choose("Unsaved", "STAT_COP was changed.", {"Apply", "Discard", "Cancel"}), 2u);
}

}  // namespace
}  // namespace kerb::uitest
