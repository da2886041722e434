// The Models and Heads tabs: previews, confirmations, and switches on a sample
// game checked through what the game itself would load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "core/faults.h"
#include "gameview.h"
#include "models/switch.h"
#include "ui/controls.h"
#include "ui/switchclick.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

struct SwitchTabs : ::testing::Test {
    SwitchTabs() { s.StoreGamePath(s.GameFolder()); }
    ui::frmMain& Up() {
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        s.prompter.prompts.clear();
        return *w;
    }
    const clsModel& Model(const std::string& id) { return ByIdIn(s.state.colModels, id); }
    const clsModel& Head(const std::string& id) { return ByIdIn(s.state.colHeads, id); }
    static const clsModel& ByIdIn(const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no catalogue entry " + id);
    }
    QComboBox* Combo(const char* name) { return Find<QComboBox>(w.get(), name); }
    void Click(const char* name) { Find<QPushButton>(w.get(), name)->click(); }
    std::string Archives() {
        std::string all;
        for (const char* f : {"models/gta3.dir", "models/gta3.img", "models/txd.dir", "models/txd.img"})
            all += ReadBytes(ResolveCase(s.game / f));
        return all;
    }

    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

QImage Shown(QLabel* box) { return box->pixmap().toImage().convertToFormat(QImage::Format_RGB888); }

TEST_F(SwitchTabs, PreviewIsTheEntrysOwnElseTheDataFoldersElseTheBuiltInPicture) {
    // An entry with a picture of its own, of a size unlike the others.
    QImage own(40, 90, QImage::Format_RGB888);
    own.fill(QColor(10, 200, 30));
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/army/preview.bmp").string()), "BMP"));
    const QImage dataPicture =
        QImage(QString::fromStdString((s.install / "data/preview.bmp").string())).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(dataPicture.isNull());
    Up();
    auto* pic = Find<QLabel>(w.get(), "picReplaceWith");

    Choose(Combo("cmbReplaceWith"), Model("army").sFullName);
    EXPECT_EQ(Shown(pic), own);
    EXPECT_EQ(pic->size(), QSize(40 + 4, 90 + 4));  // the picture and the box's border

    Choose(Combo("cmbReplaceWith"), Model("cop").sFullName);
    EXPECT_EQ(Shown(pic), dataPicture);

    fs::remove(s.install / "data/preview.bmp");
    Choose(Combo("cmbReplaceWith"), Model("medic").sFullName);
    EXPECT_EQ(Shown(pic), ui::NoPreviewPicture().toImage().convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(pic->size(), QSize(75 + 4, 150 + 4));
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(SwitchTabs, EachListLoadsItsOwnPictureBox) {
    QImage own(30, 30, QImage::Format_RGB888);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/swat/preview.bmp").string()), "BMP"));
    Up();
    Choose(Combo("cmbToReplace"), Model("swat").sFullName);
    EXPECT_EQ(Shown(Find<QLabel>(w.get(), "picToReplace")), own);
    EXPECT_NE(Shown(Find<QLabel>(w.get(), "picReplaceWith")), own);
}

struct ConfirmCase {
    const char* name;
    const char* tab;  // "models" or "heads"
    const char* replaceId;
    const char* withId;
};

class Confirmation : public SwitchTabs, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirmation, NamesTheEntriesAndNoChangesNothing) {
    const ConfirmCase& c = GetParam();
    const bool heads = std::string(c.tab) == "heads";
    Up();
    const clsModel& a = heads ? Head(c.replaceId) : Model(c.replaceId);
    const clsModel& b = heads ? Head(c.withId) : Model(c.withId);
    Choose(Combo(heads ? "cmbHeadToReplace" : "cmbToReplace"), a.sFullName);
    Choose(Combo(heads ? "cmbHeadReplaceWith" : "cmbReplaceWith"), b.sFullName);
    const std::string before = Archives();
    s.prompter.answers = {false};

    Click(heads ? "cmdHeadKerbmix" : "cmdKerbmix");

    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    const auto& p = s.prompter.prompts[0];
    EXPECT_TRUE(p.question);
    EXPECT_EQ(p.title, "Restore");
    const std::string expected =
        a.sId == b.sId
            ? "You have chosed to restore the original " + std::string(heads ? "head" : "model") + " for " + a.sName +
                  ".\r\n\r\nContinue ?"
            : "You have chosed to replace \r\n\r\n     -" + a.sName + "-\r\n\r\nwith \r\n\r\n     -" + b.sName +
                  "-\r\n\r\nContinue ?";
    EXPECT_EQ(p.text, expected);
    EXPECT_EQ(Archives(), before);
    EXPECT_TRUE(fs::exists(s.game / "skins"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, Confirmation,
                         ::testing::Values(ConfirmCase{"ModelRestore", "models", "cop", "cop"},
                                           ConfirmCase{"ModelReplace", "models", "cop", "army"},
                                           ConfirmCase{"HeadRestore", "heads", "tonyh", "tonyh"},
                                           ConfirmCase{"HeadReplace", "heads", "tonyh", "luigih"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchTabs, ModelSwitchMakesTheGameLoadTheReplacementAndLeavesThePlayersSkin) {
    Up();
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    Choose(Combo("cmbReplaceWith"), Model("army").sFullName);

    Click("cmdKerbmix");

    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
    EXPECT_EQ(s.prompter.prompts[1].text, "Switch successfull");
    gameview::GameView game(s.game);
    EXPECT_EQ(game.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".dff"))));
    EXPECT_EQ(game.TxdBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".txd"))));
    EXPECT_TRUE(game.Crashers().empty());
    // The skin covers the player alone.
    EXPECT_TRUE(fs::exists(s.game / "skins"));
    EXPECT_FALSE(fs::exists(s.game / "skins.old"));
    EXPECT_TRUE(fs::exists(ResolveCase(s.game / "models/generic/player.bmp")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The list to install describes the catalogue; the list to replace tells what the game loads.
    EXPECT_EQ(ui::S(Combo("cmbReplaceWith")->currentText()), Model("army").sFullName);
    EXPECT_EQ(Combo("cmbToReplace")->currentText().toStdString(), Model("cop").sFullName + "   \u2192 Soldier");
}

// The confirmation says what will be set aside or put back, the closing
// message what was; a restore of the player brings back what its switch set aside.
TEST_F(SwitchTabs, ThePlayersSwitchAndRestoreSetItsSkinAsideAndPutItBack) {
    struct Step {
        const char* tab;
        const char* target;
        const char* with;
        const char* asked;  // what the confirmation adds before "Continue ?"
        const char* told;   // how the closing message goes on after "Switch successfull"
        bool skins, picture;  // in place afterwards
    };
    const Step steps[] = {
        {"models", "player", "army",
         "The game paints the player's skin over this model, so the skins folder (moved to skins.old) and "
         "models\\generic\\player.bmp (renamed to player.bmp.old) will be set aside; restoring the model puts them back.",
         "The player's skin was set aside: ", false, false},
        {"models", "player", "player",
         "The player's skin set aside by a switch will be put back: skins.old back to skins and "
         "models\\generic\\player.bmp.old back to player.bmp.",
         "The player's skin set aside by a switch was put back: ", true, true},
        {"heads", "playerh", "tonyh",
         "The game paints the player's skin over this model, so models\\generic\\player.bmp (renamed to "
         "player.bmp.old) will be set aside; restoring the model puts it back.",
         "The player's skin was set aside: ", true, false},
        {"heads", "playerh", "playerh",
         "The player's skin set aside by a switch will be put back: models\\generic\\player.bmp.old back to "
         "player.bmp.",
         "The player's skin set aside by a switch was put back: ", true, true},
    };
    Up();
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.target) + " with " + st.with);
        const bool heads = std::string(st.tab) == "heads";
        const clsModel& a = heads ? Head(st.target) : Model(st.target);
        const clsModel& b = heads ? Head(st.with) : Model(st.with);
        Choose(Combo(heads ? "cmbHeadToReplace" : "cmbToReplace"), a.sFullName);
        Choose(Combo(heads ? "cmbHeadReplaceWith" : "cmbReplaceWith"), b.sFullName);
        s.prompter.prompts.clear();
        s.prompter.answers = {true};

