// Values typed on a ped tab and not applied are never dropped without a
// question; what a change did is said in the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/paths.h"
#include "ui/tabheader.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

struct Unapplied : ::testing::Test {
    Unapplied() {
        s.StoreGamePath(s.GameFolder());
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        w->show();
        w->Tabs()->SetCurrentIndex(2);
        Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_COP");
        s.prompter.prompts.clear();
        stats = ResolveCase(s.game / "data" / "pedstats.dat");
        before = ReadBytes(stats);
    }
    // Types into the fear box as a user does (the box's own edit signal).
    void TypeFear(const char* text) {
        auto* fear = Find<QLineEdit>(w.get(), "txtFear");
        fear->selectAll();
        QTest::keyClicks(fear, QString::fromLatin1(text));
    }
    std::string Fear() { return ui::S(Find<QLineEdit>(w.get(), "txtFear")->text()); }
    std::string Record() { return ui::S(Find<QComboBox>(w.get(), "cmbPedStat")->currentText()); }
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
    fs::path stats;
    std::string before;
};

TEST_F(Unapplied, AnotherRecordAsksToApplyDiscardOrCancel) {
    struct Case {
        const char* name;
        std::size_t answer;  // Apply, Discard, Cancel
        const char* recordAfter;
        bool fileChanged;
    };
    const Case cases[] = {{"cancel", 2, "STAT_COP", false}, {"discard", 1, "STAT_MEDIC", false}, {"apply", 0, "STAT_MEDIC", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_COP");
        TypeFear("42");
        s.prompter.prompts.clear();
        s.prompter.choices = {c.answer};
        Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_MEDIC");
        ASSERT_EQ(s.prompter.prompts.size(), 1u);
        EXPECT_EQ(s.prompter.prompts[0].title, "Changes not applied");
        EXPECT_NE(s.prompter.prompts[0].text.find("STAT_COP"), std::string::npos) << s.prompter.prompts[0].text;
        EXPECT_EQ(Record(), c.recordAfter);
        if (c.answer == 2) EXPECT_EQ(Fear(), "42") << "the typed value stays";
        EXPECT_EQ(ReadBytes(stats) != before, c.fileChanged);
        if (c.answer == 2) {
            // Discard the value left typed, for the next case.
            s.prompter.choices = {1};
            Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_MEDIC");
        }
    }
    // Applied: the status line says what was written, and nothing is pending.
    EXPECT_EQ(ui::S(Find<QLabel>(w.get(), "lblStatus")->text()), "pedstats.dat: STAT_COP saved");
    s.prompter.prompts.clear();
    Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_COP");
    EXPECT_TRUE(s.prompter.prompts.empty());
    EXPECT_EQ(Fear(), "42");
}

TEST_F(Unapplied, AnotherTabOrQuitAsksAndCancelStays) {
    TypeFear("43");
    s.prompter.choices = {2};
    w->Tabs()->SetCurrentIndex(0);
    EXPECT_EQ(w->Tabs()->CurrentIndex(), 2);
    EXPECT_EQ(Fear(), "43");
    s.prompter.choices = {2};
    Find<QAction>(w.get(), "mnuQuit")->trigger();
    EXPECT_TRUE(w->isVisible());
    s.prompter.choices = {1};
    Find<QAction>(w.get(), "mnuQuit")->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ReadBytes(stats), before);
}

TEST_F(Unapplied, AFileChangedOnDiskAsksBeforeItsTypedValuesAreDropped) {
    TypeFear("44");
    // Another program rewrites the file (same content, a new time).
    s.prompter.answers = {false};  // keep the typed values
    { std::ofstream(stats, std::ios::binary | std::ios::trunc) << before << ""; }
    fs::last_write_time(stats, fs::last_write_time(stats) + std::chrono::seconds(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.prompter.prompts.empty(); }, 2000));
    EXPECT_EQ(s.prompter.prompts[0].title, "Changed on disk");
    EXPECT_EQ(Fear(), "44");
    EXPECT_EQ(Record(), "STAT_COP");
    // Still not applied: another record asks.
    s.prompter.prompts.clear();
    s.prompter.choices = {1};
    Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_MEDIC");
    EXPECT_EQ(s.prompter.prompts.size(), 1u);
}

// Values that cannot be written to the game left behind are said to be
// dropped when another game folder is chosen, not lost in silence.
TEST_F(Unapplied, ANewGameFolderTellsOfValuesItCouldNotApply) {
    TypeFear("999");  // outside what the game can hold: Apply refuses it
    const fs::path other = s.temp.path() / "Other";
    sample::WriteSampleGame(other);
    s.chooserResult = (other / "gta3.exe").string();
    s.prompter.choices = {0};  // Apply
    WhenModal([](QWidget* dlg) {
        Find<QPushButton>(dlg, "cmdGTA3Browse")->click();
        Find<QPushButton>(dlg, "cmdDone")->click();
    });
    Find<QAction>(w.get(), "mnuOptions")->trigger();
    bool told = false;
    for (const auto& p : s.prompter.prompts) told = told || p.title == "Changes not applied" && !p.question;
    EXPECT_TRUE(told);
    EXPECT_EQ(ReadBytes(stats), before) << "nothing was written to the game left";
}

TEST_F(Unapplied, ASwitchSaysInTheStatusLineWhatTheGameNowLoads) {
    w->Tabs()->SetCurrentIndex(0);
    for (const auto& item : s.state.colModels) {
        if (item.value.sId == "cop") Choose(Find<QComboBox>(w.get(), "cmbToReplace"), item.value.sFullName);
        if (item.value.sId == "army") Choose(Find<QComboBox>(w.get(), "cmbReplaceWith"), item.value.sFullName);
    }
    Find<QPushButton>(w.get(), "cmdKerbmix")->click();
    EXPECT_EQ(ui::S(Find<QLabel>(w.get(), "lblStatus")->text()), "Cop now loads Soldier");
}

}  // namespace
}  // namespace kerb::uitest
