/*
 * Drives the general ped tab through its own widgets and checks what Apply writes to default.ide,
 * what it leaves alone and which prompts appear. A test edits the fixture's lines, builds a
 * GeneralTab from them, picks a ped, changes its values and applies. The expected file is built
 * from the same lines with one replaced and compared as a whole, so a stray change to any other
 * line fails too.
 */
#include <QApplication>

#include "core/error.h"
#include "core/faults.h"
#include "harness.h"
#include "ui/tab_pedgeneral.h"

using namespace kerb;
using namespace kerb::uitest;

namespace {

struct GeneralTab {
    explicit GeneralTab(const GameFiles& files = DefaultFiles()) : game(files), tab(game.state, game.prompter) {
        FillLists(&tab, game.state);
    }
    QComboBox* list() { return Get<QComboBox>(&tab, "cmbPedDefault"); }
    QComboBox* stat() { return Get<QComboBox>(&tab, "cmbPedDefaultStat"); }
    QComboBox* anim() { return Get<QComboBox>(&tab, "cmbPedDefaultAnim"); }
    QCheckBox* car(int k) { return Get<QCheckBox>(&tab, Arr("chkCanDrive", k)); }
    // The numbers of the ticked boxes, which are also the bit numbers of the mask: {0, 1, 4} is 1
    // + 2 + 16, hex 13.
    std::vector<int> Ticked() {
        std::vector<int> out;
        for (int k = 0; k < 7; ++k)
            if (car(k)->isChecked()) out.push_back(k);
        return out;
    }
    int Enabled() {
        int n = 0;
        for (int k = 0; k < 7; ++k) n += car(k)->isEnabled();
        return n;
    }
    void Apply() { Get<QPushButton>(&tab, "cmdPedDefaultApply")->click(); }
    // Declared before the tab, which is built on its state and prompter: members are constructed
    // in this order and destroyed in reverse.
    Game game;
    ui::TabPedGeneral tab;
};

constexpr std::size_t kCopLine = 2;
// Works on a copy of f. A test that changed other lines, or saved before, passes its own f so that
// those lines are expected as well.
std::string IdeWith(std::size_t index, const std::string& line, GameFiles f = DefaultFiles()) {
    f.defaultide[index] = line;
    return CrLf(f.defaultide);
}
// A value its list does not offer has no index and is shown as the placeholder text instead.
QString ShownText(QComboBox* b) { return b->currentIndex() < 0 ? b->placeholderText() : b->currentText(); }

TEST(TabPedGeneral, ShowsTheFirstPedAndEachPickedOne) {
    GeneralTab t;
    EXPECT_EQ(t.list()->currentText(), "cop");
    EXPECT_EQ(t.stat()->currentText(), "COP");
    EXPECT_EQ(t.anim()->currentText(), "man");
    Pick(t.list(), "prostitute");
    EXPECT_EQ(t.stat()->currentText(), "CIVFEMALE");
    EXPECT_EQ(t.anim()->currentText(), "sexywoman");
    // Big Car (5) stands below Taxi Car (6).
    EXPECT_GT(t.car(5)->y(), t.car(6)->y());
    EXPECT_GT(t.car(6)->y(), t.car(4)->y());
}

TEST(TabPedGeneral, CarBoxesFollowTheMaskAndApplyWritesTheirSum) {
    struct Case {
        const char* stored;
        std::vector<int> ticked;
        const char* written;
    };
    // Masks are hexadecimal. 80 sets only bit 7, which has no box, yet it is expected to show all
    // seven ticked and to be written as 7f, the sum of the boxes.
    const Case cases[] = {
        {"13", {0, 1, 4}, "13"},
        {"7f", {0, 1, 2, 3, 4, 5, 6}, "7f"},
        {"7F", {0, 1, 2, 3, 4, 5, 6}, "7F"},  // the same mask: the file keeps its spelling
        {"80", {0, 1, 2, 3, 4, 5, 6}, "7f"},
        {"0", {}, "0"},
        {"40", {6}, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GameFiles f = DefaultFiles();
        f.defaultide[kCopLine] = std::string("1, cop, cop, cop, COP, man, ") + c.stored;
        GeneralTab t(f);
        EXPECT_EQ(t.Ticked(), c.ticked);
        t.Apply();
        EXPECT_EQ(t.game.Read("default.ide"), IdeWith(kCopLine, std::string("1, cop, cop, cop, COP, man, ") + c.written));
    }
}

TEST(TabPedGeneral, ApplyStoresTheChosenTypeWalkAndCars) {
    GeneralTab t;
    Pick(t.list(), "male01");
    Pick(t.stat(), "PLAYER");
    Pick(t.anim(), "oldman");
    t.car(0)->setChecked(false);
    t.car(5)->setChecked(true);
    t.Apply();
    // The stored 1f is 31; without box 0 (1) and with box 5 (32) it becomes 62, hex 3e.
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(3, "7, male01, male01, male01, PLAYER, oldman, 3e"));
    Pick(t.list(), "cop");
    for (int k = 0; k < 7; ++k) t.car(k)->setChecked(true);
    t.Apply();
    GameFiles f = DefaultFiles();
    // The second save has to keep the line written by the first.
    f.defaultide[3] = "7, male01, male01, male01, PLAYER, oldman, 3e";
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(kCopLine, "1, cop, cop, cop, COP, man, 7f", f));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
}

