/*
 * Works the threat and avoid lists of the ped behaviour tab through its own buttons and checks the
 * list boxes, the bytes of ped.dat and the recorded prompts. Picking a type splits the names of
 * threatavoid.kwf between a used and a not-used list. The tests expect the move buttons to change
 * just those lists, and Apply to carry them into the record and the file. Files are compared
 * whole, so a change to an unrelated line fails as well.
 */
#include <QApplication>
#include <QTabWidget>

#include "core/error.h"
#include "core/faults.h"
#include "harness.h"
#include "ui/tab_pedbehaviors.h"

using namespace kerb;
using namespace kerb::uitest;

namespace {

using Names = std::vector<std::string>;
// The seven names of the default threatavoid list in the order the list boxes show them, which is
// alphabetical and not that of the file.
const Names kAll{"CIVFEMALE", "CIVMALE", "COP", "EMERGENCY", "GANG1", "PLAYER1", "SPECIAL"};

// `game` is declared before `tab` so that it is built first and destroyed last: the tab is
// constructed from its state and prompter. The lists are filled in the body, once both exist,
// which also selects the first type if there are at least two.
struct BehaviorsTab {
    explicit BehaviorsTab(const GameFiles& files = DefaultFiles()) : game(files), tab(game.state, game.prompter) {
        FillLists(&tab, game.state);
    }
    QComboBox* list() { return Get<QComboBox>(&tab, "cmbPedBehavior"); }
    QListWidget* lst(const char* name) { return Get<QListWidget>(&tab, name); }
    void Click(const char* button) { Get<QPushButton>(&tab, button)->click(); }
    Game game;
    ui::TabPedBehaviors tab;
};

// ped.dat with the threat and avoid lines of one block replaced.
std::string PedDatWith(std::size_t headIndex, const std::string& threat, const std::string& avoid) {
    GameFiles f = DefaultFiles();
    f.peddat[headIndex + 1] = threat;
    f.peddat[headIndex + 2] = avoid;
    return CrLf(f.peddat);
}
constexpr std::size_t kCivMale = 4;

// Used and not-used names add up to seven for both kinds: CIVMALE has 2 + 5 threats and 1 + 6
// avoids. Its threats stand in the file as GANG1 COP but are shown sorted. PLAYER1 comes first in
// ped.dat, yet the type list opens on CIVFEMALE.
TEST(TabPedBehaviors, ShowsEveryListedNameOnceOnEachInnerTab) {
    BehaviorsTab t;
    EXPECT_EQ(t.list()->currentText(), "CIVFEMALE");
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), Names{});
    EXPECT_EQ(Items(t.lst("lstThreatsNotUsed")), kAll);
    Pick(t.list(), "CIVMALE");
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), (Names{"COP", "GANG1"}));
    EXPECT_EQ(Items(t.lst("lstThreatsNotUsed")), (Names{"CIVFEMALE", "CIVMALE", "EMERGENCY", "PLAYER1", "SPECIAL"}));
    EXPECT_EQ(Items(t.lst("lstAvoidsUsed")), Names{"EMERGENCY"});
    EXPECT_EQ(Items(t.lst("lstAvoidsNotUsed")).size(), 6u);
    auto* inner = Get<QTabWidget>(&t.tab, "tabPedBehavior");
    ASSERT_EQ(inner->count(), 2);
    EXPECT_EQ(inner->tabText(0), "Threats");
    EXPECT_EQ(inner->tabText(1), "Avoids");
}