        Click(heads ? "cmdHeadKerbmix" : "cmdKerbmix");

        ASSERT_EQ(s.prompter.prompts.size(), 2u);
        const std::string ask = s.prompter.prompts[0].text;
        EXPECT_TRUE(ask.ends_with(std::string(st.asked) + "\r\n\r\nContinue ?")) << ask;
        EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
        EXPECT_EQ(s.prompter.prompts[1].text.rfind("Switch successfull\r\n\r\n" + std::string(st.told), 0), 0u)
            << s.prompter.prompts[1].text;
        EXPECT_EQ(fs::exists(s.game / "skins"), st.skins);
        EXPECT_EQ(fs::exists(ResolveCase(s.game / "models/generic/player.bmp")), st.picture);
    }
    EXPECT_FALSE(fs::exists(s.game / "skins.old"));
}

TEST_F(SwitchTabs, HeadSwitchLeavesThePlayerSkinAlone) {
    Up();
    Choose(Combo("cmbHeadToReplace"), Head("tonyh").sFullName);
    Choose(Combo("cmbHeadReplaceWith"), Head("luigih").sFullName);

    Click("cmdHeadKerbmix");

    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
    gameview::GameView game(s.game);
    EXPECT_EQ(game.DffBytes("tonyh"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "heads", "luigih", ".dff"))));
    EXPECT_TRUE(fs::exists(s.game / "skins"));
    EXPECT_FALSE(fs::exists(s.game / "skins.old"));
    EXPECT_TRUE(fs::exists(s.game / "models/generic/player.bmp"));
}

