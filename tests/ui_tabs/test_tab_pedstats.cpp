/*
 * Drives the ped statistics page: picks a type, types into its value boxes or ticks its flags,
 * clicks Apply and compares the whole of pedstats.dat with the expected text. The COP line, "COP
 * 15.0 1.0 20 10 100 20 0.5 1.5 5", is the usual subject, and StatsWithCop builds the expected
 * file around a new version of it. After an Apply the boxes still hold the typed text, so tests
 * that ask what was stored pick PLAYER and then COP again. Refused values and failed saves must
 * leave both file and record as they were, with one message in the prompter.
 */
#include <QApplication>

#include "core/error.h"
#include "core/faults.h"
#include "harness.h"
#include "ui/tab_pedstats.h"

using namespace kerb;
using namespace kerb::uitest;

namespace {

// Reals first, then whole numbers, which is not the column order of the file. There the columns
// run flee, heading, fear, temper, lawfull, sexiness, attack, defence, flags, so the COP line
// ending "20 10 100 20 0.5 1.5 5" is shown as 15.0, 1.0, 0.5, 1.5, 20, 10, 100, 20.
const char* const kValueBoxes[8] = {"txtFleeDist", "txtHeadingRate", "txtAtkStr", "txtDefWeak",
                                    "txtFear",     "txtTemper",      "txtLawfull", "txtSexiness"};

// The statistics file with the COP line replaced.
std::string StatsWithCop(const std::string& copLine) {
    GameFiles f = DefaultFiles();
    f.pedstats[2] = copLine;
    return CrLf(f.pedstats);
}

struct StatsTab {
    explicit StatsTab(const GameFiles& files = DefaultFiles()) : game(files), tab(game.state, game.prompter) {
        FillLists(&tab, game.state);
    }
    QComboBox* list() { return Get<QComboBox>(&tab, "cmbPedStat"); }
    QLineEdit* box(const char* name) { return Get<QLineEdit>(&tab, name); }
    QCheckBox* flag(int i) { return Get<QCheckBox>(&tab, Arr("chkPedStatFlag", i)); }
    void Apply() { Get<QPushButton>(&tab, "cmdPedStatApply")->click(); }
    // Gives the indexes of the ticked boxes in rising order. Box i is worth 2 to the power i, so
    // {0, 2} stands for 1 + 4 = 5.
    std::vector<int> Ticked() {
        std::vector<int> out;
        for (int i = 0; i < 8; ++i)
            if (flag(i)->isChecked()) out.push_back(i);
        return out;
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (const char* n : kValueBoxes) out.push_back(box(n)->text().toStdString());
        return out;
    }
    // Has to be declared before tab, whose constructor is given game.state and game.prompter.
    Game game;
    ui::TabPedStats tab;
};

TEST(TabPedStats, ShowsTheFirstTypeAndEachPickedOne) {
    StatsTab t;
    // PLAYER and COP stand earlier in the file than CIVFEMALE, so the list is not in file order.
    EXPECT_EQ(t.list()->currentText(), "CIVFEMALE");
    EXPECT_EQ(t.Shown(), (std::vector<std::string>{"10.0", "15.0", "1.0", "1.0", "70", "40", "60", "50"}));
    // The stored flags are 16, which is box 4 alone.
    EXPECT_EQ(t.Ticked(), std::vector<int>{4});
    Pick(t.list(), "COP");
    EXPECT_EQ(t.Shown(), (std::vector<std::string>{"15.0", "1.0", "0.5", "1.5", "20", "10", "100", "20"}));
    EXPECT_EQ(t.Ticked(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
}

TEST(TabPedStats, FlagsAreShownBySubtractionAndWrittenAsTheTickedSum) {
    struct Case {
        int stored;
        std::vector<int> ticked;
        int written;
    };
    // The last two rows tell subtraction from a plain bit test. Taking 128, 64, 32, 16, 8, 4, 2
    // and 1 from 300 leaves 45 and ticks all eight boxes, where a bit test would tick 2, 3 and 5.
    // From -1 nothing can be taken, so no box is ticked, where a bit test would tick them all.
    const Case cases[] = {
        {0, {}, 0},
        {5, {0, 2}, 5},
        {255, {0, 1, 2, 3, 4, 5, 6, 7}, 255},
        {300, {0, 1, 2, 3, 4, 5, 6, 7}, 255},
        {-1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GameFiles f = DefaultFiles();
        f.pedstats[2] = "COP 15.0 1.0 20 10 100 20 0.5 1.5 " + std::to_string(c.stored);
        StatsTab t(f);
        Pick(t.list(), "COP");
        EXPECT_EQ(t.Ticked(), c.ticked);
        // Applying without an edit still writes the sum of the ticked boxes, so a stored 300
        // becomes 255 and -1 becomes 0.
        t.Apply();
        EXPECT_EQ(t.game.Read("pedstats.dat"),
                  StatsWithCop("COP 15.0 1.0 20 10 100 20 0.5 1.5 " + std::to_string(c.written)));
    }
}

TEST(TabPedStats, TickingBoxesChangesTheWrittenFlags) {
    StatsTab t;
    Pick(t.list(), "COP");
    t.flag(0)->setChecked(false);
    t.flag(7)->setChecked(true);
    t.flag(1)->setChecked(true);
    t.Apply();
    // 5 without box 0 is 4, and boxes 7 and 1 add 128 and 2, which makes 134.
    EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop("COP 15.0 1.0 20 10 100 20 0.5 1.5 134"));
}

TEST(TabPedStats, TypedValuesAreStoredAsWholeNumbersAndRealsAsTyped) {
    struct Case {
        const char* box;
        const char* typed;
        const char* copLine;
    };
    // Whole numbers are written in plain form: "+2" becomes 2, and "0100" becomes 100, which
    // leaves the line as it was. Reals keep their typed text, so "20" gains no decimal and "2.50"
    // keeps its zero. 127 and -128 are the two ends of the accepted range.
    const Case cases[] = {
        {"txtFear", "+2", "COP 15.0 1.0 2 10 100 20 0.5 1.5 5"},
        {"txtFear", "127", "COP 15.0 1.0 127 10 100 20 0.5 1.5 5"},
        {"txtTemper", "-128", "COP 15.0 1.0 20 -128 100 20 0.5 1.5 5"},
        {"txtLawfull", "0100", "COP 15.0 1.0 20 10 100 20 0.5 1.5 5"},
        {"txtSexiness", "-7", "COP 15.0 1.0 20 10 100 -7 0.5 1.5 5"},
        {"txtFleeDist", "20", "COP 20 1.0 20 10 100 20 0.5 1.5 5"},
        {"txtDefWeak", "2.50", "COP 15.0 1.0 20 10 100 20 0.5 2.50 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        // A fresh page for each case, since every expected line carries a single edit.
        StatsTab t;
        Pick(t.list(), "COP");
        t.box(c.box)->setText(c.typed);
        t.Apply();
        EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop(c.copLine));
        EXPECT_TRUE(t.game.prompter.prompts.empty());
    }
}

TEST(TabPedStats, AfterApplyTheBoxKeepsTheTypedTextAndAPickShowsTheStoredValue) {
    StatsTab t;
    Pick(t.list(), "COP");
    t.box("txtFear")->setText("+2");
    t.Apply();
    // Apply does not tidy the box; the stored 2 appears once the type is picked again.
    EXPECT_EQ(t.box("txtFear")->text(), "+2");
    Pick(t.list(), "PLAYER");
    Pick(t.list(), "COP");
    EXPECT_EQ(t.box("txtFear")->text(), "2");
}

TEST(TabPedStats, EmptyBoxesLeaveTheirFields) {
    StatsTab t;
    Pick(t.list(), "COP");
    // An empty box means no change, not zero and not an error. The edit to temper in the same
    // Apply must still go through.
    t.box("txtFleeDist")->clear();
    t.box("txtFear")->clear();
    t.box("txtTemper")->setText("11");
    t.Apply();
    EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop("COP 15.0 1.0 20 11 100 20 0.5 1.5 5"));
    Pick(t.list(), "PLAYER");
    Pick(t.list(), "COP");
    // The emptied boxes are filled again from the record, which kept its values.
    EXPECT_EQ(t.box("txtFleeDist")->text(), "15.0");
    EXPECT_EQ(t.box("txtFear")->text(), "20");
}

TEST(TabPedStats, OnlyTheShownTypeChangesAndEveryOtherLineIsKept) {
    GameFiles f = DefaultFiles();
    // The note goes in between PLAYER and COP, where rewriting the records as one block would lose
    // or move it.
    f.pedstats.insert(f.pedstats.begin() + 2, "# a note between records");
    StatsTab t(f);
    Pick(t.list(), "PLAYER");
    t.box("txtAtkStr")->setText("9.9");
    t.Apply();
    // The expected file starts from the altered input, so the note must come back in the same
    // place.
    GameFiles want = f;
    want.pedstats[1] = "PLAYER 5.0 1.0 50 50 50 50 9.9 1.0 1";
    EXPECT_EQ(t.game.Read("pedstats.dat"), CrLf(want.pedstats));
}

TEST(TabPedStats, AStoredValueLongerThanTheTypingLimitIsShownAndWrittenWhole) {
    GameFiles f = DefaultFiles();
    // 12.125 has six characters and -1000 has five, both over the usual limit of four. QLineEdit
    // cuts text set beyond its maximum length, so the limit must give way before such a value is
    // shown. -1000 also lies outside the range allowed for typed values, but it is not edited
    // here.
    f.pedstats[2] = "COP 12.125 1.0 20 10 100 -1000 0.5 1.5 5";
    StatsTab t(f);
    Pick(t.list(), "COP");
    EXPECT_EQ(t.box("txtFleeDist")->text(), "12.125");
    EXPECT_EQ(t.box("txtSexiness")->text(), "-1000");
    t.box("txtFear")->setText("21");
    t.Apply();
    EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop("COP 12.125 1.0 21 10 100 -1000 0.5 1.5 5"));
    // The next type's boxes take four characters again.
    Pick(t.list(), "PLAYER");
    EXPECT_EQ(t.box("txtFleeDist")->maxLength(), 4);
}

TEST(TabPedStats, AValueThatCannotBeStoredIsRefusedWithTheFieldNamed) {
    struct Case {
        const char* box;
        const char* typed;
        const char* field;
    };
    const Case cases[] = {
        {"txtFear", "abc", "Fear (0-100)"},
        {"txtSexiness", "1-2", "Sexiness (0-100)"},
        {"txtTemper", ".", "Temper (0-100)"},
        // A blank would split the value into two columns of the file.
        {"txtHeadingRate", "1 5", "Heading Change Rate (Real)"},
        // So would a comma: the game reads it as a blank.
        {"txtFleeDist", "1,5", "Flee Distance (Real)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        StatsTab t;
        const std::string before = t.game.Read("pedstats.dat");
        Pick(t.list(), "COP");
        t.box("txtLawfull")->setText("1");  // a valid edit that must not be stored either
        t.box(c.box)->setText(c.typed);
        t.Apply();
        ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
        EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
        // The message has to carry the caption of the refused field, so the user can tell which of
        // the boxes to correct.
        EXPECT_NE(t.game.prompter.prompts[0].text.find(c.field), std::string::npos)
            << t.game.prompter.prompts[0].text;
        EXPECT_EQ(t.game.Read("pedstats.dat"), before);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        Pick(t.list(), "PLAYER");
        Pick(t.list(), "COP");
        // Lawfull is 100 again and not the 1 typed above: one bad value keeps the good ones in the
        // same Apply from being stored.
        EXPECT_EQ(t.Shown(), (std::vector<std::string>{"15.0", "1.0", "0.5", "1.5", "20", "10", "100", "20"}));
    }
}

// Fear, temper, lawfulness and sexiness are one signed byte in the game: a
// value outside it, or a fraction, is refused with the field and the range
// named, and nothing is written. A value the file already holds is no edit.
TEST(TabPedStats, ValuesTheGameCannotHoldAreRefused) {
    const struct {
        const char* box;
        const char* typed;
        // The text the message must begin with. The last two rows stop before the end of the
        // sentence.
        const char* says;
    } cases[] = {
        {"txtFear", "300", "Fear (0-100): \"300\" lies outside -128 to 127, the values the game can hold for fear."},
        {"txtTemper", "-129", "Temper (0-100): \"-129\" lies outside -128 to 127, the values the game can hold for temper."},
        {"txtLawfull", "128", "Lawfullness (0-100): \"128\" lies outside -128 to 127, the values the game can hold for lawfulness."},
        {"txtSexiness", "2.5", "Sexiness (0-100): \"2.5\" is not a whole number; sexiness takes a whole number from -128 to 127, the values the game can hold."},
        {"txtFear", "7.", "Fear (0-100): \"7.\" is not a whole number"},
        {"txtFear", "abc", "Fear (0-100): \"abc\" is not a number; fear takes a whole number from -128 to 127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        StatsTab t;
        const std::string before = t.game.Read("pedstats.dat");
        Pick(t.list(), "COP");
        t.box(c.box)->setText(c.typed);
        t.Apply();
        ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
        EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
        // rfind with position 0 can match just at the start, so this checks that the message
        // begins with the expected words.
        EXPECT_EQ(t.game.prompter.prompts[0].text.rfind(c.says, 0), 0u) << t.game.prompter.prompts[0].text;
        EXPECT_NE(t.game.prompter.prompts[0].text.find("\r\nNothing was saved."), std::string::npos);
        EXPECT_EQ(t.game.Read("pedstats.dat"), before);
        EXPECT_EQ(Get<QLabel>(&t.tab, "Label8")->text(), "Fear (0-100)") << "the hint stays";
    }
    // A value the file holds, shown and left as it is, does not stop another edit.
    GameFiles f = DefaultFiles();
    f.pedstats[2] = "COP 15.0 1.0 20 10 100 200 0.5 1.5 5";
    StatsTab t(f);
    Pick(t.list(), "COP");
    EXPECT_EQ(t.box("txtSexiness")->text(), "200");
    // Fear is edited while sexiness keeps a stored 200, which would be refused if it were typed.
    t.box("txtFear")->setText("21");
    t.Apply();
    EXPECT_TRUE(t.game.prompter.prompts.empty());
    EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop("COP 15.0 1.0 21 10 100 200 0.5 1.5 5"));
}

TEST(TabPedStats, ApplyWithNothingShownStoresAndWritesNothing) {
    // A single type is never selected by the list filling.
    GameFiles single = DefaultFiles();
    single.pedstats = {"# one type", "COP 15.0 1.0 20 10 100 20 0.5 1.5 5"};
    // A file without records leaves the list empty.
    GameFiles none = DefaultFiles();
    none.pedstats = {"# nothing here"};
    for (const GameFiles& f : {single, none}) {
        StatsTab t(f);
        ASSERT_EQ(t.list()->currentIndex(), -1);
        const std::string before = t.game.Read("pedstats.dat");
        // Both a value and a flag are changed, so neither route may reach a record while no type
        // is selected.
        t.box("txtFear")->setText("99");
        t.flag(3)->setChecked(true);
        t.Apply();
        EXPECT_EQ(t.game.Read("pedstats.dat"), before);
        EXPECT_TRUE(t.game.prompter.prompts.empty());
        // Null for the file without records; for the single type it shows that memory was left
        // alone as well as the file.
        if (const clsPedStat* cop = t.game.state.colPedStats.Find("COP")) {
            EXPECT_EQ(cop->nFear, 20);
            EXPECT_EQ(cop->nFlags, 5);
        }
    }
}

TEST(TabPedStats, AFailedSaveNamesTheFileAndKeepsTheRecordAsTheFileHasIt) {
    StatsTab t;
    const std::string before = t.game.Read("pedstats.dat");
    Pick(t.list(), "COP");
    t.box("txtFear")->setText("77");
    t.flag(7)->setChecked(true);
    {
        faults::ScopedHook hook([](std::string_view point, const std::filesystem::path&) {
            // Fails the save at the rename step, after the typed values have passed their checks.
            if (point == "replace.rename") throw Error("the file is locked");
        });
        t.Apply();
    }
    ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
    EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
    EXPECT_NE(t.game.prompter.prompts[0].text.find("pedstats.dat"), std::string::npos);
    EXPECT_EQ(t.game.Read("pedstats.dat"), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // What was typed is still there to try again.
    EXPECT_EQ(t.box("txtFear")->text(), "77");
    Pick(t.list(), "PLAYER");
    Pick(t.list(), "COP");
    // Picking the type again drops the typed 77 and the tick in box 7, so the record was put back
    // after the failed save.
    EXPECT_EQ(t.box("txtFear")->text(), "20");
    EXPECT_EQ(t.Ticked(), (std::vector<int>{0, 2}));
    // The tab stays usable: the next Apply writes.
    t.box("txtFear")->setText("77");
    t.Apply();
    // The flags are 5 and not 133, because the tick in box 7 went when COP was picked again and
    // just the fear value was typed anew.
    EXPECT_EQ(t.game.Read("pedstats.dat"), StatsWithCop("COP 15.0 1.0 77 10 100 20 0.5 1.5 5"));
}

}  // namespace
