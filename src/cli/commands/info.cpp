// info: the folders and the first-run state.
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/paths.h"

namespace kerb::cli {

namespace {
// Unlike most commands that touch the game, this one does not call cx.Game(), so it also reports
// when no game folder is set.
int Run(Context& cx) {
    const AppState& s = cx.state;
    // The folder is tested first because it may be unset; txd.img then counts as absent.
    const bool txd = s.gameFolder && FileExists(s.gameFolder->Path(GameFile::TexturesImg));
    cx.out << "game folder: " << GameFolderSetting(s.gameFolder) << "\n";
    cx.out << "data folder: " << s.install.DataText() << "\n";
    cx.out << "data folder source: " << cx.dataFolderSource << "\n";
    cx.out << "extraction needed: " << Yes(s.install.ExtractionNeeded()) << "\n";
    cx.out << "txd.img present: " << Yes(txd) << "\n";
    return kExitDone;
}
}  // namespace

// The command takes no words, so Run never looks at cx.args.
const Command& InfoCommand() {
    static const Command c{"info", "  info                          folders and first-run state\n", NoArguments, Run};
    return c;
}

}  // namespace kerb::cli
