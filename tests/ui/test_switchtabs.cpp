// The Models and Heads tabs: previews, confirmations, and switches on a sample
// game checked through what the game itself would load.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "core/faults.h"
#include "gameview.h"
#include "models/switch.h"
#include "session/setarchive.h"
#include "ui/controls.h"
#include "ui/switchclick.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// The folder is stored in the constructor, so start-up raises no question about it. Tests that
// change files for start-up to see do so first and then call Up.
struct SwitchTabs : ::testing::Test {
    SwitchTabs() { s.StoreGamePath(s.GameFolder()); }
    ui::frmMain& Up() {
        w = s.MakeMain();
        // Throws because ASSERT macros work only in functions returning void; the test framework
        // reports the exception as a failure.
        if (!w->Load()) throw std::runtime_error("start-up ended");
        // Drops whatever start-up said, so the tests can count prompts from zero.
        s.prompter.prompts.clear();
        return *w;
    }
    const clsModel& Model(const std::string& id) { return ByIdIn(s.state.colModels, id); }
    const clsModel& Head(const std::string& id) { return ByIdIn(s.state.colHeads, id); }
    // Returns a reference into the collection, valid as long as the collection is not rebuilt. An
    // unknown id throws instead of yielding a default entry, so a mistyped id cannot pass
    // unnoticed.
    static const clsModel& ByIdIn(const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no catalogue entry " + id);
    }
    QComboBox* Combo(const char* name) { return Find<QComboBox>(w.get(), name); }
    void Click(const char* name) { Find<QPushButton>(w.get(), name)->click(); }
    // The bytes of the four archive files joined together. Comparing the result before and after
    // an action shows whether the archives were touched at all.
    std::string Archives() {
        std::string all;
        for (const char* f : {"models/gta3.dir", "models/gta3.img", "models/txd.dir", "models/txd.img"})
            all += ReadBytes(ResolveCase(s.game / f));
        return all;
    }

    // Declared before the window so that it is destroyed after it: the window works on the setup's
    // state, store and prompter.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

// Brings the picture to one pixel format, because images of different formats can compare as
// unequal even when they look the same.
QImage Shown(QLabel* box) { return box->pixmap().toImage().convertToFormat(QImage::Format_RGB888); }

TEST_F(SwitchTabs, PreviewIsTheEntrysOwnElseTheDataFoldersElseTheBuiltInPicture) {
    // An entry with a picture of its own, of a size unlike the others.
    QImage own(40, 90, QImage::Format_RGB888);
    own.fill(QColor(10, 200, 30));
    // Written before Up, in a size and colour of its own, so it cannot be mistaken for the data
    // folder's picture.
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/army/preview.bmp").string()), "BMP"));
    const QImage dataPicture =
        QImage(QString::fromStdString((s.install / "data/preview.bmp").string())).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(dataPicture.isNull());
    Up();
    auto* pic = Find<QLabel>(w.get(), "picReplaceWith");

    Choose(Combo("cmbReplaceWith"), Model("army").sFullName);
    EXPECT_EQ(Shown(pic), own);
    // The box follows the picture: 40 by 90 becomes 44 by 94, two pixels of border on each side.
    EXPECT_EQ(pic->size(), QSize(40 + 4, 90 + 4));  // the picture and the box's border

    Choose(Combo("cmbReplaceWith"), Model("cop").sFullName);
    EXPECT_EQ(Shown(pic), dataPicture);

    // Removed while the window is up. The next choice already falls back to the built-in picture,
    // so the file is looked up when an entry is chosen and not just at start-up.
    fs::remove(s.install / "data/preview.bmp");
    Choose(Combo("cmbReplaceWith"), Model("medic").sFullName);
    EXPECT_EQ(Shown(pic), ui::NoPreviewPicture().toImage().convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(pic->size(), QSize(75 + 4, 150 + 4));
    // A missing preview is an ordinary case and raises no message.
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(SwitchTabs, EachListLoadsItsOwnPictureBox) {
    QImage own(30, 30, QImage::Format_RGB888);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(QString::fromStdString((s.install / "data/models/swat/preview.bmp").string()), "BMP"));
    Up();
    Choose(Combo("cmbToReplace"), Model("swat").sFullName);
    EXPECT_EQ(Shown(Find<QLabel>(w.get(), "picToReplace")), own);
    // The other list's box must not have received the picture, which would happen if both lists
    // were wired to the same label.
    EXPECT_NE(Shown(Find<QLabel>(w.get(), "picReplaceWith")), own);
}

struct ConfirmCase {
    const char* name;
    const char* tab;  // "models" or "heads"
    const char* replaceId;
    const char* withId;
};

// WithParamInterface rather than TestWithParam, because SwitchTabs already brings in the Test base
// and a second one would make the class ambiguous.
class Confirmation : public SwitchTabs, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirmation, NamesTheEntriesAndNoChangesNothing) {
    const ConfirmCase& c = GetParam();
    const bool heads = std::string(c.tab) == "heads";
    Up();
    const clsModel& a = heads ? Head(c.replaceId) : Model(c.replaceId);
    const clsModel& b = heads ? Head(c.withId) : Model(c.withId);
    Choose(Combo(heads ? "cmbHeadToReplace" : "cmbToReplace"), a.sFullName);
    Choose(Combo(heads ? "cmbHeadReplaceWith" : "cmbReplaceWith"), b.sFullName);
    // Taken after both choices and just before the click, so a difference could only come from the
    // click.
    const std::string before = Archives();
    s.prompter.answers = {false};

