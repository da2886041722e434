// pedstats.dat: load, edit one record, save, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text.h"
#include "core/textfile.h"
#include "fuzz_support.h"
#include "peddata/pedstats.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

bool SameRecord(const clsPedStat& a, const clsPedStat& b) {
    return a.sId == b.sId && a.rFleeDist == b.rFleeDist && a.rHeadingRate == b.rHeadingRate && a.nFear == b.nFear &&
           a.nTemper == b.nTemper && a.nLawfull == b.nLawfull && a.nSexiness == b.nSexiness &&
           a.rAtkStr == b.rAtkStr && a.rDefWeak == b.rDefWeak && a.nFlags == b.nFlags;
}

std::string FirstToken(const std::string& s) {
    auto t = SplitTokens(s, " \t,");  // the game reads commas as blanks
    return t.empty() ? std::string() : t.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("pedstats.dat", input);

    PedStatCollection loaded;
    Problems problems;
    LoadPedStats(folders.game, loaded, problems);

    PedStatCollection edited = loaded;
    if (!edited.Empty()) {
        clsPedStat& r = edited.At(size % edited.Count());
        r.nFear = static_cast<std::int16_t>(r.nFear + 1);
        r.rAtkStr = "2.5";
        r.nFlags = static_cast<std::int16_t>(-r.nFlags);
    }

    const auto result = CheckedSave("pedstats.dat", file, input, [&] { SavePedStats(folders.game, edited); });
    if (!result) return 0;
    const std::string& saved = result->bytes;
    const std::vector<std::string>& before = result->before;
    const std::vector<std::string>& after = result->after;
    KERB_FUZZ_CHECK(saved.empty() || saved.ends_with("\r\n"), "last line has no CR LF");

    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string cleaned = TrimSpaces(StripNulls(before[i]));
        if (cleaned.empty() || cleaned[0] == '#') {
            // Comment and empty lines come back trimmed, never dropped or moved.
            KERB_FUZZ_CHECK(after[i] == cleaned, LinePair(i, before[i], after[i]));
            continue;
        }
        if (after[i] == before[i]) continue;
        // Any other change must be the regenerated line of the record read from it.
        const clsPedStat* r = edited.Find(FirstToken(cleaned));
        KERB_FUZZ_CHECK(r && after[i] == PedStatLine(*r), LinePair(i, before[i], after[i]));
    }

    // What was saved loads as the records that were saved.
    PedStatCollection reloaded;
    Problems again;
    LoadPedStats(folders.game, reloaded, again);
    KERB_FUZZ_CHECK(reloaded.Count() == edited.Count(),
                    std::to_string(edited.Count()) + " records became " + std::to_string(reloaded.Count()));
    for (std::size_t i = 0; i < edited.Count(); ++i)
        KERB_FUZZ_CHECK(reloaded.KeyAt(i) == edited.KeyAt(i) && SameRecord(reloaded.At(i), edited.At(i)),
                        "record " + std::to_string(i) + " " + Quote(edited.KeyAt(i)) + " came back as " +
                            Quote(PedStatLine(reloaded.At(i))));
    return 0;
}
