// extract: the first-run extraction of the catalogue.
#include <ostream>

#include "archive/extraction.h"
#include "cli/words.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) {
    const GameFolder& game = cx.Game();
    if (!cx.state.install.ExtractionNeeded()) {
        // Extracting again would take the catalogue's originals from an
        // archive that switches may have changed since.
        cx.err << "The model files of the catalogue are already extracted; nothing was written.\n";
        cx.out << "files written: 0\n";
        return kExitDone;
    }
    ExtractionResult r;
    {
        CaptionLine line(cx.err, cx.errIsTerminal);
        r = RunExtraction(cx.state.install, game, [&line](const std::string& caption) { line.Show(caption); });
    }
    for (const Problem& p : r.skipped) cx.Warn(FormatProblem(p));
    cx.out << "files written: " << r.filesWritten << "\n";
    return kExitDone;
}
}  // namespace

const Command& ExtractCommand() {
    static const Command c{"extract", "  extract                       the first-run extraction of the catalogue\n",
                           NoArguments, Run};
    return c;
}

}  // namespace kerb::cli