    Click(heads ? "cmdHeadKerbmix" : "cmdKerbmix");

    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    const auto& p = s.prompter.prompts[0];
    EXPECT_TRUE(p.question);
    EXPECT_EQ(p.title, "Restore");
    // The wording depends on whether both ids are equal: cop with cop asks to restore the original
    // model, cop with army asks to replace one by the other. The title is "Restore" in both cases.
    // The text is compared to the character, spelling and line breaks included.
    const std::string expected =
        a.sId == b.sId
            ? "You have chosed to restore the original " + std::string(heads ? "head" : "model") + " for " + a.sName +
                  ".\r\n\r\nContinue ?"
            : "You have chosed to replace \r\n\r\n     -" + a.sName + "-\r\n\r\nwith \r\n\r\n     -" + b.sName +
                  "-\r\n\r\nContinue ?";
    EXPECT_EQ(p.text, expected);
    EXPECT_EQ(Archives(), before);
    // The player's skin folder is still in place too, so the No came before anything was set
    // aside.
    EXPECT_TRUE(fs::exists(s.game / "skins"));
}

// Two tabs times two wordings. The names end up as the tests' suffixes, for example
// Boxes/Confirmation.NamesTheEntriesAndNoChangesNothing/ModelRestore.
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

    // The confirmation and the closing message. No answer is scripted, so the question counts as
    // answered with Yes.
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
    EXPECT_EQ(s.prompter.prompts[1].text, "Switch successfull");
    // Built after the click so that it reads the archives as the switch left them.
    gameview::GameView game(s.game);
    // Entries in the archive take up whole sectors, so the catalogue file is padded to a sector
    // boundary before the two are compared.
    EXPECT_EQ(game.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".dff"))));
    EXPECT_EQ(game.TxdBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".txd"))));
    EXPECT_TRUE(game.Crashers().empty());
    // The skin covers the player alone.
    EXPECT_TRUE(fs::exists(s.game / "skins"));
    EXPECT_FALSE(fs::exists(s.game / "skins.old"));
    EXPECT_TRUE(fs::exists(ResolveCase(s.game / "models/generic/player.bmp")));
    // Null means that each busy cursor set during the switch has been taken off again.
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
    // The rows run in this order on one window, and each restore undoes the switch before it, so
    // moving a row breaks the next one. The model switch sets aside the skins folder and the
    // picture, the head switch the picture alone; that is why skins is true but picture false in
    // the third row.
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
        // Set again for each row, since an answer is used up by the question it is given to.
        s.prompter.answers = {true};

        Click(heads ? "cmdHeadKerbmix" : "cmdKerbmix");

        ASSERT_EQ(s.prompter.prompts.size(), 2u);
        const std::string ask = s.prompter.prompts[0].text;
        // Only the ending is compared here; the opening words are covered by the Confirmation
        // cases.
        EXPECT_TRUE(ask.ends_with(std::string(st.asked) + "\r\n\r\nContinue ?")) << ask;
        EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
        // rfind with position 0 can match only at the very start, so this is a "begins with"
        // check. What follows the colon is left open.
        EXPECT_EQ(s.prompter.prompts[1].text.rfind("Switch successfull\r\n\r\n" + std::string(st.told), 0), 0u)
            << s.prompter.prompts[1].text;
        EXPECT_EQ(fs::exists(s.game / "skins"), st.skins);
        EXPECT_EQ(fs::exists(ResolveCase(s.game / "models/generic/player.bmp")), st.picture);
    }
    // The last restore leaves no set-aside folder behind, so the game ends up as it began.
    EXPECT_FALSE(fs::exists(s.game / "skins.old"));
}

