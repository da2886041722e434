// "Install from files…" on the Models and Heads tabs: the two files chosen,
// checked, shown beside the entry they replace and installed on confirmation;
// judged by what the game itself would load.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "gameview.h"
#include "rwwriter.h"
#include "ui/frminstall.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Builds a one-quad model in memory that names a single texture. The default, "body", is the name
// of the texture in OwnTxd(), so the pair matches; the warning test passes "face" to break that
// match. The tests call this again to get the bytes they expect in the archives, so equal
// arguments must give equal bytes.
std::string OwnDff(const std::string& texture = "body") {
    rw::Material m;
    m.texture = texture;
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(m, 0, 0.4f, 0, 1.8f));
    return rwtest::WriteModel({clump});
}
std::string OwnTxd() {
    // The buffer is 16 * 16 * 4 = 1024 zero bytes, four to a pixel. The loop sets the first and
    // fourth of each pixel to 220 and 255 and leaves green and blue at 0, which the search for red
    // in the drawn picture depends on.
    std::vector<std::uint8_t> red(16 * 16 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 220, red[i + 3] = 255;
    return rwtest::WriteTextureDictionary({rwtest::EncodeTexture("body", rw::kFormat8888, 16, 16, red)});
}

// Starts each test with a loaded main window, two matching files in "dl", and a chooser that will
// hand those files over. The game path and the files are in place before the window is made and
// loaded.
struct InstallOwn : ::testing::Test {
    InstallOwn() {
        s.StoreGamePath(s.GameFolder());
        kerb::testing::WriteFile(s.temp.path() / "dl" / "Tall Cop.dff", OwnDff());
        kerb::testing::WriteFile(s.temp.path() / "dl" / "Tall Cop.txd", OwnTxd());
        // The results are given in the order the window asks: the model first, then its texture
        // dictionary.
        s.chooserResults = {Path("Tall Cop.dff"), Path("Tall Cop.txd")};
        w = s.MakeMain();
        // A constructor cannot use the ASSERT macros, so a failed start-up is thrown and the test
        // body does not run against a half-started window.
        if (!w->Load()) throw std::runtime_error("start-up ended");
        // Start-up may have prompted; clearing here lets the tests count only what their own
        // actions bring up.
        s.prompter.prompts.clear();
    }
    std::string Path(const std::string& name) const { return (s.temp.path() / "dl" / name).string(); }
    // Joins the bytes of both archives and their directories into one string. Taken before and
    // after an action, two equal strings show that neither the contents nor the directory entries
    // changed.
    std::string Archives() {
        std::string all;
        for (const char* f : {"models/gta3.dir", "models/gta3.img", "models/txd.dir", "models/txd.img"})
            all += ReadBytes(ResolveCase(s.game / f));
        return all;
    }
    // Looks an entry up by its short id, since the combo boxes are chosen by full name. An unknown
    // id throws, so a wrong id ends the test instead of choosing nothing.
    const clsModel& Entry(const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no entry " + id);
    }

    // Declared before the window because members are destroyed in reverse order: the window, made
    // from this setup, has to go first.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(InstallOwn, TheDialogShowsBothPicturesAndInstallsUnderEveryTickedEntry) {
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), Entry(s.state.colModels, "cop").sFullName);
    QImage drawn;
    std::vector<std::string> ticked;
    // The handler is set before the click because the click does not return until the modal dialog
    // closes. Results are copied into locals of the test, as the dialog's widgets cannot be relied
    // on afterwards.
    WhenModal([&](QWidget* d) {
        ASSERT_EQ(d->objectName(), "frmInstall");
        drawn = Find<QLabel>(d, "picInstallOwn")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(drawn.size(), QSize(75, 150));
        EXPECT_FALSE(Find<QLabel>(d, "picInstallTarget")->pixmap().isNull());
        // The name offered is the file's name without its extension; it is replaced below to show
        // that the typed name is the one kept.
        EXPECT_EQ(Find<QLineEdit>(d, "txtOwnName")->text(), "Tall Cop");
        Find<QLineEdit>(d, "txtOwnName")->setText("My Cop");
        auto* list = Find<QListWidget>(d, "lstInstallTargets");
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // The tick is recorded before "[swat]" is ticked in the same pass, so the list holds
            // only what the dialog had ticked by itself.
            if (item->checkState() == Qt::Checked) ticked.push_back(ui::S(item->text()));
            if (item->text().contains("[swat]")) item->setCheckState(Qt::Checked);
        }
        Find<QPushButton>(d, "cmdInstallOK")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    // Only the entry chosen in the window was ticked when the dialog opened; swat was added by the
    // handler.
    ASSERT_EQ(ticked, std::vector<std::string>{Entry(s.state.colModels, "cop").sFullName});
    // Something of the model's red was drawn.
    bool red = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            // The texture's red is 220 with no green or blue. The limits of 120 and 80 leave room
            // for a drawn pixel to be darker or blended and still count as red.
            const QColor c = drawn.pixelColor(x, y);
            red = red || (c.red() > 120 && c.green() < 80 && c.blue() < 80);
        }
    EXPECT_TRUE(red);

    // Two entries were installed, yet there is one closing message for both.
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].text, "Switch successfull");
    EXPECT_EQ(s.chooserTitles.size(), 2u);
    // Opened after the install, so it reads the archives as they now stand.
    gameview::GameView view(s.game);
    for (const char* id : {"cop", "swat"}) {
        // Entries in the archive fill whole sectors, so the expected bytes are padded the same way
        // before they are compared.
        EXPECT_EQ(view.DffBytes(id), gameview::SectorPadded(OwnDff())) << id;
        EXPECT_EQ(view.TxdBytes(id), gameview::SectorPadded(OwnTxd())) << id;
    }
    // The library holds it under the name given, and the state names it.
    ASSERT_EQ(s.state.colOwnModels.Count(), 1u);
    EXPECT_EQ(s.state.colOwnModels.At(0).sName, "My Cop");
    // Find() gives a pointer that is null when there is no such state, hence the ASSERT before it
    // is dereferenced.
    const EntryState* cop = s.state.game.Find(false, Entry(s.state.colModels, "cop").sFullName);
    ASSERT_NE(cop, nullptr);
    EXPECT_EQ(StateSource(*cop), "My Cop (own model)");
}

