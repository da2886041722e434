// default.ide: load, save unchanged, edit one ped line in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "peddata/peddefault.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
bool Same(const clsPedDefault& a, const clsPedDefault& b) {
    return a.nId == b.nId && a.sId == b.sId && a.sModel == b.sModel && a.sTXD == b.sTXD && a.sStat == b.sStat &&
           a.sAnim == b.sAnim && a.nCarCanDrive == b.nCarCanDrive;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("default.ide", input);
    CheckEditInPlace<clsPedDefault>(
        "default.ide", file, input, 1, size,
        [&](PedDefaultCollection& c) {
            Problems p;
            TextCollection walkStyles;
            LoadPedDefaults(folders.install, folders.game, walkStyles, c, p);
        },
        [&](const PedDefaultCollection& c) { SavePedDefaults(folders.game, c); },
        [&](PedDefaultCollection& c, const std::string& key, const clsPedDefault& r) {
            SavePedDefault(folders.game, c, key, r);
        },
        Same,
        [&](clsPedDefault& r) {
            r.sStat = size % 2 ? "STAT_SENSIBLE_GIRL" : "STAT_COP";
            r.sAnim = "woman";
            r.nCarCanDrive = static_cast<std::int16_t>((r.nCarCanDrive + 1) & 0x7f);
        });
    return 0;
}