// Counterpart of the player's head above: the head of anybody else gets a replacement without the
// skins folder or the picture being moved.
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
    // Kept from before the switch, to show afterwards that the texture half was left as it was.
    const auto copTxdBefore = gameview::GameView(s.game).TxdBytes("cop");
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    Choose(Combo("cmbReplaceWith"), Model("medic").sFullName);

    Click("cmdKerbmix");

    std::vector<std::string> titles;
    for (const auto& p : s.prompter.prompts) titles.push_back(p.title);
    // In order: the confirmation, the message about the missing file, and the summary that takes
    // the place of "Success!".
    EXPECT_EQ(titles, (std::vector<std::string>{"Restore", "Error", "Error"}));
    ASSERT_EQ(s.prompter.prompts.size(), 3u);
    EXPECT_EQ(s.prompter.prompts[1].text.rfind("Could not find ", 0), 0u);
    // The expected result is put together by hand and its text taken from Describe, so the test
    // checks which halves were switched and not the wording.
    SwitchResult expected;
    expected.txd = HalfResult::SkippedMissingFile;
    expected.dff = HalfResult::Switched;
    EXPECT_EQ(s.prompter.prompts[2].text, expected.Describe());
    gameview::GameView game(s.game);
    // The two halves are independent: the model file of medic was installed although its texture
    // dictionary was missing, while cop kept its own textures.
    EXPECT_EQ(game.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "medic", ".dff"))));
    EXPECT_EQ(game.TxdBytes("cop"), copTxdBefore);
}

TEST_F(SwitchTabs, AFailingArchiveIsReportedThePointerRestoredAndTheTabStaysUsable) {
    Up();
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    Choose(Combo("cmbReplaceWith"), Model("army").sFullName);
    {
        // Fails each file operation that reports to the hook for as long as the object lives. The
        // braces around it end that before the second click, which must succeed.
        faults::ScopedHook fail([](std::string_view, const fs::path& file) {
            throw Error("Could not write " + file.string() + ": the disk is full.");
        });
        Click("cmdKerbmix");
    }
    // The number of messages is left open. What matters is that the last one is an error and that
    // none claims success.
    ASSERT_GE(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts.back().title, "Error");
    for (const auto& p : s.prompter.prompts) EXPECT_NE(p.title, "Success!");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    s.prompter.prompts.clear();
    // The same choices again, without choosing anew: the failure must leave both lists and the
    // archives in a state from which a second attempt works.
    Click("cmdKerbmix");
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
}

