// ped.dat in memory: load, save unchanged, edit one block in place, load again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "peddata/conventions.h"
#include "peddata/edits.h"
#include "peddata/pedbehavior.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
// Checks the in-place save on arbitrary ped.dat bytes by handing CheckEditInPlace lambdas for the
// reader, the two rewriters, the comparison and the edit. The type names come from disk once per
// process and go into each read. Names flattens a collection to key=value strings in order, so
// reordered threats or avoids count as a difference.
std::vector<std::string> Names(const TextCollection& c) {
    std::vector<std::string> v;
    for (const auto& item : c) v.push_back(item.key + "=" + item.value);
    return v;
}

// The shipped threatavoid.kwf, read once as the tool reads it.
const TextCollection& TypeNames() {
    // Loaded on the first call only; later inputs share it, and the const reference keeps one run
    // from altering it for the next.
    static const TextCollection names = [] {
        TextCollection c;
        Problems p;
        LoadListFile(Installation(std::string(KERB_SOURCE_DIR)), ToolFile::ThreatAvoidList, c, p, "");
        KERB_FUZZ_CHECK(c.Count() == 26, "threatavoid.kwf lists " + std::to_string(c.Count()));
        return c;
    }();
    return names;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = "ped.dat";
    const TextCollection& typeNames = TypeNames();
    // The edit may change at most 2 lines. The input length picks the record: 7 bytes and 3
    // records give index 7 % 3 = 1.
    CheckEditInPlace<clsPedBehavior>(
        "ped.dat", input, 2, size,
        [&](const std::string& bytes, PedBehaviorCollection& c) {
            Problems p;
            ReadPedBehaviors(bytes, file, typeNames, c, p);
        },
        [&](const std::string& bytes, const PedBehaviorCollection& c) { return RewritePedBehaviors(bytes, file, c); },
        [&](const std::string& bytes, PedBehaviorCollection& c, const std::string& key, const clsPedBehavior& r) {
            return RewritePedBehavior(bytes, file, c, key, r);
        },
        [](const clsPedBehavior& a, const clsPedBehavior& b) {
            return a.sId == b.sId && Names(a.Threats) == Names(b.Threats) && Names(a.Avoids) == Names(b.Avoids);
        },
        [&](clsPedBehavior& r) {
            std::vector<std::string> threats = {"GUN", "COP_CAR"}, avoids;
            // Even lengths leave avoids empty, so clearing a list is saved as well as filling one.
            if (size % 2) avoids = {"EXPLOSION", "DEADPEDS", "FAST_CAR"};
            StorePedBehavior(r, threats, avoids);
        });
    return 0;
}
