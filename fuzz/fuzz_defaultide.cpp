// default.ide in memory: load, save unchanged, edit one ped line in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "peddata/peddefault.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
// Field-by-field equality, handed to CheckEditInPlace as its comparison; a field left out here
// could differ without this function telling.
bool Same(const clsPedDefault& a, const clsPedDefault& b) {
    return a.nId == b.nId && a.sId == b.sId && a.sModel == b.sModel && a.sTXD == b.sTXD && a.sStat == b.sStat &&
           a.sAnim == b.sAnim && a.nCarCanDrive == b.nCarCanDrive;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = "default.ide";
    CheckEditInPlace<clsPedDefault>(
        "default.ide", input, 1, size,
        [&](const std::string& bytes, PedDefaultCollection& c) {
            // The list is dropped when the lambda returns, so a problem reported for malformed
            // input is not judged here.
            Problems p;
            ReadPedDefaults(bytes, file, c, p);
        },
        [&](const std::string& bytes, const PedDefaultCollection& c) { return RewritePedDefaults(bytes, file, c); },
        [&](const std::string& bytes, PedDefaultCollection& c, const std::string& key, const clsPedDefault& r) {
            return RewritePedDefault(bytes, file, c, key, r);
        },
        Same,
        [&](clsPedDefault& r) {
            // The input's length picks the name, so the same input repeats the same edit.
            r.sStat = size % 2 ? "STAT_SENSIBLE_GIRL" : "STAT_COP";
            r.sAnim = "woman";
            // The sum is taken as int, so 32767 cannot overflow, and the mask keeps the result in
            // 0 to 127: 5 becomes 6, 127 becomes 0. It differs from the old value in each case, so
            // the edit is a real change even where both names already match.
            r.nCarCanDrive = static_cast<std::int16_t>((r.nCarCanDrive + 1) & 0x7f);
        });
    return 0;
}