TEST_F(SwitchTabs, WithoutAGameFolderOnlyTheOptionsHintIsShown) {
    Up();
    // Taken away after start-up, because Load itself would open the options when no folder is
    // known.
    s.state.gameFolder.reset();
    const std::string before = Archives();
    for (const char* button : {"cmdKerbmix", "cmdHeadKerbmix"}) {
        SCOPED_TRACE(button);
        s.prompter.prompts.clear();
        Click(button);
        // One prompt means the hint came instead of the confirmation and not after it.
        ASSERT_EQ(s.prompter.prompts.size(), 1u);
        EXPECT_EQ(s.prompter.prompts[0].title, "Error");
        EXPECT_EQ(s.prompter.prompts[0].text, "Please go in the options and specify your GTA3 path.");
    }
    EXPECT_EQ(Archives(), before);
}

// One list left empty, on one of the two tabs, together with the message that has to name that
// list.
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
    // Index -1 means no selection. The other list keeps the choice it has from start-up, so just
    // one of the two is missing.
    Combo(c.clearReplace ? c.toReplace : c.replaceWith)->setCurrentIndex(-1);
    const std::string before = Archives();

    Click(c.button);

    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Error");
    EXPECT_EQ(s.prompter.prompts[0].text, c.message);
    EXPECT_EQ(Archives(), before);
    EXPECT_TRUE(fs::exists(s.game / "skins"));
}

// The suffix joins the button's name and the list that was cleared, for example cmdKerbmixReplace
// and cmdKerbmixWith, which keeps the four names distinct.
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

// One entry is not enough for a pair to preselect, so both lists hold it but select nothing. With
// both choices missing, the click names the model to replace first.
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