TEST_F(SwitchTabs, AnIncompleteSwitchSaysWhatWasSwitchedInsteadOfSuccess) {
    // (Not army: its texture dictionary is what tells start-up the catalogue is extracted.)
    ASSERT_TRUE(fs::remove(CatalogueFile(s, "models", "medic", ".txd")));
    Up();
    const auto copTxdBefore = gameview::GameView(s.game).TxdBytes("cop");
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    Choose(Combo("cmbReplaceWith"), Model("medic").sFullName);

    Click("cmdKerbmix");

    std::vector<std::string> titles;
    for (const auto& p : s.prompter.prompts) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Restore", "Error", "Error"}));
    ASSERT_EQ(s.prompter.prompts.size(), 3u);
    EXPECT_EQ(s.prompter.prompts[1].text.rfind("Could not find ", 0), 0u);
    SwitchResult expected;
    expected.txd = HalfResult::SkippedMissingFile;
    expected.dff = HalfResult::Switched;
    EXPECT_EQ(s.prompter.prompts[2].text, expected.Describe());
    gameview::GameView game(s.game);
    EXPECT_EQ(game.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "medic", ".dff"))));
    EXPECT_EQ(game.TxdBytes("cop"), copTxdBefore);
}

TEST_F(SwitchTabs, AFailingArchiveIsReportedThePointerRestoredAndTheTabStaysUsable) {
    Up();
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    Choose(Combo("cmbReplaceWith"), Model("army").sFullName);
    {
        faults::ScopedHook fail([](std::string_view, const fs::path& file) {
            throw Error("Could not write " + file.string() + ": the disk is full.");
        });
        Click("cmdKerbmix");
    }
    ASSERT_GE(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts.back().title, "Error");
    for (const auto& p : s.prompter.prompts) EXPECT_NE(p.title, "Success!");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    s.prompter.prompts.clear();
    Click("cmdKerbmix");
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
}

TEST_F(SwitchTabs, WithoutAGameFolderOnlyTheOptionsHintIsShown) {
    Up();
    s.state.gameFolder.reset();
    const std::string before = Archives();
    for (const char* button : {"cmdKerbmix", "cmdHeadKerbmix"}) {
        SCOPED_TRACE(button);
        s.prompter.prompts.clear();
        Click(button);
        ASSERT_EQ(s.prompter.prompts.size(), 1u);
        EXPECT_EQ(s.prompter.prompts[0].title, "Error");
        EXPECT_EQ(s.prompter.prompts[0].text, "Please go in the options and specify your GTA3 path.");
    }
    EXPECT_EQ(Archives(), before);
}

struct MissingChoiceCase {
    const char* toReplace;
    const char* replaceWith;
    const char* button;
    bool clearReplace;  // which list is left without a selection
    const char* message;
};

class MissingChoice : public SwitchTabs, public ::testing::WithParamInterface<MissingChoiceCase> {};

TEST_P(MissingChoice, SaysWhichChoiceIsMissingAndSwitchesNothing) {
    const MissingChoiceCase& c = GetParam();
    Up();
    Combo(c.clearReplace ? c.toReplace : c.replaceWith)->setCurrentIndex(-1);
    const std::string before = Archives();

    Click(c.button);

    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Error");
    EXPECT_EQ(s.prompter.prompts[0].text, c.message);
    EXPECT_EQ(Archives(), before);
    EXPECT_TRUE(fs::exists(s.game / "skins"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MissingChoice,
    ::testing::Values(
        MissingChoiceCase{"cmbToReplace", "cmbReplaceWith", "cmdKerbmix", true, "Please choose the model to replace."},
        MissingChoiceCase{"cmbToReplace", "cmbReplaceWith", "cmdKerbmix", false,
                          "Please choose the model to put in its place."},
        MissingChoiceCase{"cmbHeadToReplace", "cmbHeadReplaceWith", "cmdHeadKerbmix", true,
                          "Please choose the head to replace."},
        MissingChoiceCase{"cmbHeadToReplace", "cmbHeadReplaceWith", "cmdHeadKerbmix", false,
                          "Please choose the head to put in its place."}),
    [](const auto& info) { return std::string(info.param.button) + (info.param.clearReplace ? "Replace" : "With"); });

TEST(SwitchTabsOneEntry, ACatalogueOfOneEntryLeavesBothListsUnselectedWithTheBuiltInPicture) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    // Only "army" stays in the model catalogue.
    for (const auto& entry : fs::directory_iterator(s.install / "data" / "models"))
        if (entry.is_directory() && entry.path().filename() != "army") fs::remove_all(entry.path());
    auto w = s.MakeMain();
    ASSERT_TRUE(w->Load());
    s.prompter.prompts.clear();
    for (const char* name : {"cmbToReplace", "cmbReplaceWith"}) {
        EXPECT_EQ(Find<QComboBox>(w.get(), name)->count(), 1) << name;
        EXPECT_EQ(Find<QComboBox>(w.get(), name)->currentIndex(), -1) << name;
    }
    for (const char* name : {"picToReplace", "picReplaceWith"})
        EXPECT_EQ(Shown(Find<QLabel>(w.get(), name)), ui::NoPreviewPicture().toImage().convertToFormat(QImage::Format_RGB888))
            << name;
    Find<QPushButton>(w.get(), "cmdKerbmix")->click();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].text, "Please choose the model to replace.");
}

}  // namespace
}  // namespace kerb::uitest
