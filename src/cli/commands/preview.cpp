// preview: a catalogue entry drawn from its own files, written as a PNG file.
#include "cli/commands/catalogue.h"

namespace kerb::cli {

namespace {
void Check(const Command&, const std::vector<std::string>& a) {
    const std::size_t words = a.size() - ((!a.empty() && a[0] == "--head") ? 1 : 0);
    if (words != 2) throw UsageError{"preview needs ID and FILE.png."};
}

// The entry's own catalogue: nothing of the other or of the own models is used.
unsigned Reads(const std::vector<std::string>& a) {
    return (!a.empty() && a[0] == "--head") ? kHeadCatalogueData : kModelCatalogueData;
}

int Run(Context& cx) {
    const bool head = cx.args[0] == "--head";
    const std::size_t first = head ? 1 : 0;
    const ModelCollection& c = head ? cx.state.colHeads : cx.state.colModels;
    cx.NeedData(head ? "heads" : "models", c.Empty());
    const clsModel& entry = FindEntry(c, cx.args[first], head);
    // A picture that cannot be drawn is a kerb::Error naming the file and why;
    // the operation's own refusal is told with this front end's advice.
    try {
        WritePreviewPng(cx.state, entry, cx.args[first + 1]);
    } catch (const Refused& e) {
        cx.Refuse(e.why);
        throw;
    }
    return kExitDone;
}
}  // namespace

const Command& PreviewCommand() {
    static const Command c{"preview", "  preview [--head] ID FILE.png  the entry drawn from its files, as a picture\n",
                           Check, Run, {}, {}, true, kCatalogueData, false, Reads};
    return c;
}

}  // namespace kerb::cli