// After a move the selection stays on the same row number, or goes to row 0 when that row is gone.
// Taking COP from row 2 of all seven names leaves EMERGENCY on row 2; taking SPECIAL from row 6
// leaves no row 6, so CIVFEMALE is selected.
TEST(TabPedBehaviors, MovingOneNameSelectsTheItemThatTakesItsPlace) {
    struct Case {
        const char* ped;
        const char* button;
        const char* from;
        const char* to;
        int row;  // selected before the move; -1 for none
        Names fromAfter;
        std::string selectedAfter;
        Names toAfter;
    };
    const Case cases[] = {
        // The last item: the first one is selected, not the new last.
        {"CIVMALE", "cmdThreatMoveToNotUsed", "lstThreatsUsed", "lstThreatsNotUsed", 1, {"COP"}, "COP",
         {"CIVFEMALE", "CIVMALE", "EMERGENCY", "GANG1", "PLAYER1", "SPECIAL"}},
        {"CIVMALE", "cmdThreatMoveToNotUsed", "lstThreatsUsed", "lstThreatsNotUsed", 0, {"GANG1"}, "GANG1",
         {"CIVFEMALE", "CIVMALE", "COP", "EMERGENCY", "PLAYER1", "SPECIAL"}},
        // The only item: nothing is left to select.
        {"COP", "cmdThreatMoveToNotUsed", "lstThreatsUsed", "lstThreatsNotUsed", 0, {}, "", kAll},
        {"CIVFEMALE", "cmdThreatMoveToUsed", "lstThreatsNotUsed", "lstThreatsUsed", 2,
         {"CIVFEMALE", "CIVMALE", "EMERGENCY", "GANG1", "PLAYER1", "SPECIAL"}, "EMERGENCY", {"COP"}},
        {"CIVFEMALE", "cmdThreatMoveToUsed", "lstThreatsNotUsed", "lstThreatsUsed", 6,
         {"CIVFEMALE", "CIVMALE", "COP", "EMERGENCY", "GANG1", "PLAYER1"}, "CIVFEMALE", {"SPECIAL"}},
        // Nothing selected: nothing moves.
        {"CIVFEMALE", "cmdThreatMoveToUsed", "lstThreatsNotUsed", "lstThreatsUsed", -1, kAll, "", {}},
        {"CIVMALE", "cmdThreatMoveToNotUsed", "lstThreatsUsed", "lstThreatsNotUsed", -1, {"COP", "GANG1"}, "",
         {"CIVFEMALE", "CIVMALE", "EMERGENCY", "PLAYER1", "SPECIAL"}},
        {"COP", "cmdAvoidMoveToNotUsed", "lstAvoidsUsed", "lstAvoidsNotUsed", 1, {"CIVFEMALE"}, "CIVFEMALE",
         {"CIVMALE", "COP", "EMERGENCY", "GANG1", "PLAYER1", "SPECIAL"}},
        {"COP", "cmdAvoidMoveToUsed", "lstAvoidsNotUsed", "lstAvoidsUsed", 0,
         {"EMERGENCY", "GANG1", "PLAYER1", "SPECIAL"}, "EMERGENCY", {"CIVFEMALE", "CIVMALE", "COP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ped) + " " + c.button + " row " + std::to_string(c.row));
        // A new tab and game for each case, since a move changes the lists the next case would
        // start from.
        BehaviorsTab t;
        Pick(t.list(), c.ped);
        // For -1 no row is touched, so the case also depends on a freshly picked type having
        // nothing selected.
        if (c.row >= 0) t.lst(c.from)->setCurrentRow(c.row);
        t.Click(c.button);
        EXPECT_EQ(Items(t.lst(c.from)), c.fromAfter);
        EXPECT_EQ(Selected(t.lst(c.from)), c.selectedAfter);
        EXPECT_EQ(Items(t.lst(c.to)), c.toAfter);
        // The moved name is not selected in its new list, so a second click the other way would
        // not bring it back.
        EXPECT_EQ(Selected(t.lst(c.to)), "");
    }
}

TEST(TabPedBehaviors, MovingAllEmptiesTheSourceAndLeavesTheOtherInnerTabAlone) {
    BehaviorsTab t;
    Pick(t.list(), "CIVMALE");
    // Taken before the avoid button is clicked, to prove that the threat lists keep both their
    // names and their order.
    const Names threatsUsed = Items(t.lst("lstThreatsUsed"));
    const Names threatsNotUsed = Items(t.lst("lstThreatsNotUsed"));
    t.Click("cmdAvoidMoveAllToUsed");
    EXPECT_EQ(Items(t.lst("lstAvoidsNotUsed")), Names{});
    EXPECT_EQ(Items(t.lst("lstAvoidsUsed")), kAll);
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), threatsUsed);
    EXPECT_EQ(Items(t.lst("lstThreatsNotUsed")), threatsNotUsed);
    t.Click("cmdThreatMoveAllToNotUsed");
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), Names{});
    EXPECT_EQ(Items(t.lst("lstThreatsNotUsed")), kAll);
    EXPECT_EQ(Items(t.lst("lstAvoidsUsed")), kAll);
}

// CIVFEMALE is added to COP and GANG1 and must be written in front of them, as the list shows it.
// Both lines change with a single Apply, and a successful save asks or reports nothing.
TEST(TabPedBehaviors, OneApplyStoresBothInnerTabsInListOrder) {
    BehaviorsTab t;
    Pick(t.list(), "CIVMALE");
    t.lst("lstThreatsNotUsed")->setCurrentRow(0);  // CIVFEMALE
    t.Click("cmdThreatMoveToUsed");
    t.Click("cmdAvoidMoveAllToUsed");
    t.Click("cmdPedBehaviorApply");
    EXPECT_EQ(t.game.Read("ped.dat"), PedDatWith(kCivMale, "    Threat CIVFEMALE COP GANG1",
                                                 "\tAvoid CIVFEMALE CIVMALE COP EMERGENCY GANG1 PLAYER1 SPECIAL"));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
}

