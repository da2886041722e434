// img: an archive's directory.
#include <ostream>

#include "archive/archive.h"
#include "cli/words.h"

namespace kerb::cli {

namespace {
void CheckWords(const Command&, const std::vector<std::string>& a) {
    if (a.size() != 1 || (a[0] != "gta3" && a[0] != "txd")) throw UsageError{"img needs gta3 or txd."};
}

int Run(Context& cx) {
    const GameFolder& game = cx.Game();
    modArchive archive;
    archive.ReadDirectory(game.Archive(cx.args[0] == "gta3" ? GameArchive::Models : GameArchive::Textures));
    for (const auto& item : archive.colDirEntries()) {
        const clsImgFile& e = item.value;
        cx.out << e.sId << "\t" << e.lOffset << "\t" << e.lSize << "\t" << TerminalSafe(EntryFileName(e)) << "\n";
    }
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