TEST(TabPedGeneral, CarBoxesAreLockedForExactlyTheTwoProstituteNames) {
    struct Case {
        const char* name;
        bool locked;
    };
    // The match is on the whole name and its case, so Prostitute and prostitute3 stay unlocked.
    for (const Case& c : {Case{"prostitute", true}, Case{"prostitute2", true}, Case{"Prostitute", false},
                          Case{"prostitute3", false}}) {
        SCOPED_TRACE(c.name);
        GameFiles f = DefaultFiles();
        const std::string n = c.name;
        f.defaultide[4] = "30, " + n + ", " + n + ", " + n + ", CIVFEMALE, sexywoman, 13";
        // Replaces the default prostitute2 line, so that this name is not listed twice when it is
        // the case under test.
        f.defaultide[5] = "31, hmost, hmost, hmost, CIVFEMALE, sexywoman, 1";
        GeneralTab t(f);
        EXPECT_EQ(t.Enabled(), 7);
        Pick(t.list(), c.name);
        EXPECT_EQ(t.Enabled(), c.locked ? 0 : 7);
        // Locked boxes still show the mask and Apply writes what they show.
        EXPECT_EQ(t.Ticked(), (std::vector<int>{0, 1, 4}));
        t.Apply();
        EXPECT_EQ(t.game.Read("default.ide"), CrLf(f.defaultide));
        Pick(t.list(), "cop");
        EXPECT_EQ(t.Enabled(), 7);
    }
}

TEST(TabPedGeneral, AWalkStylePaddedWithSpacesIsMatchedAndStoredAsTheFileReadsIt) {
    GameFiles f = DefaultFiles();
    f.walkstyles[2] = " sexywoman ";
    GeneralTab t(f);
    Pick(t.list(), "prostitute");
    EXPECT_EQ(t.anim()->currentText(), " sexywoman ");
    // A new type makes the saved line differ, which proves that Apply wrote it; the walk is stored
    // without the spaces its list entry has.
    Pick(t.stat(), "COP");
    t.Apply();
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(4, "30, prostitute, prostitute, prostitute, COP, sexywoman, 0", f));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
    EXPECT_EQ(t.game.state.colPedDefaults.Get("prostitute").sAnim, "sexywoman");
}

