/*
 * Drives the ped groups page through its own widgets and checks both what it shows and what it
 * writes. A test builds a GroupsTab over a set of game files, picks a group or a member name,
 * clicks Apply, then compares the whole text of pedgrp.dat, so a change to a neighbouring line or
 * to the tabs between names fails too. Going to another group and back is how a test learns what
 * the stored record holds, because the boxes are then filled from it again. Error messages are
 * collected by the prompter in game instead of being shown.
 */
#include <QApplication>

#include "core/error.h"
#include "core/faults.h"
#include "harness.h"
#include "ui/tab_pedgroups.h"

using namespace kerb;
using namespace kerb::uitest;

namespace {

using Names = std::vector<std::string>;

struct GroupsTab {
    explicit GroupsTab(const GameFiles& files = DefaultFiles()) : game(files), tab(game.state, game.prompter) {
        // expandedTo takes the larger value for width and height separately, so the page gets its
        // size hint but is at least 361 by 349.
        tab.resize(tab.sizeHint().expandedTo(QSize(361, 349)));
        FillLists(&tab, game.state);
    }
    QComboBox* list() { return Get<QComboBox>(&tab, "cmbPedGroup"); }
    QComboBox* member(int k) { return Get<QComboBox>(&tab, Arr("cmbPedInGroup", k)); }
    // What each member box shows: its entry, or the stored name it does not offer.
    Names Shown() {
        Names out;
        for (int k = 0; k < 8; ++k) {
            QComboBox* b = member(k);
            out.push_back((b->currentIndex() < 0 ? b->placeholderText() : b->currentText()).toStdString());
        }
        return out;
    }
    std::vector<bool> Red() {
        std::vector<bool> out;
        for (int k = 0; k < 8; ++k) out.push_back(RedPixels(member(k)) > 0);
        return out;
    }
    void Apply() { Get<QPushButton>(&tab, "cmdPedGroupApply")->click(); }
    // game must stay above tab: members are built in declaration order and the tab is constructed
    // from game.state and game.prompter. The reverse order of destruction also lets the tab go
    // first.
    Game game;
    ui::TabPedGroups tab;
};

std::string GroupsWith(std::size_t index, const std::string& line) {
    GameFiles f = DefaultFiles();
    f.pedgrp[index] = line;
    return CrLf(f.pedgrp);
}

TEST(TabPedGroups, ShowsTheGroupsNamesAndColoursExactlyMale01Red) {
    GroupsTab t;
    EXPECT_EQ(t.list()->currentText(), "BUSINESS");
    EXPECT_EQ(t.Shown(), (Names{"b_man1", "b_wom1", "cas_man", "cas_wom", "hmyst", "hfyst", "male01", "hmost"}));
    EXPECT_EQ(t.Red(), (std::vector<bool>{false, false, false, false, false, false, true, false}));
    // This group has no male01, so box 6 must lose the red it had for BUSINESS.
    Pick(t.list(), "RESIDENTIAL");
    EXPECT_EQ(t.Shown(), (Names{"hfyst", "hmyst", "b_wom1", "hmost", "b_man1", "cas_wom", "cas_man", "hmyst"}));
    EXPECT_EQ(t.Red(), std::vector<bool>(8, false));
    Pick(t.member(2), "male01");
    EXPECT_TRUE(RedPixels(t.member(2)) > 0);
    Pick(t.member(2), "hfyst");
    EXPECT_EQ(RedPixels(t.member(2)), 0);
    // No member box holds male01 at this point, so this red belongs to the label itself.
    EXPECT_TRUE(RedPixels(Get<QLabel>(&t.tab, "Label20")) > 0);
}

TEST(TabPedGroups, OnlyTheExactNameMale01IsRed) {
    struct Case {
        const char* name;
        bool red;
    };
    for (const Case& c : {Case{"male01", true}, Case{"Male01", false}, Case{"male02", false}}) {
        SCOPED_TRACE(c.name);
        GameFiles f = DefaultFiles();
        // The spelling goes into the catalogue as well as the group line, so box 6 holds it as an
        // offered entry.
        f.catalogue[6] = c.name;
        f.pedgrp[1] = "b_man1,\t\tb_wom1,\t\tcas_man,\tcas_wom,\thmyst,\t\thfyst,\t\t" + std::string(c.name) +
                      ",\t\thmost\t\t\t# BUSINESS";
        GroupsTab t(f);
        // Guards the colour check: the name must reach the box with its case unchanged, or the
        // Male01 case would prove nothing.
        ASSERT_EQ(t.Shown()[6], c.name);
        EXPECT_EQ(RedPixels(t.member(6)) > 0, c.red);
    }
}

TEST(TabPedGroups, ApplyStoresTheEightChoicesAndWritesEveryGroup) {
    GroupsTab t;
    Pick(t.member(0), "hmyst");
    Pick(t.member(7), "male01");
    t.Apply();
    // Two names change in the BUSINESS line. A group may repeat a name, so male01 now stands in
    // places 6 and 7.
    EXPECT_EQ(t.game.Read("pedgrp.dat"),
              GroupsWith(1, "hmyst,\t\tb_wom1,\t\tcas_man,\tcas_wom,\thmyst,\t\thfyst,\t\tmale01,\t\tmale01\t\t\t# BUSINESS"));
    EXPECT_TRUE(t.game.prompter.prompts.empty());
    // Another group and back shows what was stored.
    Pick(t.list(), "RESIDENTIAL");
    Pick(t.list(), "BUSINESS");
    EXPECT_EQ(t.Shown()[0], "hmyst");
    EXPECT_EQ(t.Shown()[7], "male01");
}

TEST(TabPedGroups, ANameTheBoxesDoNotOfferIsShownAndKept) {
    GroupsTab t;  // BUSINESS shown first: box 0 holds b_man1
    Pick(t.list(), "STATION");
    // cop is not among the entries, so the box must drop to no selection. If it stayed on b_man1
    // from BUSINESS, that name would be shown in place of cop.
    EXPECT_EQ(t.member(0)->currentIndex(), -1);
    EXPECT_EQ(t.Shown()[0], "cop");
    // The edit is in another box, so Apply has to write cop back although box 0 has no entry
    // selected.
    Pick(t.member(7), "hmost");
    t.Apply();
    EXPECT_EQ(t.game.Read("pedgrp.dat"),
              GroupsWith(3, "cop,\t\tb_man1,\t\thmyst,\t\thfyst,\t\tcas_man,\tcas_wom,\tb_wom1,\t\thmost\t\t\t# STATION"));
    // Picking an offered name replaces it in its place; the tabs after it stay.
    Pick(t.member(0), "cas_wom");
    t.Apply();
    // Spacing belongs to the place and not to the name: the new cas_wom keeps the two tabs that
    // followed cop, while the cas_wom in place 5 still has one.
    EXPECT_EQ(
        t.game.Read("pedgrp.dat"),
        GroupsWith(3, "cas_wom,\t\tb_man1,\t\thmyst,\t\thfyst,\t\tcas_man,\tcas_wom,\tb_wom1,\t\thmost\t\t\t# STATION"));
}

TEST(TabPedGroups, TheColourFollowsAnUnofferedNameFromGroupToGroup) {
    // Without a male01 folder the name is not offered, yet a group may still use it.
    GameFiles f = DefaultFiles();
    f.catalogue.erase(f.catalogue.begin() + 6);
    f.pedgrp.insert(f.pedgrp.begin() + 1,
                    "male01,\t\tb_man1,\t\thmyst,\t\thfyst,\t\tcas_man,\tcas_wom,\tb_wom1,\t\thmost\t\t\t# DOCKS");
    GroupsTab t(f);
    // cop and male01 are both unoffered, so box 0 stays at index -1 through these switches. A
    // colour refreshed just on a change of index would go stale here; it has to follow the name
    // shown.
    Pick(t.list(), "STATION");
    ASSERT_EQ(t.Shown()[0], "cop");
    EXPECT_EQ(RedPixels(t.member(0)), 0);
    Pick(t.list(), "DOCKS");
    ASSERT_EQ(t.Shown()[0], "male01");
    EXPECT_GT(RedPixels(t.member(0)), 0);
    Pick(t.list(), "STATION");
    EXPECT_EQ(RedPixels(t.member(0)), 0);
}

TEST(TabPedGroups, ApplyWithNothingShownStoresAndWritesNothing) {
    GameFiles single = DefaultFiles();
    single.pedgrp = {"# one group",
                     "b_man1,\t\tb_wom1,\t\tcas_man,\tcas_wom,\thmyst,\t\thfyst,\t\tmale01,\t\thmost\t\t\t# BUSINESS"};
    GameFiles none = DefaultFiles();
    none.pedgrp = {"# no groups"};
    for (const GameFiles& f : {single, none}) {
        GroupsTab t(f);
        ASSERT_EQ(t.list()->currentIndex(), -1);
        EXPECT_EQ(t.Shown()[0], "b_man1");  // the member boxes already show their first entry
        const std::string before = t.game.Read("pedgrp.dat");
        // The member boxes can be edited with no group selected, and that choice must not end up
        // in BUSINESS.
        Pick(t.member(0), "hmyst");
        t.Apply();
        EXPECT_EQ(t.game.Read("pedgrp.dat"), before);
        EXPECT_TRUE(t.game.prompter.prompts.empty());
        // Find gives null for the file without groups, so the record in memory is checked for the
        // single group.
        if (const clsPedGroup* g = t.game.state.colPedGroups.Find("BUSINESS")) {
            EXPECT_EQ(g->sPeds[0], "b_man1");
        }
    }
}

TEST(TabPedGroups, AFailedSaveNamesTheFileAndKeepsTheGroupAsTheFileHasIt) {
    GroupsTab t;
    const std::string before = t.game.Read("pedgrp.dat");
    Pick(t.member(0), "hmyst");
    {
        // Throws at the rename step of replacing the file. The hook lives just for this block, so
        // the checks below run without it.
        faults::ScopedHook hook([](std::string_view point, const std::filesystem::path&) {
            if (point == "replace.rename") throw Error("the file is locked");
        });
        t.Apply();
    }
    ASSERT_EQ(t.game.prompter.prompts.size(), 1u);
    EXPECT_EQ(t.game.prompter.prompts[0].title, "Error");
    EXPECT_NE(t.game.prompter.prompts[0].text.find("pedgrp.dat"), std::string::npos);
    EXPECT_EQ(t.game.Read("pedgrp.dat"), before);
    // The error path must restore the cursor too, or the application would be left with an
    // override cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Leaving the group and returning refills the boxes from memory, which shows that the failed
    // hmyst did not stay in the record.
    Pick(t.list(), "RESIDENTIAL");
    Pick(t.list(), "BUSINESS");
    EXPECT_EQ(t.Shown()[0], "b_man1");
}

}  // namespace
