// What the game loads, as the window shows it: after the names of the entries
// to replace, in the line under the previews, in Restore all and in the repair
// offered at start-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "archive/archive.h"
#include "core/error.h"
#include "core/faults.h"
#include "gameview.h"
#include "models/switch.h"
#include "ui/gamestateview.h"
#include "uifixture.h"
#include "support/archives.h"

namespace kerb::uitest {
namespace {
using kerb::testing::AppendFile;

// The constructor only stores the game path; the window comes with Up(). Between the two a test
// can change the game, and the window then finds that change at start-up.
struct GameStateWindow : ::testing::Test {
    GameStateWindow() { s.StoreGamePath(s.GameFolder()); }
    // Prompts of the start-up itself are dropped, so the tests count from 0.
    ui::frmMain& Up() {
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        s.prompter.prompts.clear();
        return *w;
    }
    // Searches the state the window loads, so it is called after Up(). The reference points into
    // that collection; an unknown id throws rather than giving an empty entry.
    const clsModel& Entry(const std::string& id, bool head = false) {
        for (const auto& item : head ? s.state.colHeads : s.state.colModels)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no catalogue entry " + id);
    }
    // Switches through the core, before the window is up (the catalogue is loaded by then).
    void SwitchBefore(const std::string& target, const std::string& with, bool head = false) {
        // A state of its own is loaded for the switch, so s.state stays as it was and the window
        // later has to learn of the switch from the game's files.
        AppState loaded;
        loaded.install = s.state.install;
        LoadAllData(loaded, s.store);
        RecordingPrompter p;
        auto find = [&](const std::string& id) -> const clsModel& {
            for (const auto& item : head ? loaded.colHeads : loaded.colModels)
                if (item.value.sId == id) return item.value;
            throw std::runtime_error("no catalogue entry " + id);
        };
        // Complete() is asked for because a switch can also end with only one of its two files
        // replaced, as the failing Restore all below shows.
        ASSERT_TRUE(SwitchModel(*loaded.gameFolder, find(target), find(with), head, p).Complete());
    }
    QComboBox* Combo(const char* name) { return Find<QComboBox>(w.get(), name); }
    // The text of the list item whose catalogue key is `fullName`.
    std::string TextOf(const char* list, const std::string& fullName) {
        QComboBox* box = Combo(list);
        const int before = box->currentIndex();
        // The item is found by its key, not by its text, as the text may carry an arrow. Choosing
        // it moves the selection, so the old index is set again before returning.
        Choose(box, fullName);
        std::string text = box->currentText().toStdString();  // UTF-8 for the arrow
        box->setCurrentIndex(before);
        return text;
    }
    std::string Line(const char* name) { return Find<QLabel>(w.get(), name)->text().toStdString(); }
    void ExpectGameLoads(const std::string& id, const std::string& source) {
        // A new view is opened for each check, so it reads the archives as they are now. The
        // catalogue's files are padded to whole sectors before comparing. EXPECT_TRUE around ==
        // keeps a failure from printing the files' bytes.
        gameview::GameView view(s.game);
        EXPECT_TRUE(view.DffBytes(id) == gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", source, ".dff")))) << id;
        EXPECT_TRUE(view.TxdBytes(id) == gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", source, ".txd")))) << id;
    }

    // Declared before the window so that it outlives it; the window uses its state, store and
    // prompter.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(GameStateWindow, TheListOfEntriesToReplaceShowsWhatTheGameLoadsAndKeepsItsOrder) {
    Up();
    const std::string cop = Entry("cop").sFullName, army = Entry("army").sFullName;
    // An entry that loads its own files shows its bare key, with no arrow.
    EXPECT_EQ(TextOf("cmbToReplace", cop), cop);
    Choose(Combo("cmbToReplace"), cop);
    EXPECT_EQ(Line("lblGameLoads"), "The game loads Cop's own model and textures.");

    Choose(Combo("cmbReplaceWith"), army);
    Find<QPushButton>(w.get(), "cmdKerbmix")->click();
    // The first prompt is the question, the second the outcome. No answer was queued, and the
    // switch goes ahead, so a question without one counts as yes.
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    ASSERT_EQ(s.prompter.prompts[1].text, "Switch successfull");

    EXPECT_EQ(TextOf("cmbToReplace", cop), cop + "   \u2192 Soldier");
    EXPECT_EQ(TextOf("cmbReplaceWith", cop), cop);  // the list to install describes the catalogue
    EXPECT_EQ(TextOf("cmbToReplace", army), army);
    EXPECT_EQ(Line("lblGameLoads"), "The game loads Soldier's model and textures for Cop.");
    // Equal positions still mean the same entry.
    QComboBox *toReplace = Combo("cmbToReplace"), *replaceWith = Combo("cmbReplaceWith");
    // The two lists differ in their texts now, so the check goes by key: EntryKey() on the left
    // must equal the plain text at the same index on the right. An arrow that changed the sorting
    // would break this.
    ASSERT_EQ(toReplace->count(), replaceWith->count());
    for (int i = 0; i < toReplace->count(); ++i) {
        toReplace->setCurrentIndex(i);
        EXPECT_EQ(ui::EntryKey(toReplace), ui::S(replaceWith->itemText(i)));
    }
    // And the switch of another entry still finds its entries by their keys.
    Choose(Combo("cmbToReplace"), cop);
    // Choosing the same entry in both lists asks for a restore, as the question's text below
    // shows.
    Choose(Combo("cmbReplaceWith"), cop);
    s.prompter.prompts.clear();
    Find<QPushButton>(w.get(), "cmdKerbmix")->click();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[0].text, "You have chosed to restore the original model for Cop.\r\n\r\nContinue ?");
    EXPECT_EQ(TextOf("cmbToReplace", cop), cop);
    // The window's word is not enough here: the archives must really give cop its own files again.
    ExpectGameLoads("cop", "cop");
}

TEST_F(GameStateWindow, TheHeadsTabShowsItsHeadsState) {
    // Switched before Up(), so the arrow must come from what is found in the game at loading and
    // not from a switch made in the window.
    SwitchBefore("joeyh", "mickyh", /*head=*/true);
    Up();
    const std::string joeyh = Entry("joeyh", true).sFullName;
    EXPECT_EQ(TextOf("cmbHeadToReplace", joeyh), joeyh + "   \u2192 " + Entry("mickyh", true).sName);
}

TEST_F(GameStateWindow, TheHeadsTabSaysInWordsWhatTheGameLoadsAndALongerLineGetsItsRoom) {
    SwitchBefore("joeyh", "mickyh", /*head=*/true);
    Up();
    const clsModel &joeyh = Entry("joeyh", true), &mickyh = Entry("mickyh", true);
    QComboBox* list = Combo("cmbHeadToReplace");
    Choose(list, joeyh.sFullName);
    auto* line = Find<QLabel>(w.get(), "lblHeadGameLoads");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Line("lblHeadGameLoads"), "The game loads " + mickyh.sName + "'s model and textures for " + joeyh.sName + ".");
    // heightForWidth() gives the height the wrapped text needs at the label's present width; if it
    // were more than the label's height, the text would be cut.
    EXPECT_LE(line->heightForWidth(line->width()), line->height());
    Choose(list, mickyh.sFullName);
    EXPECT_EQ(Line("lblHeadGameLoads"), "The game loads " + mickyh.sName + "'s own model and textures.");

