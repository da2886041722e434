// ped.dat: load, save unchanged, edit one block in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "peddata/edits.h"
#include "peddata/pedbehavior.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
std::vector<std::string> Names(const TextCollection& c) {
    std::vector<std::string> v;
    for (const auto& item : c) v.push_back(item.key + "=" + item.value);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("ped.dat", input);
    CheckEditInPlace<clsPedBehavior>(
        "ped.dat", file, input, 2, size,
        [&](PedBehaviorCollection& c) {
            Problems p;
            TextCollection typeNames;
            LoadPedBehaviors(folders.install, folders.game, typeNames, c, p);
            KERB_FUZZ_CHECK(typeNames.Count() == 26, "threatavoid.kwf lists " + std::to_string(typeNames.Count()));
        },
        [&](const PedBehaviorCollection& c) { SavePedBehaviors(folders.game, c); },
        [&](PedBehaviorCollection& c, const std::string& key, const clsPedBehavior& r) {
            SavePedBehavior(folders.game, c, key, r);
        },
        [](const clsPedBehavior& a, const clsPedBehavior& b) {
            return a.sId == b.sId && Names(a.Threats) == Names(b.Threats) && Names(a.Avoids) == Names(b.Avoids);
        },
        [&](clsPedBehavior& r) {
            std::vector<std::string> threats = {"GUN", "COP_CAR"}, avoids;
            if (size % 2) avoids = {"EXPLOSION", "DEADPEDS", "FAST_CAR"};
            StorePedBehavior(r, threats, avoids);
        });
    return 0;
}