// Installed once, the own model is an entry of both With lists, after the
// catalogue: the Kerbmix button puts it on more peds, and the Settings menu
// renames it and removes it (not while the game loads it).
TEST_F(InstallOwn, AnInstalledModelIsInBothWithListsAndGoesOnMorePeds) {
    auto* toReplace = Find<QComboBox>(w.get(), "cmbToReplace");
    auto* with = Find<QComboBox>(w.get(), "cmbReplaceWith");
    auto* headWith = Find<QComboBox>(w.get(), "cmbHeadReplaceWith");
    // Besides being the counts before the install, these are the indexes the new entry will get:
    // with n entries numbered 0 to n - 1, one added at the end has index n.
    const int catalogue = with->count(), heads = headWith->count();
    Choose(toReplace, Entry(s.state.colModels, "cop").sFullName);
    WhenModal([&](QWidget* d) {
        Find<QLineEdit>(d, "txtOwnName")->setText("My Cop");
        Find<QPushButton>(d, "cmdInstallOK")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    ASSERT_EQ(with->count(), catalogue + 1);
    ASSERT_EQ(headWith->count(), heads + 1);
    // The entry's text is its name, its id in brackets and a marker. The id comes from the first
    // name, and the rename below leaves it as it is.
    const std::string text = "My Cop   [my-cop]   (own model)";
    EXPECT_EQ(ui::S(with->itemText(catalogue)), text);
    EXPECT_EQ(ui::S(headWith->itemText(heads)), text);
    {
        // At the next start too, and unselected until start-up selects.
        std::unique_ptr<ui::frmMain> again = s.MakeMain();
        ASSERT_TRUE(again->Load());
        auto* list = Find<QComboBox>(again.get(), "cmbReplaceWith");
        ASSERT_EQ(list->count(), catalogue + 1);
        EXPECT_EQ(ui::S(list->itemText(catalogue)), text);
        // Any index below the catalogue's count passes, -1 for no selection included; what must
        // not happen is that the own model is the one selected.
        EXPECT_LT(list->currentIndex(), catalogue);
        s.prompter.prompts.clear();
    }

    // cop already has the model from the install, so these two make three peds sharing one library
    // entry.
    for (const char* id : {"swat", "army"}) {
        s.prompter.prompts.clear();
        Choose(toReplace, Entry(s.state.colModels, id).sFullName);
        Choose(with, text);
        EXPECT_FALSE(Find<QLabel>(w.get(), "picReplaceWith")->pixmap().isNull());
        Find<QPushButton>(w.get(), "cmdKerbmix")->click();
        // One prompt before the switch, naming the own model, and one after it with the result.
        ASSERT_EQ(s.prompter.prompts.size(), 2u) << id;
        EXPECT_NE(s.prompter.prompts[0].text.find("-My Cop (own model)-"), std::string::npos)
            << s.prompter.prompts[0].text;
        EXPECT_EQ(s.prompter.prompts[1].text, "Switch successfull");
    }
    ASSERT_EQ(s.state.colOwnModels.Count(), 1u) << "put on, not installed again";
    gameview::GameView view(s.game);
    for (const char* id : {"cop", "swat", "army"})
        EXPECT_EQ(view.DffBytes(id), gameview::SectorPadded(OwnDff())) << id;

    s.prompter.prompts.clear();
    Find<QAction>(w.get(), "mnuOwnRemove")->trigger();
    // The removal is asked about first and refused second; the refusal names a ped that still uses
    // the model.
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Error");
    EXPECT_NE(s.prompter.prompts[1].text.find("-" + Entry(s.state.colModels, "swat").sFullName + "-"),
              std::string::npos) << s.prompter.prompts[1].text;
    EXPECT_EQ(with->count(), catalogue + 1);

    // Stands in for the box that asks for a name. It builds the answer from the old name: "My Cop"
    // without its first three characters is "Cop", which gives "Your Cop".
    w->SetTextAsker([](const std::string&, const std::string&, const std::vector<std::string>&, const std::string& was,
                       QWidget*) -> std::optional<std::string> { return "Your " + was.substr(3); });
    Find<QAction>(w.get(), "mnuOwnRename")->trigger();
    EXPECT_EQ(ui::S(with->currentText()), "Your Cop   [my-cop]   (own model)") << "still chosen";
    EXPECT_EQ(ui::S(headWith->itemText(heads)), "Your Cop   [my-cop]   (own model)");
    // The ped still chosen here is army, the last of the loop, and its text has to follow the
    // rename too.
    EXPECT_NE(ui::S(toReplace->currentText()).find("Your Cop (own model)"), std::string::npos);

    // A catalogue entry chosen: nothing to rename or remove.
    s.prompter.prompts.clear();
    with->setCurrentIndex(0);
    Find<QAction>(w.get(), "mnuOwnRemove")->trigger();
    // A single prompt: the refusal comes without a question before it.
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_NE(s.prompter.prompts[0].text.find("choose an own model"), std::string::npos);

    // Restoring everything takes the model off all three peds, which is what lets the removal
    // succeed this time.
    Find<QAction>(w.get(), "mnuRestoreAll")->trigger();
    Choose(with, "Your Cop   [my-cop]   (own model)");
    s.prompter.prompts.clear();
    Find<QAction>(w.get(), "mnuOwnRemove")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Success!") << s.prompter.prompts[1].text;
    EXPECT_EQ(with->count(), catalogue);
    EXPECT_EQ(headWith->count(), heads);
    // The removed entry was the chosen one, and no neighbour may be selected in its place.
    EXPECT_EQ(with->currentIndex(), -1);
}

TEST_F(InstallOwn, RefusedFilesAreNamedAndNothingChanges) {
    // Empties the model file after the window has started; the chooser still hands over the same
    // path.
    kerb::testing::WriteFile(Path("Tall Cop.dff"), "");
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), Entry(s.state.colModels, "cop").sFullName);
    const std::string before = Archives();
    // No modal handler is set, because the refusal is expected from the prompter and not from the
    // install dialog.
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    EXPECT_EQ(s.prompter.prompts[0].title, "Error");
    EXPECT_NE(s.prompter.prompts[0].text.find("is empty"), std::string::npos) << s.prompter.prompts[0].text;
    EXPECT_EQ(Archives(), before);
    // The library folder must not even be created when the files are refused.
    EXPECT_FALSE(fs::exists(s.state.ownLibrary));
}