    // A text the layout did not foresee (a long own name, say): the window
    // grows for it rather than cut it.
    const int before = w->centralWidget()->height();
    // Only the name in the loaded state changes, not the game. The 40 letters without a space
    // cannot be wrapped between words, and the rest adds more lines.
    for (EntryState& e : s.state.game.heads)
        if (e.sId == "mickyh") e.sName = std::string(40, 'M') + " with a name far longer than any of the game's heads";
    // Changing the state does not redraw the line by itself, so it is filled again by hand.
    ui::ShowEntryState(line, s.state, list, true);
    EXPECT_LE(line->heightForWidth(line->width()), line->height());
    EXPECT_GT(w->centralWidget()->height(), before);
    // A higher window alone does not prove enough; the whole label must also lie inside it.
    EXPECT_TRUE(w->centralWidget()->rect().contains(line->geometry()));
}

TEST_F(GameStateWindow, RestoreAllFailingHalfwayLeavesAPlayableGameAndSaysWhatWasAndWasNotRestored) {
    // With three entries, one can succeed, one can fail halfway and one can be left untried.
    for (const char* id : {"cop", "fireman", "medic"}) SwitchBefore(id, "army");
    Up();
    // The second entry's model append fails (a full disk, say), after its textures went in.
    int appends = 0;
    // Set only after the switches above, so their appends are not counted. Each restore appends to
    // gta3.img twice, textures first: cop makes appends 1 and 2, fireman's textures are 3 and its
    // model is 4, where the hook throws. The file name is tested before the counter, so appends to
    // other archives do not shift the count.
    faults::ScopedHook fail([&](std::string_view point, const fs::path& file) {
        if (point == "img.append" && file.filename() == "gta3.img" && ++appends == 4)
            throw Error("Could not write " + file.string() + ": injected");
    });
    s.prompter.answers = {true};
    Find<QAction>(w.get(), "mnuRestoreAll")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Restore");
    EXPECT_EQ(s.prompter.prompts[1].title, "Error");
    const std::string& text = s.prompter.prompts[1].text;
    const std::string cop = Entry("cop").sFullName, fireman = Entry("fireman").sFullName, medic = Entry("medic").sFullName;
    // rfind() with position 0 can match only at the very start, so this is a "starts with" test.
    // The error's remaining text holds a path and is left out.
    EXPECT_EQ(text.rfind("Restored:\r\n" + cop + "\r\n\r\nNot restored:\r\n" + fireman +
                             ": The texture dictionary was switched; the model was not: Could not write",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(medic + ": not tried after the failure of " + fireman + "."), std::string::npos) << text;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Playable: every name has a whole model and texture dictionary of someone's.
    gameview::GameView view(s.game);
    // Fireman now has its own textures with the soldier's model, which must still be a pair the
    // game can load.
    EXPECT_TRUE(view.Crashers().empty());
    ExpectGameLoads("cop", "cop");
    // Medic was never tried, so it keeps the files it was switched to.
    ExpectGameLoads("medic", "army");
    // And the window shows the game as it is now.
    EXPECT_EQ(TextOf("cmbToReplace", cop), cop);
    // Fireman is only half restored, so its item must not look like that of an entry with its own
    // files; just that is asked, not the exact text.
    EXPECT_NE(TextOf("cmbToReplace", fireman), fireman);
    EXPECT_EQ(TextOf("cmbToReplace", medic), medic + "   \u2192 Soldier");
}

// Restore all puts back the player's skin that a switch set aside, also when
// there is nothing else to restore (as an earlier version of the tool left it
// after a switch of any ped).
TEST_F(GameStateWindow, RestoreAllPutsThePlayersSkinBack) {
    // Besides switching the model, this sets the player's skin aside: the skins folder and
    // player.bmp get names ending in .old.
    SwitchBefore("player", "army");
    const fs::path skins = s.game / "skins", old = s.game / "skins.old";
    // Only the folder is resolved, as player.bmp itself has been renamed at this point.
    const fs::path bmp = ResolveCase(s.game / "models" / "generic") / "player.bmp";
    ASSERT_FALSE(fs::exists(skins));
    Up();
    auto* restoreAll = Find<QAction>(w.get(), "mnuRestoreAll");
    const std::string back = "The player's skin set aside by a switch was put back: " + PathText(old) + " to " +
                             PathText(skins) + " and " + PathText(bmp) + ".old to " + PathText(bmp) + ".";
    s.prompter.answers = {true};
    restoreAll->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    // One message covers both: the restored entries first, then, after an empty line, the skin put
    // back.
    EXPECT_EQ(s.prompter.prompts[1].text, "Restored:\r\n" + Entry("player").sFullName + "\r\n\r\n" + back);
    EXPECT_TRUE(fs::exists(skins));
    EXPECT_TRUE(fs::exists(bmp));

    // The skin is set aside by hand this time while every model is its own, so the skin is the
    // only thing left to put back.
    fs::rename(skins, old);
    fs::rename(bmp, bmp.string() + ".old");
    s.prompter.prompts.clear();
    restoreAll->trigger();
    // With no entry to restore there is no question, just one message; the skin is put back all
    // the same.
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].text, "The game loads the own files of every model and head: there is nothing "
                                          "to restore.\r\n\r\n" + back);
    EXPECT_TRUE(fs::exists(skins));
    // The folder must be moved and not copied, so the old name is gone.
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(bmp));
}