// The file's gang1 and Cop must match GANG1 and COP whatever their case. The altered threat line
// needs no place in the expected file, because PedDatWith replaces that very line.
TEST(TabPedBehaviors, ApplyWritesNamesAlphabeticallyAndSpelledAsTheListFileSpellsThem) {
    GameFiles f = DefaultFiles();
    f.peddat[kCivMale + 1] = "    Threat gang1 Cop";
    BehaviorsTab t(f);
    Pick(t.list(), "CIVMALE");
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), (Names{"COP", "GANG1"}));
    t.Click("cmdPedBehaviorApply");
    EXPECT_EQ(t.game.Read("ped.dat"), PedDatWith(kCivMale, "    Threat COP GANG1", "\tAvoid EMERGENCY"));
}

// The comparison is by bytes, so even a blank left behind the keyword would fail.
TEST(TabPedBehaviors, ATypeWithoutThreatsIsWrittenWithTheKeywordAlone) {
    BehaviorsTab t;
    Pick(t.list(), "CIVMALE");
    t.Click("cmdThreatMoveAllToNotUsed");
    t.Click("cmdAvoidMoveAllToNotUsed");
    t.Click("cmdPedBehaviorApply");
    EXPECT_EQ(t.game.Read("ped.dat"), PedDatWith(kCivMale, "    Threat", "\tAvoid"));
}

// Two ways to have no type selected: `single` has one type, and FillLists selects only from two
// up; `none` has just PLAYER1, which the tab does not offer. The threat count is checked where a
// CIVMALE record exists: it must still be GANG1 and COP after all names were moved on screen.
TEST(TabPedBehaviors, ApplyWithNothingShownStoresAndWritesNothing) {
    GameFiles single = DefaultFiles();
    single.peddat = {"CIVMALE 1.0", "    Threat GANG1 COP", "\tAvoid EMERGENCY"};
    GameFiles none = DefaultFiles();
    none.peddat = {"# no editable type", "PLAYER1 0.0", "    Threat", "\tAvoid"};
    for (const GameFiles& f : {single, none}) {
        BehaviorsTab t(f);
        ASSERT_EQ(t.list()->currentIndex(), -1);
        const std::string before = t.game.Read("ped.dat");
        t.Click("cmdThreatMoveAllToUsed");
        t.Click("cmdPedBehaviorApply");
        EXPECT_EQ(t.game.Read("ped.dat"), before);
        EXPECT_TRUE(t.game.prompter.prompts.empty());
        if (const clsPedBehavior* b = t.game.state.colPedBehaviors.Find("CIVMALE")) {
            EXPECT_EQ(b->Threats.Count(), 2u);
        }
    }
}

TEST(TabPedBehaviors, AFailedSaveNamesTheFileAndKeepsTheRecordAsTheFileHasIt) {
    BehaviorsTab t;
    const std::string before = t.game.Read("ped.dat");
    Pick(t.list(), "CIVMALE");
    t.Click("cmdThreatMoveAllToUsed");
    {
        // Makes the save fail at its replace step. The hook lives only in this block, so the Apply
        // further down runs without it and can succeed.
        faults::ScopedHook hook([](std::string_view point, const std::filesystem::path&) {
            if (point == "replace.rename") throw Error("the file is locked");
        });
        t.Click("cmdPedBehaviorApply");
    }
    ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
    EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
    EXPECT_NE(t.game.prompter.prompts[0].text.find("ped.dat"), std::string::npos);
    EXPECT_EQ(t.game.Read("ped.dat"), before);
    // A busy cursor set for the save must be taken back on the failing path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), kAll);  // still there to try again
    // Leaving the type and returning fills the lists from the record again, which shows that the
    // failed Apply did not leave the seven threats in it.
    Pick(t.list(), "COP");
    Pick(t.list(), "CIVMALE");
    EXPECT_EQ(Items(t.lst("lstThreatsUsed")), (Names{"COP", "GANG1"}));
    t.Click("cmdThreatMoveAllToUsed");
    t.Click("cmdPedBehaviorApply");
    EXPECT_EQ(t.game.Read("ped.dat"),
              PedDatWith(kCivMale, "    Threat CIVFEMALE CIVMALE COP EMERGENCY GANG1 PLAYER1 SPECIAL",
                         "\tAvoid EMERGENCY"));
}

}  // namespace
