// img: an archive's directory.
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"

namespace kerb::cli {

namespace {
// Exactly one word, spelled in lower case, passes; Run reads args[0] without testing again.
void CheckWords(const Command&, const std::vector<std::string>& a) {
    if (a.size() != 1 || (a[0] != "gta3" && a[0] != "txd")) throw UsageError{"img needs gta3 or txd."};
}

int Run(Context& cx) {
    cx.Game();
    // Anything but gta3 means txd here, which holds because CheckWords lets no third word through.
    const GameArchive archive = cx.args[0] == "gta3" ? GameArchive::Models : GameArchive::Textures;
    // File names come from the archive's own bytes, so they go through TerminalSafe before being
    // printed.
    for (const ArchiveRecord& r : ReadArchiveRecords(cx.state, archive))
        cx.out << r.index << "\t" << r.offset << "\t" << r.size << "\t" << TerminalSafe(r.fileName) << "\n";
    return kExitDone;
}
}  // namespace

const Command& ImgCommand() {
    // Nothing is loaded: the command reads the archive itself.
    static const Command c{"img", "  img gta3|txd                  the archive's directory\n", CheckWords, Run, {}, {},
                           true, /*reads=*/0u};
    return c;
}

}  // namespace kerb::cli
