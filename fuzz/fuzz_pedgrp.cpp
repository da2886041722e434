// pedgrp.dat in memory: load, save unchanged, edit one group in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "peddata/pedgroup.h"

using namespace kerb;
using namespace kerb::fuzz;

// Drives CheckEditInPlace with the ped group reader and rewriters, allowing one changed line per
// edit. Groups are the same when the id and the whole of sPeds agree, so a change in a slot that
// was not edited is caught too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = "pedgrp.dat";
    // The length picks group, slot and name: 13 bytes write stud_wom to slot 13 % 8 = 5, 10 bytes
    // write fatfemale01 to slot 2.
    CheckEditInPlace<clsPedGroup>(
        "pedgrp.dat", input, 1, size,
        [&](const std::string& bytes, PedGroupCollection& c) {
            Problems p;
            ReadPedGroups(bytes, file, c, p);
        },
        [&](const std::string& bytes, const PedGroupCollection& c) { return RewritePedGroups(bytes, file, c); },
        [&](const std::string& bytes, PedGroupCollection& c, const std::string& key, const clsPedGroup& g) {
            return RewritePedGroup(bytes, file, c, key, g);
        },
        [](const clsPedGroup& a, const clsPedGroup& b) { return a.sId == b.sId && a.sPeds == b.sPeds; },
        [&](clsPedGroup& g) { g.sPeds[size % 8] = size % 5 ? "stud_wom" : "fatfemale01"; });
    return 0;
}
