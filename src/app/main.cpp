// Kerbwright: builds the real seams and shows the main window. No arguments.
#include <QApplication>
#include <QStandardPaths>

#include "core/datafolder.h"
#include "core/detect.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "models/ownmodel.h"
#include "qtsettings/qtsettingsstore.h"
#include "session/appstate.h"
#include "session/recovery.h"
#include "ui/appstyle.h"
#include "ui/browsedir.h"
#include "ui/controls.h"
#include "ui/frmmain.h"
#include "ui/qtext.h"
#include "ui/qtprompter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kerb::ui::UseStyleDrawingLate();
    // Also the name of the per-user data folder (AppDataLocation).
    QApplication::setApplicationName(QString::fromLatin1(kerb::kUserDataName));
    QApplication::setWindowIcon(kerb::ui::AppIcon());
    // The desktop's font, or the size the user chose for this tool.
    kerb::ui::ApplyFontSizeChoice();

    kerb::ui::QtPrompter prompter;
    kerb::AppState state;
    const std::filesystem::path exeFolder = kerb::platform::ExecutableFolder();
    const kerb::DataFolderChoice data = kerb::ChooseDataFolder(
        exeFolder, kerb::ui::PathS(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    if (!data.problem.empty()) prompter.Message("Error", data.problem);
    state.install = kerb::Installation(data.installFolder);
    // The user's own models, beside the user's copy of the catalogue.
    state.ownLibrary = kerb::OwnModelLibrary(
        kerb::ui::PathS(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    kerb::QtSettingsStore store;
    // What a killed writer left is settled by the first lock taken; the user
    // hears of it once the work in hand is done, on the window's own thread.
    kerb::SettleCutShortWrites([&prompter](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [&prompter, text] { prompter.Message("Kerbwright", text); }, Qt::QueuedConnection);
    });
    // The settings and the game's files are read while the window is built,
    // which touches neither.
    kerb::DataLoadAside loading(state, store);
    kerb::ui::frmMain window(state, store, prompter, kerb::ui::QtFileChooser(state.install.Folder().string()));
    prompter.SetOwner(&window);
    window.SetDataFolderNote(data.Note());
    window.SetGameDetector([] {
        std::vector<std::string> folders;
        for (const auto& f : kerb::DetectGameFolders(kerb::UserEnvironment::OfThisProcess()).Usable())
            folders.push_back(kerb::WithTrailingSep(kerb::PathText(f)));
        return folders;
    });

    if (!window.Load(&loading)) return 0;
    return app.exec();
}