TEST(TabPedGeneral, ATypeOrWalkTheListsDoNotOfferIsShownAndKept) {
    GameFiles f = DefaultFiles();
    f.defaultide[kCopLine] = "1, cop, cop, cop, GANGSTER, zombie, 13";
    GeneralTab t(f);
    Pick(t.list(), "male01");
    Pick(t.list(), "cop");
    EXPECT_EQ(ShownText(t.stat()), "GANGSTER");
    EXPECT_EQ(ShownText(t.anim()), "zombie");
    EXPECT_EQ(t.stat()->currentIndex(), -1);
    // Clearing box 4 takes 16 from hex 13 and leaves 3, while the type and walk are written back
    // although neither is in its list.
    t.car(4)->setChecked(false);
    t.Apply();
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(kCopLine, "1, cop, cop, cop, GANGSTER, zombie, 3", f));
    Pick(t.stat(), "COP");
    t.Apply();
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(kCopLine, "1, cop, cop, cop, COP, zombie, 3", f));
}

TEST(TabPedGeneral, ASaveThatBreaksARuleOfTheGameSaysSoAfterwards) {
    GameFiles f = DefaultFiles();
    f.walkstyles.push_back("moonwalk");  // not one the game accepts
    // A line that breaks no rule before the save (the game knows the ped type COP).
    f.defaultide[kCopLine] = "1, cop, cop, COP, COP, man, 13";
    GeneralTab t(f);
    Pick(t.list(), "cop");
    Pick(t.anim(), "moonwalk");
    t.Apply();
    // The rule check does not hold the save back: the line is in the file, and the prompt comes on
    // top of it.
    EXPECT_EQ(t.game.Read("default.ide"), IdeWith(kCopLine, "1, cop, cop, COP, COP, moonwalk, 13", f));
    ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
    EXPECT_EQ(t.game.prompter.prompts[0].title, "Check game files");
    EXPECT_NE(t.game.prompter.prompts[0].text.find("the animation group moonwalk"), std::string::npos)
        << t.game.prompter.prompts[0].text;
    // A save that breaks nothing new says nothing.
    Pick(t.anim(), "man");
    t.Apply();
    EXPECT_EQ(t.game.prompter.prompts.size(), 1u);
}

TEST(TabPedGeneral, ApplyWithNoPedStoresAndWritesNothing) {
    GameFiles f = DefaultFiles();
    f.defaultide = {"# no ped lines", "peds", "end"};
    GeneralTab t(f);
    ASSERT_EQ(t.list()->count(), 0);
    // Gives Apply a change it could store, so the untouched file shows that the lack of a ped is
    // what stops it.
    t.car(2)->setChecked(true);
    t.Apply();
    EXPECT_EQ(t.game.Read("default.ide"), CrLf(f.defaultide));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
}

TEST(TabPedGeneral, AFailedSaveNamesTheFileAndKeepsThePedAsTheFileHasIt) {
    GeneralTab t;
    const std::string before = t.game.Read("default.ide");
    Pick(t.stat(), "PLAYER");
    t.car(3)->setChecked(true);
    {
        // Makes the save fail at its rename step. The inner block ends the hook right after Apply,
        // so that later file work is not affected.
        faults::ScopedHook hook([](std::string_view point, const std::filesystem::path&) {
            if (point == "replace.rename") throw Error("the file is locked");
        });
        t.Apply();
    }
    ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
    EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
    EXPECT_NE(t.game.prompter.prompts[0].text.find("default.ide"), std::string::npos);
    EXPECT_EQ(t.game.Read("default.ide"), before);
    // No wait cursor may be left behind when a save fails.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Picking another ped and coming back makes the tab show the stored cop again: COP and hex 13,
    // not the PLAYER and box 3 that failed to save.
    Pick(t.list(), "male01");
    Pick(t.list(), "cop");
    EXPECT_EQ(t.stat()->currentText(), "COP");
    EXPECT_EQ(t.Ticked(), (std::vector<int>{0, 1, 4}));
}

}  // namespace