namespace kerb::uitest {
namespace {

// Typing in any of the four lists filters it by a part of the name or of the
// id; a choice from the filtered popup is a choice of the list (its handler
// runs, the index is the item's in the whole list); an unfinished search shows
// the chosen entry again; the popups stay within a third of the screen.
TEST_F(SwitchTabs, TypingFiltersTheListsByNameOrId) {
    Up();
    w->show();
    // The limit is worked out from the screen the test runs on, so it holds for different
    // resolutions. With 900 pixels available, for instance, the limit is 300, and rows of 20
    // pixels allow at most 15 items.
    const int third = QGuiApplication::primaryScreen()->availableGeometry().height() / 3;
    for (const char* name : {"cmbToReplace", "cmbReplaceWith", "cmbHeadToReplace", "cmbHeadReplaceWith"}) {
        SCOPED_TRACE(name);
        QComboBox* box = Combo(name);
        ASSERT_TRUE(box->isEditable());
        ASSERT_NE(box->completer(), nullptr);
        // The height of one row as the popup draws it, which turns the number of visible items
        // into pixels.
        const int row = box->view()->sizeHintForRow(0);
        EXPECT_LE(box->maxVisibleItems() * row, third);
        EXPECT_EQ(box->completer()->maxVisibleItems(), box->maxVisibleItems());
        EXPECT_LT(box->maxVisibleItems(), box->count()) << "the sample's list is longer than a third of a screen";

        // One letter found in many entries, a piece of an id in another letter case and a piece of
        // a name. The lists show the id in square brackets, so "[COP" aims at ids.
        for (const QString& typed : {QStringLiteral("o"), QStringLiteral("[COP"), QStringLiteral("Sold")}) {
            box->completer()->setCompletionPrefix(typed);
            int expected = 0;
            // contains yields true or false, which adds as 1 or 0, so the sum is the number of
            // entries the filter should keep.
            for (int i = 0; i < box->count(); ++i) expected += box->itemText(i).contains(typed, Qt::CaseInsensitive);
            EXPECT_EQ(box->completer()->completionCount(), expected) << ui::S(typed);
            // setCurrentRow returns false once the row is past the last match, and that ends the
            // loop.
            for (int i = 0; box->completer()->setCurrentRow(i); ++i)
                EXPECT_TRUE(box->completer()->currentCompletion().contains(typed, Qt::CaseInsensitive));
        }
    }

    // A choice from the filtered popup, by the keys.
    QComboBox* with = Combo("cmbReplaceWith");
    const int before = with->currentIndex();
    with->setFocus();
    with->lineEdit()->clear();
    // Sent as key strokes because the completer reacts to edited text; setText would not open its
    // popup.
    QTest::keyClicks(with->lineEdit(), "[army");
    QAbstractItemView* popup = with->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(with->completer()->completionCount(), 1);
    // The keys go to the popup, which is a widget of its own: Down moves to the single match and
    // Return accepts it.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_NE(with->currentIndex(), before);
    EXPECT_EQ(ui::S(with->currentText()), Model("army").sFullName);
    // In an editable list currentText is just what the field shows. Asking for the item at the
    // current index proves that the selection itself has moved.
    EXPECT_EQ(ui::S(with->itemText(with->currentIndex())), Model("army").sFullName);

    // Typed and left: the chosen entry again, and no new item.
    const int count = with->count();
    with->lineEdit()->setText(QStringLiteral("nothing like it"));
    QTest::keyClick(with->lineEdit(), Qt::Key_Return);
    // Emitted by hand to stand for the user leaving the field, without depending on real focus
    // changes.
    emit with->lineEdit()->editingFinished();
    EXPECT_EQ(with->count(), count);
    EXPECT_EQ(ui::S(with->currentText()), Model("army").sFullName);

    // Typed and left with Tab: the first entry the text begins, as in a plain list.
    // The list has the focus by a click or the window, not by Tab: typing still starts anew.
    w->activateWindow();
    // Keyboard focus needs an active window, and a test run may have no window manager to provide
    // one.
    QApplication::setActiveWindow(w.get());
    with->lineEdit()->deselect();
    with->clearFocus();
    // The reason matters: a line edit entered with Tab selects its content, so typing would
    // replace it anyway. Entered by mouse it does not, and the list itself has to see to it that
    // typing starts afresh.
    with->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(with->lineEdit()->hasFocus());
    QTest::keyClicks(with->lineEdit(), "Cop");
    // While the popup is open it receives the keyboard, so Tab is sent there; otherwise it goes to
    // the field itself.
    QTest::keyClick(with->completer()->popup()->isVisible() ? static_cast<QWidget*>(with->completer()->popup())
                                                            : static_cast<QWidget*>(with->lineEdit()),
                    Qt::Key_Tab);
    emit with->lineEdit()->editingFinished();
    EXPECT_EQ(ui::S(with->itemText(with->currentIndex())), Model("cop").sFullName);
    EXPECT_EQ(with->count(), count);
    // Back to army, which the confirmation below must name.
    Choose(with, Model("army").sFullName);

    // The confirmation names the entry chosen from the filtered list.
    Choose(Combo("cmbToReplace"), Model("cop").sFullName);
    // No, so that the question can be read without switching anything.
    s.prompter.answers = {false};
    Click("cmdKerbmix");
    ASSERT_FALSE(s.prompter.prompts.empty());
    EXPECT_NE(s.prompter.prompts[0].text.find("-" + Model("army").sName + "-"), std::string::npos)
        << s.prompter.prompts[0].text;
}

}  // namespace
}  // namespace kerb::uitest

