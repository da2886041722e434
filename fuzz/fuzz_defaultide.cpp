// default.ide: load, edit one ped line, save, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text.h"
#include "core/textfile.h"
#include "fuzz_support.h"
#include "peddata/peddefault.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

bool Same(const clsPedDefault& a, const clsPedDefault& b) {
    return a.nId == b.nId && a.sId == b.sId && a.sModel == b.sModel && a.sTXD == b.sTXD && a.sStat == b.sStat &&
           a.sAnim == b.sAnim && a.nCarCanDrive == b.nCarCanDrive;
}

// The name field of a line: its second comma-separated field, blanks trimmed.
std::string NameField(const std::string& line) {
    auto first = line.find(',');
    if (first == std::string::npos) return {};
    auto second = line.find(',', first + 1);
    return TrimBlanks(line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("default.ide", input);

    TextCollection walkStyles;
    PedDefaultCollection loaded;
    Problems problems;
    LoadPedDefaults(folders.install, folders.game, walkStyles, loaded, problems);
    KERB_FUZZ_CHECK(walkStyles.Count() == 25, "WalkStyles.kwf lists " + std::to_string(walkStyles.Count()));

    PedDefaultCollection edited = loaded;
    if (!edited.Empty()) {
        clsPedDefault& d = edited.At(size % edited.Count());
        d.sAnim = walkStyles.At(size % walkStyles.Count());
        d.nCarCanDrive = static_cast<std::int16_t>((d.nCarCanDrive ^ 0x55) & 0x7f);
        d.sStat = "STAT_COP";
    }

    const auto result = CheckedSave("default.ide", file, input, [&] { SavePedDefaults(folders.game, edited); });
    if (!result) return 0;
    const std::vector<std::string>& before = result->before;
    const std::vector<std::string>& after = result->after;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        // Only a ped line may change, and only to its record's generated line.
        KERB_FUZZ_CHECK(!before[i].empty() && before[i][0] != '#', LinePair(i, before[i], after[i]));
        const clsPedDefault* d = edited.Find(NameField(before[i]));
        KERB_FUZZ_CHECK(d && after[i] == PedDefaultLine(*d), LinePair(i, before[i], after[i]));
    }

    TextCollection walkStyles2;
    PedDefaultCollection reloaded;
    Problems again;
    LoadPedDefaults(folders.install, folders.game, walkStyles2, reloaded, again);
    KERB_FUZZ_CHECK(reloaded.Count() == edited.Count(),
                    std::to_string(edited.Count()) + " records became " + std::to_string(reloaded.Count()));
    for (std::size_t i = 0; i < edited.Count(); ++i)
        KERB_FUZZ_CHECK(Same(edited.At(i), reloaded.At(i)),
                        "record " + Quote(PedDefaultLine(edited.At(i))) + " came back as " +
                            Quote(PedDefaultLine(reloaded.At(i))));
    return 0;
}
