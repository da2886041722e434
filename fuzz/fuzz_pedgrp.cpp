// pedgrp.dat: load, save unchanged, edit one group in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "peddata/pedgroup.h"

using namespace kerb;
using namespace kerb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("pedgrp.dat", input);
    CheckEditInPlace<clsPedGroup>(
        "pedgrp.dat", file, input, 1, size,
        [&](PedGroupCollection& c) {
            Problems p;
            LoadPedGroupsFile(folders.game, c, p);
        },
        [&](const PedGroupCollection& c) { SavePedGroups(folders.game, c); },
        [&](PedGroupCollection& c, const std::string& key, const clsPedGroup& g) { SavePedGroup(folders.game, c, key, g); },
        [](const clsPedGroup& a, const clsPedGroup& b) { return a.sId == b.sId && a.sPeds == b.sPeds; },
        [&](clsPedGroup& g) { g.sPeds[size % 8] = size % 5 ? "stud_wom" : "fatfemale01"; });
    return 0;
}
