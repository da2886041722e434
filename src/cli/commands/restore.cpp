// restore: install a catalogue entry's own files again.
#include "cli/commands/catalogue.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) { return SwitchOrRestore(cx, true); }
}  // namespace

const Command& RestoreCommand() {
    static const Command c{"restore", "  restore [--head] TARGET       install TARGET's own files again\n"
                           "  restore --all                 every entry whose files the game does not load as its own\n",
                           CheckSwitchWords, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
