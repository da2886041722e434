// FillLists: every list of the six tabs gets its collection in sorted order,
// and the first entry is selected only above each list's own threshold.
#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>

#include "ui/sortedlist.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Entry texts given out of order, in several letter cases.
const std::vector<std::string> kNames = {"b_one", "C_two", "a_three"};

// Every collection holds the first `n` names; each record refers to the name
// that sorts first, so the handlers that set other lists keep them at entry 0.
void Fill(AppState& st, std::size_t n) {
    const std::vector<std::string> names(kNames.begin(), kNames.begin() + static_cast<long>(n));
    std::string first;
    for (const auto& name : names)
        if (first.empty() || ui::SortsBefore(ui::Q(name), ui::Q(first))) first = name;
    for (const auto& name : names) {
        clsModel m{st.install.ModelsText() + Sep() + name + Sep(), name + "   [" + name + "]", name, name};
        st.colModels.Add(m.sFullName, m);
        st.colHeads.Add(m.sFullName, m);
        clsPedStat stat;
        stat.sId = name;
        st.colPedStats.Add(name, stat);
        clsPedBehavior behavior;
        behavior.sId = name;
        st.colPedBehaviors.Add(name, behavior);
        clsPedGroup group;
        group.sId = name;
        group.sPeds.fill(first);
        st.colPedGroups.Add(name, group);
        st.colThreatAvoidNames.Add(name, name);
        st.colGroupPedNames.Add(name, name);
        st.colWalkStyles.Add(name, name);
        clsPedDefault def;
        def.sId = name;
        def.sStat = first;
        def.sAnim = first;
        def.sModel = name;
        def.sTXD = name;
        st.colPedDefaults.Add(name, def);
    }
}

struct ListCase {
    const char* combo;
    int threshold;  // selected only with more entries than this
};

const ListCase kLists[] = {
    {"cmbToReplace", 1},      {"cmbReplaceWith", 1},     {"cmbHeadToReplace", 1},  {"cmbHeadReplaceWith", 1},
    {"cmbPedStat", 1},        {"cmbPedBehavior", 1},     {"cmbPedGroup", 1},       {"cmbPedInGroup(0)", 0},
    {"cmbPedInGroup(1)", 0},  {"cmbPedInGroup(2)", 0},   {"cmbPedInGroup(3)", 0},  {"cmbPedInGroup(4)", 0},
    {"cmbPedInGroup(5)", 0},  {"cmbPedInGroup(6)", 0},   {"cmbPedInGroup(7)", 0},  {"cmbPedDefaultStat", 0},
    {"cmbPedDefaultAnim", 0}, {"cmbPedDefault", 0},
};

class FillLists : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FillLists, FillsSortedAndSelectsAboveEachThreshold) {
    App();
    TempFolder temp;
    MemorySettingsStore store;
    RecordingPrompter prompter;
    AppState st;
    st.install = Installation(temp.path());

    const std::size_t n = GetParam();
    Fill(st, n);
    ui::frmMain w(st, store, prompter, {});

    // Until FillLists selects, nothing is selected.
    for (const ListCase& c : kLists) {
        auto* box = Find<QComboBox>(&w, c.combo);
        ASSERT_NE(box, nullptr) << c.combo;
        EXPECT_EQ(box->currentIndex(), -1) << c.combo;
    }
    w.FillLists();

    std::vector<std::string> sorted(kNames.begin(), kNames.begin() + static_cast<long>(n));
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return ui::SortsBefore(ui::Q(a), ui::Q(b)); });
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.combo);
        auto* box = Find<QComboBox>(&w, c.combo);
        ASSERT_EQ(box->count(), static_cast<int>(n));
        const bool models = std::string(c.combo).find("Replace") != std::string::npos;
        for (int i = 0; i < box->count(); ++i) {
            const std::string expected = models ? sorted[i] + "   [" + sorted[i] + "]" : sorted[i];
            EXPECT_EQ(ui::S(box->itemText(i)), expected);
        }
        EXPECT_EQ(box->currentIndex(), static_cast<int>(n) > c.threshold ? 0 : -1);
    }
    EXPECT_TRUE(prompter.prompts.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, FillLists, ::testing::Values(0u, 1u, 3u),
                         [](const auto& info) { return std::to_string(info.param) + "_entries"; });

// A list filled in one go holds what one insert after another gives, ties
// of letter case and equal texts included, and selects nothing on the way.
TEST(SortedFill, AtOnceAsOneInsertAfterAnother) {
    App();
    struct Case {
        const char* what;
        std::vector<std::string> before;  // already in the list; the first selected
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"an empty list", {}, {"b", "B", "a", "\xE4", "A", "b", "_x", "10", "9", ""}},
        {"a list holding entries", {"m", "B"}, {"b", "M", "a", "m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QComboBox atOnce, oneByOne;
        for (QComboBox* box : {&atOnce, &oneByOne}) {
            for (const std::string& t : c.before) ui::InsertSorted(box, ui::Q(t));
            if (!c.before.empty()) box->setCurrentIndex(ui::IndexOfExact(box, ui::Q(c.before.front())));
        }
        int changes = 0;
        QObject::connect(&atOnce, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
        std::vector<const std::string*> texts;
        for (const std::string& t : c.texts) texts.push_back(&t);
        ui::AddSorted(&atOnce, texts);
        for (const std::string& t : c.texts) ui::InsertSorted(&oneByOne, ui::Q(t));

        ASSERT_EQ(atOnce.count(), oneByOne.count());
        for (int i = 0; i < atOnce.count(); ++i) EXPECT_EQ(atOnce.itemText(i), oneByOne.itemText(i)) << i;
        EXPECT_EQ(atOnce.currentIndex(), oneByOne.currentIndex());
        EXPECT_EQ(atOnce.currentText(), c.before.empty() ? QString() : ui::Q(c.before.front()));
        EXPECT_EQ(changes, 0);
    }
}

}  // namespace
}  // namespace kerb::uitest
