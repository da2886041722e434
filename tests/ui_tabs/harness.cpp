/*
 * Writes a small game and installation into a temp folder, loads them into an AppState and fills a
 * tab's lists from it. The order matters: Game loads the state, the tab is built over that state,
 * and only then does FillLists add and select entries, so that the tab reacts to the selections.
 * The remaining helpers select entries and read back what the widgets show.
 */
#include "harness.h"

#include <QImage>
#include <QPixmap>
#include <atomic>
#include <fstream>
#include <random>

#include "core/paths.h"
#include "core/textfile.h"
#include "ui/sortedlist.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace kerb::uitest {

QApplication& App() {
    static int argc = 1;
    static char name[] = "ui_tabs_tests";
    static char* argv[] = {name, nullptr};
    // Set before the QApplication is constructed, which is when Qt picks its platform plugin; a
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing it down among the exit handlers crashes Qt.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Returns a fresh value each time, so a test can change lines freely. Tests address the
// default.ide lines by index (cop is 2, male01 is 3), so a line inserted above them shifts those
// tests.
GameFiles DefaultFiles() {
    GameFiles f;
    f.pedstats = {
        "# statistics for the tab tests",
        "PLAYER 5.0 1.0 50 50 50 50 1.0 1.0 1",
        "COP 15.0 1.0 20 10 100 20 0.5 1.5 5",
        "CIVMALE 10.0 15.0 70 40 60 50 1.0 1.0 0",
        "CIVFEMALE 10.0 15.0 70 40 60 50 1.0 1.0 16",
    };
    f.threatavoid = {"PLAYER1", "CIVMALE", "CIVFEMALE", "COP", "GANG1", "EMERGENCY", "SPECIAL"};
    // Every name after Threat or Avoid is also in threatavoid. The entries cover an empty Avoid
    // (PLAYER1), both lists empty (CIVFEMALE) and several names on one line.
    f.peddat = {
        "# ped types for the tab tests",
        "PLAYER1 0.0 1.0 0.0",
        "    Threat COP",
        "\tAvoid",
        "CIVMALE 1.0 2.0 3.0",
        "    Threat GANG1 COP",
        "\tAvoid EMERGENCY",
        "CIVFEMALE 1.0 2.0 3.0",
        "    Threat",
        "\tAvoid",
        "COP 4.0",
        "    Threat GANG1",
        "\tAvoid CIVMALE CIVFEMALE",
    };
    f.catalogue = {"b_man1", "b_wom1", "cas_man", "cas_wom", "hmyst", "hfyst", "male01", "hmost", "cop"};
    // Each group line has eight names, one for each cmbPedInGroup list, and all of them are in the
    // catalogue above.
    f.pedgrp = {
        "# groups for the tab tests",
        "b_man1,\t\tb_wom1,\t\tcas_man,\tcas_wom,\thmyst,\t\thfyst,\t\tmale01,\t\thmost\t\t\t# BUSINESS",
        "hfyst,\t\thmyst,\t\tb_wom1,\t\thmost,\t\tb_man1,\t\tcas_wom,\tcas_man,\thmyst\t\t\t# RESIDENTIAL",
        "cop,\t\tb_man1,\t\thmyst,\t\thfyst,\t\tcas_man,\tcas_wom,\tb_wom1,\t\tmale01\t\t\t# STATION",
        "# end",
    };
    f.walkstyles = {"man", "gang1", "sexywoman", "player", "oldman"};
    f.defaultide = {
        "# definitions for the tab tests",
        "peds",
        "1, cop, cop, cop, COP, man, 13",
        "7, male01, male01, male01, CIVMALE, man, 1f",
        "30, prostitute, prostitute, prostitute, CIVFEMALE, sexywoman, 0",
        "31, prostitute2, prostitute2, prostitute2, CIVFEMALE, sexywoman, 13",
        "end",
    };
    return f;
}

std::string CrLf(const std::vector<std::string>& lines) { return JoinLinesCrLf(lines); }

Game::Game(const GameFiles& files) {
    App();
    using kerb::testing::WriteFile;
    const fs::path game = dir_ / "game";
    WriteFile(game / "gta3.exe", "MZ");
    WriteFile(game / "data" / "pedstats.dat", CrLf(files.pedstats));
    WriteFile(game / "data" / "ped.dat", CrLf(files.peddat));
    WriteFile(game / "data" / "pedgrp.dat", CrLf(files.pedgrp));
    WriteFile(game / "data" / "default.ide", CrLf(files.defaultide));
    const fs::path data = dir_ / "install" / "data";
    WriteFile(data / "threatavoid.kwf", CrLf(files.threatavoid));
    WriteFile(data / "WalkStyles.kwf", CrLf(files.walkstyles));
    for (const auto& m : files.catalogue) fs::create_directories(data / "models" / m);
    fs::create_directories(data / "heads");

    // LoadAllData is handed only the state and the store, so the installation and the game path
    // have to be in them first.
    state.install = Installation(dir_ / "install");
    store.Write(kAppName, kSection, kKeyGTA3Path, game.string() + Sep());
    LoadAllData(state, store);
}

fs::path Game::DataFile(const std::string& name) const { return dir_ / "game" / "data" / name; }

std::string Game::Read(const std::string& name) const { return ReadFileBytes(DataFile(name)); }

// A list that is not found under root is skipped, so the same filling serves tabs that hold only
// some of these lists.
void FillLists(QWidget* root, const AppState& state) {
    auto combo = [root](const QString& name) { return root->findChild<QComboBox*>(name); };
    auto addIds = [](QComboBox* box, const auto& col) {
        if (box)
            for (const auto& item : col) ui::InsertSorted(box, QString::fromLatin1(item.value.sId.c_str()));
    };
    auto addTexts = [](QComboBox* box, const TextCollection& col) {
        if (box)
            for (const auto& item : col) ui::InsertSorted(box, QString::fromLatin1(item.value.c_str()));
    };
    // The list needs more than moreThan entries: with 1, a list of a single entry is left as it
    // is; with 0, only an empty one is.
    auto selectFirst = [](QComboBox* box, int moreThan) {
        if (box && box->count() > moreThan) box->setCurrentIndex(0);
    };
    QComboBox* pedStat = combo("cmbPedStat");
    QComboBox* pedDefaultStat = combo("cmbPedDefaultStat");
    addIds(pedStat, state.colPedStats);
    addIds(pedDefaultStat, state.colPedStats);
    selectFirst(pedStat, 1);
    QComboBox* pedBehavior = combo("cmbPedBehavior");
    addIds(pedBehavior, state.colPedBehaviors);
    selectFirst(pedBehavior, 1);
    QComboBox* pedGroup = combo("cmbPedGroup");
    addIds(pedGroup, state.colPedGroups);
    for (int i = 0; i < 8; ++i) addTexts(combo(Arr("cmbPedInGroup", i)), state.colGroupPedNames);
    for (int i = 0; i < 8; ++i) selectFirst(combo(Arr("cmbPedInGroup", i)), 0);
    // Selected only after the eight member lists are filled, so that the tab's reaction to the
    // group finds their entries in place.
    selectFirst(pedGroup, 1);
    selectFirst(pedDefaultStat, 0);
    QComboBox* pedDefaultAnim = combo("cmbPedDefaultAnim");
    addTexts(pedDefaultAnim, state.colWalkStyles);
    selectFirst(pedDefaultAnim, 0);
    // The ped comes last because selecting it sets the type and walk lists. Were it selected
    // earlier, the selectFirst calls on those two lists would replace the ped's own values: cop
    // would no longer show COP and man.
    QComboBox* pedDefault = combo("cmbPedDefault");
    addIds(pedDefault, state.colPedDefaults);
    selectFirst(pedDefault, 0);
}

// A failed ASSERT leaves only this function, not the calling test, which goes on with the old
// selection.
void Pick(QComboBox* box, const QString& text) {
    const int i = ui::IndexOfExact(box, text);
    ASSERT_GE(i, 0) << box->objectName().toStdString() << " does not offer " << text.toStdString();
    box->setCurrentIndex(i);
}

std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

std::string Selected(const QListWidget* list) {
    const auto sel = list->selectedItems();
    return sel.isEmpty() ? std::string() : sel.front()->text().toStdString();
}

int RedPixels(QWidget* w) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Pure red (255, 0, 0) counts; a pale (255, 100, 100), as on a smoothed edge, does
            // not, since its green is not below 90.
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

}  // namespace kerb::uitest
