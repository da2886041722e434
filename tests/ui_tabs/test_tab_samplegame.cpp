// The ped tabs over the sample game: every entry picked and applied without an
// edit must leave every record as loaded, in memory and in the files.
#include <algorithm>
#include <filesystem>
#include <random>

#include "core/paths.h"
#include "core/text.h"
#include "harness.h"
#include "samplegame/samplegame.h"
#include "ui/frmmain.h"
#include "ui/tabheader.h"
#include "support/samplecopy.h"

using namespace kerb;
using namespace kerb::uitest;
namespace fs = std::filesystem;

namespace {

// Pairs a copy of the sample game with a settings store that names its path. Both live as long as
// this object, so the window can save into the copy and a later Load reads the saved files.
class SampleInstall {
public:
    SampleInstall() {
        App();
        store.Write(kAppName, kSection, kKeyGTA3Path, copy_.GameText());
    }
    // Fills the given state from the copy as it is on disk at that moment. Called before and after
    // the saves, it gives the two sides of the comparison.
    void Load(AppState& state) {
        state.install = Installation(copy_.install);
        LoadAllData(state, store);
    }
    MemorySettingsStore store;

private:
    // Declared after store, yet already built when the constructor body runs, so its GameText()
    // can be written to the store there.
    kerb::testing::SampleCopy copy_{"kerb-uitabs-sample"};
};

// Threats and avoids are written in list order, so only the set of names counts.
std::vector<std::string> NameSet(const TextCollection& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(FoldCase(n.value));
    std::sort(out.begin(), out.end());
    return out;
}

// Compares records by position, so a changed order fails as well. The count is asserted before
// each loop, which keeps At(i) in range. A failed assertion leaves this helper but not the calling
// test, so the second comparison still runs.
void ExpectSameRecords(const AppState& want, const AppState& got, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.colPedStats.Count(), want.colPedStats.Count());
    for (std::size_t i = 0; i < want.colPedStats.Count(); ++i) {
        // The fields are compared as one tuple, so a record gives at most one failure, labelled
        // with its id. A field left out of the tuples would go unchecked.
        const clsPedStat &a = want.colPedStats.At(i), &b = got.colPedStats.At(i);
        EXPECT_EQ(std::tie(a.sId, a.rFleeDist, a.rHeadingRate, a.nFear, a.nTemper, a.nLawfull, a.nSexiness, a.rAtkStr,
                           a.rDefWeak, a.nFlags),
                  std::tie(b.sId, b.rFleeDist, b.rHeadingRate, b.nFear, b.nTemper, b.nLawfull, b.nSexiness, b.rAtkStr,
                           b.rDefWeak, b.nFlags))
            << a.sId;
    }
    ASSERT_EQ(got.colPedBehaviors.Count(), want.colPedBehaviors.Count());
    for (std::size_t i = 0; i < want.colPedBehaviors.Count(); ++i) {
        const clsPedBehavior &a = want.colPedBehaviors.At(i), &b = got.colPedBehaviors.At(i);
        EXPECT_EQ(a.sId, b.sId);
        EXPECT_EQ(NameSet(a.Threats), NameSet(b.Threats)) << a.sId;
        EXPECT_EQ(NameSet(a.Avoids), NameSet(b.Avoids)) << a.sId;
    }
    ASSERT_EQ(got.colPedGroups.Count(), want.colPedGroups.Count());
    for (std::size_t i = 0; i < want.colPedGroups.Count(); ++i) {
        EXPECT_EQ(want.colPedGroups.At(i).sId, got.colPedGroups.At(i).sId);
        // Unlike threats and avoids, the members are compared in order, since each place in a
        // group has its own box.
        EXPECT_EQ(want.colPedGroups.At(i).sPeds, got.colPedGroups.At(i).sPeds) << want.colPedGroups.At(i).sId;
    }
    ASSERT_EQ(got.colPedDefaults.Count(), want.colPedDefaults.Count());
    for (std::size_t i = 0; i < want.colPedDefaults.Count(); ++i) {
        const clsPedDefault &a = want.colPedDefaults.At(i), &b = got.colPedDefaults.At(i);
        EXPECT_EQ(std::tie(a.nId, a.sId, a.sModel, a.sTXD, a.sStat, a.sAnim, a.nCarCanDrive),
                  std::tie(b.nId, b.sId, b.sModel, b.sTXD, b.sStat, b.sAnim, b.nCarCanDrive))
            << a.sId;
    }
}

TEST(PedTabsOnTheSampleGame, ApplyingEveryEntryWithoutAnEditKeepsEveryRecord) {
    SampleInstall install;
    AppState loaded;
    install.Load(loaded);
    // Two records or more are needed in each list, or the walk below could not reach a record from
    // a different one.
    ASSERT_GT(loaded.colPedStats.Count(), 1u);
    ASSERT_GT(loaded.colPedBehaviors.Count(), 1u);
    ASSERT_GT(loaded.colPedGroups.Count(), 1u);
    ASSERT_GT(loaded.colPedDefaults.Count(), 1u);

    // A second, separate load for the window to work on; loaded stays untouched as the reference.
    AppState state;
    install.Load(state);
    RecordingPrompter prompter;
    ui::frmMain w(state, install.store, prompter, [](const std::string&, const std::string&, QWidget*, const ui::BrowsePlaces&) {
        return std::string();
    });
    w.FillLists();
    // The pages built as their tabs are first opened.
    w.Tabs()->BuildAll();
    const std::pair<const char*, const char*> tabs[] = {{"cmbPedStat", "cmdPedStatApply"},
                                                        {"cmbPedBehavior", "cmdPedBehaviorApply"},
                                                        {"cmbPedGroup", "cmdPedGroupApply"},
                                                        {"cmbPedDefault", "cmdPedDefaultApply"}};
    for (const auto& [list, apply] : tabs) {
        QComboBox* box = Get<QComboBox>(&w, list);
        QPushButton* button = Get<QPushButton>(&w, apply);
        // Backwards, so each record follows a different one than at start-up.
        for (int i = box->count() - 1; i >= 0; --i) {
            // With three entries the order is 2, 1, 0. Filling the lists shows entry 0, so
            // starting from the end makes each step a real change of selection that refills the
            // page before Apply is clicked.
            box->setCurrentIndex(i);
            button->click();
        }
    }
    // A refused or failed save leaves the records unchanged, and the comparisons below would pass.
    // Any message therefore counts as a failure and is printed.
    for (const auto& p : prompter.prompts) ADD_FAILURE() << p.title << ": " << p.text;
    ExpectSameRecords(loaded, state, "in memory");
    // Read afresh from disk, because the records in memory could be right while the written files
    // are not.
    AppState reread;
    install.Load(reread);
    ExpectSameRecords(loaded, reread, "read back from the files");
}

}  // namespace
