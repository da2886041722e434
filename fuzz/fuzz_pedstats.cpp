// pedstats.dat in memory: load, save unchanged, edit one record in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "peddata/pedstats.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
// Feeds arbitrary pedstats.dat bytes to CheckEditInPlace, which loads, saves, edits one record on
// a single line and loads again. SameRecord decides whether a record survived, so a field left out
// of it could be lost in a save unnoticed.
bool SameRecord(const clsPedStat& a, const clsPedStat& b) {
    return a.sId == b.sId && a.rFleeDist == b.rFleeDist && a.rHeadingRate == b.rHeadingRate && a.nFear == b.nFear &&
           a.nTemper == b.nTemper && a.nLawfull == b.nLawfull && a.nSexiness == b.nSexiness &&
           a.rAtkStr == b.rAtkStr && a.rDefWeak == b.rDefWeak && a.nFlags == b.nFlags;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = "pedstats.dat";
    CheckEditInPlace<clsPedStat>(
        "pedstats.dat", input, 1, size,
        [&](const std::string& bytes, PedStatCollection& c) {
            Problems p;
            ReadPedStats(bytes, file, c, p);
        },
        [&](const std::string& bytes, const PedStatCollection& c) { return RewritePedStats(bytes, file, c); },
        [&](const std::string& bytes, PedStatCollection& c, const std::string& key, const clsPedStat& r) {
            return RewritePedStat(bytes, file, c, key, r);
        },
        SameRecord,
        [&](clsPedStat& r) {
            // The sum is made as int and narrowed, so 32767 wraps to -32768 and the save meets
            // both ends of the range.
            r.nFear = static_cast<std::int16_t>(r.nFear + 1);
            // Two lengths of text: 9 bytes give 12345.125, 10 bytes give 2.5.
            r.rAtkStr = size % 3 ? "2.5" : "12345.125";
            // Zero and -32768 come out of the negation unchanged.
            r.nFlags = static_cast<std::int16_t>(-r.nFlags);
        });
    return 0;
}
