// extract: the first-run extraction of the catalogue.
#include <ostream>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "cli/words.h"

namespace kerb::cli {

namespace {
// The catalogue files an entry still lacks after the extraction.
void MissingFiles(const ModelCollection& entries, std::vector<std::string>& out) {
    for (const auto& item : entries)
        for (const char* ext : {".dff", ".txd"}) {
            const std::string file = item.value.sPath + item.value.sId + ext;
            if (!FileExists(file)) out.push_back(file);
        }
}

int Run(Context& cx) {
    const GameFolder& game = cx.Game();
    // Whether the first run is still needed is asked under the lock the
    // extraction holds, so two of them at once extract once.
    const WriterLock gameLock(game.Root());
    const WriterLock catalogueLock(cx.state.install.DataFolder());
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
        r = RunExtraction(cx.state.install, game,
                          [&line](const std::string& caption) { line.Show(TerminalSafe(caption)); });
    }
    for (const Problem& p : r.skipped) cx.Warn(TerminalSafe(FormatProblem(p)));
    cx.out << "files written: " << r.filesWritten << "\n";
    // A catalogue left short is a failure: a switch to a missing entry would fail later.
    std::vector<std::string> missing;
    MissingFiles(cx.state.colModels, missing);
    MissingFiles(cx.state.colHeads, missing);
    if (missing.empty() && !cx.state.install.ExtractionNeeded()) return kExitDone;
    cx.err << "The catalogue is incomplete: " << missing.size() << " file" << (missing.size() == 1 ? "" : "s")
           << " could not be extracted from the game's archive:\n";
    for (const std::string& file : missing) cx.err << "  " << TerminalSafe(file) << "\n";
    return kExitFailed;
}
}  // namespace

const Command& ExtractCommand() {
    // Everything, as the window's first start loads it: that load makes the
    // text files' first-run backups.
    static const Command c{"extract", "  extract                       the first-run extraction of the catalogue\n",
                           NoArguments, Run};
    return c;
}

}  // namespace kerb::cli