TEST_F(GameStateWindow, RestoreAllAsksOnceRestoresEveryEntryAndSaysWhat) {
    // Two models and one head, so a single Restore all has to go through both collections.
    SwitchBefore("cop", "army");
    SwitchBefore("medic", "army");
    SwitchBefore("joeyh", "mickyh", true);
    Up();
    auto* restoreAll = Find<QAction>(w.get(), "mnuRestoreAll");
    ASSERT_NE(restoreAll, nullptr);

    s.prompter.answers = {false};
    restoreAll->trigger();
    // A No ends it there: the question is the only prompt and no outcome follows.
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_TRUE(s.prompter.prompts[0].question);
    EXPECT_EQ(s.prompter.prompts[0].title, "Restore");
    // The entries are counted and listed with models before heads, each in the order the outcome
    // below repeats.
    EXPECT_EQ(s.prompter.prompts[0].text, "You have chosed to restore the original files of 3 entries:\r\n\r\n     -" +
                                              Entry("cop").sFullName + "-\r\n     -" + Entry("medic").sFullName +
                                              "-\r\n     -" + Entry("joeyh", true).sFullName + "-\r\n\r\nContinue ?");
    ExpectGameLoads("cop", "army");  // No changes nothing

    s.prompter.prompts.clear();
    restoreAll->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
    EXPECT_EQ(s.prompter.prompts[1].text, "Restored:\r\n" + Entry("cop").sFullName + "\r\n" +
                                              Entry("medic").sFullName + "\r\n" + Entry("joeyh", true).sFullName);
    ExpectGameLoads("cop", "cop");
    ExpectGameLoads("medic", "medic");
    // The list must be brought up to date by the restore itself, without a new start of the
    // window.
    EXPECT_EQ(TextOf("cmbToReplace", Entry("cop").sFullName), Entry("cop").sFullName);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    s.prompter.prompts.clear();
    restoreAll->trigger();
    // Once everything is restored, a further try gives a plain message instead of a question about
    // 0 entries.
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Restore all");
    EXPECT_FALSE(s.prompter.prompts[0].question);
}

