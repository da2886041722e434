// detect: the copies of the game in the usual places, usable or not and why.
#include "cli/detect.h"
#include "cli/arguments.h"
#include "cli/terminal.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) { return ListGameFolders(cx.machine.env, cx.out, cx.err) ? kExitDone : kExitFailed; }
}  // namespace

const Command& DetectCommand() {
    static const Command c{"detect", "  detect                        the copies of the game in the usual places\n",
                           NoArguments, Run, {}, {}, /*loads=*/false};
    return c;
}

}  // namespace kerb::cli
