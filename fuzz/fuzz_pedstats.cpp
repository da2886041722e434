// pedstats.dat: load, save unchanged, edit one record in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("pedstats.dat", input);
    CheckEditInPlace<clsPedStat>(
        "pedstats.dat", file, input, 1, size,
        [&](PedStatCollection& c) {
            Problems p;
            LoadPedStats(folders.game, c, p);
        },
        [&](const PedStatCollection& c) { SavePedStats(folders.game, c); },
        [&](PedStatCollection& c, const std::string& key, const clsPedStat& r) { SavePedStat(folders.game, c, key, r); },
        SameRecord,
        [&](clsPedStat& r) {
            r.nFear = static_cast<std::int16_t>(r.nFear + 1);
            r.rAtkStr = size % 3 ? "2.5" : "12345.125";
            r.nFlags = static_cast<std::int16_t>(-r.nFlags);
        });
    return 0;
}
