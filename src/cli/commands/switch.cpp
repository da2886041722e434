// switch: install a catalogue entry's files under another's name.
#include "cli/commands/catalogue.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) { return SwitchOrRestore(cx, false); }
}  // namespace

const Command& SwitchCommand() {
    static const Command c{"switch", "  switch [--head] TARGET WITH   install WITH's files under TARGET's name\n"
                           "                                (WITH: an id, or own:NAME for an own model)\n",
                           CheckSwitchWords, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
