// Kerbwright: builds the real seams and shows the main window. No arguments.
#include <QApplication>

#include "core/detect.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "qtsettings/qtsettingsstore.h"
#include "session/appstate.h"
#include "ui/browsedir.h"
#include "ui/controls.h"
#include "ui/frmmain.h"
#include "ui/qtprompter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kerbwright"));
    QApplication::setWindowIcon(kerb::ui::AppIcon());

    kerb::AppState state;
    state.installFolder = kerb::platform::ExecutableFolder().string();
    kerb::QtSettingsStore store;
    kerb::ui::QtPrompter prompter;
    kerb::ui::frmMain window(state, store, prompter, kerb::ui::QtFileChooser(state.installFolder));
    prompter.SetOwner(&window);
    window.SetGameDetector([] {
        std::vector<std::string> folders;
        for (const auto& f : kerb::DetectGameFolders(kerb::UserEnvironment::OfThisProcess()).Usable())
            folders.push_back(kerb::WithTrailingSep(kerb::PathText(f)));
        return folders;
    });

    if (!window.Load()) return 0;
    return app.exec();
}