TEST_F(InstallOwn, AWarningIsShownAndCancelChangesNothing) {
    // The model now asks for "face" while the dictionary still holds only "body"; that is a
    // warning, not a refusal, so the dialog opens.
    kerb::testing::WriteFile(Path("Tall Cop.dff"), OwnDff("face"));
    Choose(Find<QComboBox>(w.get(), "cmbHeadToReplace"), Entry(s.state.colHeads, "joeyh").sFullName);
    const std::string before = Archives();
    std::string warning;
    WhenModal([&](QWidget* d) {
        warning = ui::S(Find<QLabel>(d, "lblInstallWarnings")->text());
        Find<QPushButton>(d, "cmdInstallCancel")->click();
    });
    Find<QPushButton>(w.get(), "cmdHeadInstallOwn")->click();
    EXPECT_NE(warning.find("\"face\""), std::string::npos) << warning;
    // Cancelling is silent: neither a result nor an error is told.
    EXPECT_TRUE(s.prompter.prompts.empty());
    EXPECT_EQ(Archives(), before);
}

// The check and the drawing of a large file run on a worker: the window keeps
// running its events under a busy indicator, and takes no input meanwhile.
TEST_F(InstallOwn, FilesAreCheckedOnAWorkerUnderABusyIndicator) {
    rwtest::ClumpSpec clump;
    // The shape is made large so that the check takes long enough for the window's events to run
    // during it.
    clump.geometries.push_back(rwtest::PedShape(100000, "body"));
    kerb::testing::WriteFile(Path("Tall Cop.dff"), rwtest::WriteModel({clump}));
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), Entry(s.state.colModels, "cop").sFullName);
    bool ranMeanwhile = false, busyShown = false, windowDisabled = false;
    // Fires at the first turn of an event loop after the click. If the check blocked the window's
    // thread, the timer would fire only later, in the dialog's loop, where there is no busy
    // indicator and the window is enabled; so the last two flags are the real proof.
    QTimer::singleShot(0, [&] {
        ranMeanwhile = true;
        const auto* busy = w->findChild<QProgressDialog*>("dlgInstallBusy");
        busyShown = busy && busy->isVisible();
        windowDisabled = !w->isEnabled();
    });
    bool dialogShown = false;
    WhenModal([&](QWidget* d) {
        dialogShown = d->objectName() == "frmInstall";
        // The window has to be enabled again before the dialog opens. Being blocked by a modal
        // dialog does not make isEnabled() false.
        EXPECT_TRUE(w->isEnabled());
        Find<QPushButton>(d, "cmdInstallCancel")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(windowDisabled);
    EXPECT_TRUE(dialogShown);
    // findChild() gives null only when the indicator is gone, so hiding it would not be enough.
    EXPECT_EQ(w->findChild<QProgressDialog*>("dlgInstallBusy"), nullptr);
    EXPECT_TRUE(s.prompter.prompts.empty());
}

// Ticking the player tells what its install sets aside; the closing message
// says it was.
TEST_F(InstallOwn, ThePlayersInstallSaysItSetsThePlayersSkinAside) {
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), Entry(s.state.colModels, "cop").sFullName);
    std::string before, after;
    WhenModal([&](QWidget* d) {
        auto* label = Find<QLabel>(d, "lblInstallWarnings");
        before = ui::S(label->text());
        auto* list = Find<QListWidget>(d, "lstInstallTargets");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains("[player]")) list->item(i)->setCheckState(Qt::Checked);
        // Read straight after the tick, without running events, so the label has to be updated by
        // the change itself.
        after = ui::S(label->text());
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the note is clipped";
        Find<QPushButton>(d, "cmdInstallOK")->click();
    });
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    EXPECT_EQ(before, "The files were checked: the game can load them.");
    EXPECT_EQ(after, before + "\nThe game paints the player's skin over this model, so the skins folder (moved to "
                              "skins.old) and models\\generic\\player.bmp (renamed to player.bmp.old) will be set "
                              "aside; restoring the model puts them back.");
    ASSERT_EQ(s.prompter.prompts.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix; what was set
    // aside follows it.
    EXPECT_EQ(s.prompter.prompts[0].text.rfind("Switch successfull\r\n\r\nThe player's skin was set aside: ", 0), 0u)
        << s.prompter.prompts[0].text;
    EXPECT_FALSE(fs::exists(s.game / "skins"));
    EXPECT_TRUE(fs::exists(s.game / "skins.old"));
}

TEST_F(InstallOwn, NoChoiceOrNoFileChangesNothing) {
    // The chooser cancelled at the texture dictionary.
    s.chooserResults = {Path("Tall Cop.dff"), ""};
    Choose(Find<QComboBox>(w.get(), "cmbToReplace"), Entry(s.state.colModels, "cop").sFullName);
    const std::string before = Archives();
    // Again no modal handler: without both files the dialog must not open, and giving up brings no
    // message.
    Find<QPushButton>(w.get(), "cmdInstallOwn")->click();
    EXPECT_TRUE(s.prompter.prompts.empty());
    EXPECT_EQ(Archives(), before);
}

}  // namespace
}  // namespace kerb::uitest
