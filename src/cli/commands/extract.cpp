// extract: the first-run extraction of the catalogue.
#include <ostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/textfile.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) {
    cx.Game();
    ExtractOutcome r;
    {
        CaptionLine line(cx.err, cx.errIsTerminal);
        r = ExtractCatalogue(cx.state, [&line](const std::string& caption) { line.Show(TerminalSafe(caption)); });
    }
    for (const Problem& p : r.backups) cx.Warn(FormatProblem(p));
    if (r.alreadyExtracted) {
        // Extracting again would take the catalogue's originals from an
        // archive that switches may have changed since.
        cx.err << "The model files of the catalogue are already extracted; nothing was written.\n";
        cx.out << "files written: 0\n";
        return kExitDone;
    }
    for (const Problem& p : r.extraction.skipped) cx.Warn(TerminalSafe(FormatProblem(p)));
    cx.out << "files written: " << r.extraction.filesWritten << "\n";
    if (!r.record.empty()) cx.err << TerminalSafe(r.record) << "\n";
    if (r.Complete()) return kExitDone;
    cx.err << "The catalogue is incomplete: " << r.missing.size() << " file" << (r.missing.size() == 1 ? "" : "s")
           << " could not be extracted from the game's archive:\n";
    for (const auto& file : r.missing) cx.err << "  " << TerminalSafe(PathText(file)) << "\n";
    return kExitFailed;
}
}  // namespace

const Command& ExtractCommand() {
    // Everything, as the window's first start loads it: that load makes the
    // text files' first-run backups, flushed with the extraction's files.
    static const Command c{"extract", "  extract                       the first-run extraction of the catalogue\n",
                           NoArguments, Run, {}, {}, true, kAllData | kBackupsWithExtraction};
    return c;
}

}  // namespace kerb::cli