TEST_F(GameStateWindow, DriftFoundAtStartUpIsOfferedOnceAndRepairedOnYes) {
    // A switch as an earlier version made it: textures in the txd archive only.
    auto oldSwitch = [&] {
        const auto game = GameFolder::Open(s.GameFolder());
        // Each archive gets one kind of file: the soldier's textures go to the texture archive and
        // his model to the model archive. The copy of the textures in the model archive stays
        // cop's own, and that mismatch is the drift to be found.
        for (const auto& [archive, ext] : {std::pair{GameArchive::Textures, ".txd"}, {GameArchive::Models, ".dff"}}) {
            modArchive a;
            a.ReadDirectory(game->Archive(archive));
            AppendFile(a, CatalogueFile(s, "models", "army", ext).string(), std::string("cop") + ext);
            a.RenameEntry(std::string("cop") + ext, std::string("cop") + ext + ".old");
        }
    };
    oldSwitch();
    // No comes first because it leaves the drift in place for the second round to find again;
    // after a Yes there would be nothing to offer.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        s.prompter.prompts.clear();
        s.prompter.answers = {yes};
        // A new window stands for a new start of the program, as the offer is made while loading.
        w = s.MakeMain();
        ASSERT_TRUE(w->Load());
        ASSERT_GE(s.prompter.prompts.size(), 1u);
        EXPECT_EQ(s.prompter.prompts[0].title, "Repair");
        EXPECT_TRUE(s.prompter.prompts[0].question);
        EXPECT_NE(s.prompter.prompts[0].text.find(Entry("cop").sFullName + ": "), std::string::npos);
        if (!yes) {
            // Declining gives no further message, and the start-up goes on, since Load() above
            // returned true.
            EXPECT_EQ(s.prompter.prompts.size(), 1u);
            continue;
        }
        ASSERT_EQ(s.prompter.prompts.size(), 2u);
        EXPECT_EQ(s.prompter.prompts[1].title, "Success!");
        EXPECT_EQ(s.prompter.prompts[1].text, "Repaired:\r\n" + Entry("cop").sFullName);
        // The texture archive is rebuilt before the check, so the repair has to hold after that
        // too. It completes the switch rather than undoing it: cop loads the soldier's files.
        gameview::RebuildTxdArchive(s.game);
        ExpectGameLoads("cop", "army");
    }
    // Nothing is left to offer at the next start.
    s.prompter.prompts.clear();
    // One more start on the repaired game must pass without any prompt at all.
    w = s.MakeMain();
    ASSERT_TRUE(w->Load());
    EXPECT_TRUE(s.prompter.prompts.empty());
}

}  // namespace
}  // namespace kerb::uitest