namespace kerb::uitest {
namespace {

// The Sets menu: the game's switches saved under a name, the set's entries
// restored and the set applied again, each after one confirmation; the game
// then loads what it loaded before. Exported, the zip holds the set.
TEST_F(SwitchTabs, TheSetsMenuSavesRestoresAndAppliesASet) {
    Up();
    // Made through the switching function directly, since this test is about the menu and not the
    // tabs. The fourth argument is false for models and true for the head below.
    for (const auto& [target, with] : {std::pair{"cop", "army"}, {"swat", "medic"}})
        ASSERT_TRUE(SwitchEntry(s.state, Model(target), Model(with), false, s.prompter).Complete());
    ASSERT_TRUE(SwitchEntry(s.state, Head("joeyh"), Head("kenjih"), true, s.prompter).Complete());
    // The bytes of the model and texture files for six entries, twelve values in a fixed order.
    // The view is built anew at each call and so reads the archives as they are then. The
    // replacements are included to show that they do not change either.
    auto loads = [&] {
        gameview::GameView view(s.game);
        std::vector<std::optional<std::string>> all;
        for (const char* id : {"cop", "swat", "army", "medic", "joeyh", "kenjih"})
            all.push_back(view.DffBytes(id)), all.push_back(view.TxdBytes(id));
        return all;
    };
    const auto switched = loads();
    std::vector<std::string> asked;
    // Stands in for the dialog that asks for a name: offered a list, it takes the first entry;
    // offered none, it types "My look".
    w->SetTextAsker([&](const std::string& title, const std::string&, const std::vector<std::string>& choices,
                        const std::string&, QWidget*) -> std::optional<std::string> {
        asked.push_back(title);
        return choices.empty() ? std::string("My look") : choices.front();
    });
    // Returns a copy of the prompts, so the result stays usable after the next call has cleared
    // the list.
    auto trigger = [&](const char* name) {
        s.prompter.prompts.clear();
        Find<QAction>(w.get(), name)->trigger();
        return s.prompter.prompts;
    };

    auto p = trigger("mnuSetSave");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].title, "Success!") << p[0].text;
    // Two models and one head make the three switches.
    EXPECT_NE(p[0].text.find("keeps 3 switches"), std::string::npos) << p[0].text;

    p = trigger("mnuSetRestore");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(p[0].question);
    EXPECT_NE(p[0].text.find("-model cop <- model army-"), std::string::npos) << p[0].text;
    EXPECT_EQ(p[1].title, "Success!") << p[1].text;
    // Nothing is left to restore, so the head went back along with the two models.
    EXPECT_TRUE(EntriesToRestore(s.state.game).empty());
    EXPECT_EQ(ui::S(Combo("cmbToReplace")->itemText(0)).find("\u2192"), std::string::npos) << "the lists follow";

    // A single No, used up by the first attempt to apply the set. The second attempt finds the
    // queue empty, which counts as Yes, and goes through.
    s.prompter.answers = {false};
    p = trigger("mnuSetApply");
    ASSERT_EQ(p.size(), 1u) << "No changes nothing";
    EXPECT_TRUE(EntriesToRestore(s.state.game).empty());
    p = trigger("mnuSetApply");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].text, "Switch successfull");
    // Byte for byte what the game loaded before the restore, for all twelve values.
    EXPECT_EQ(loads(), switched);

    // Saved again under the same name: asked first.
    s.prompter.answers = {false};
    p = trigger("mnuSetSave");
    // The question alone: after the No there is no success message, so the set was not saved
    // again.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0].text.find("is there already"), std::string::npos);

    // A build without zip support ends here; what was checked so far still counts.
    if (!SetArchivesInBuild()) return;
    const fs::path zip = s.temp.path() / "look.zip";
    // Takes the place of the file dialog. The suggested name is the set's name with the ending
    // added, and the file goes to the temporary folder.
    w->SetSaveChooser([&](const std::string&, const std::string& suggested, QWidget*) {
        EXPECT_EQ(suggested, "My look.zip");
        return zip.string();
    });
    p = trigger("mnuSetExport");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].title, "Success!") << p[0].text;
    EXPECT_TRUE(fs::is_regular_file(zip));
    // Its set is here already: the import refuses, and says why.
    s.chooserResults = {zip.string()};
    p = trigger("mnuSetImport");
    // The import does not ask whether to overwrite, as saving does, but ends with an error.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].title, "Error");
    EXPECT_NE(p[0].text.find("is there already"), std::string::npos) << p[0].text;
}

}  // namespace
}  // namespace kerb::uitest
