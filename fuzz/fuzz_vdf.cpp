// Steam's KeyValues text: any input is read or refused with kerb::Error, and
// what is read comes back the same from its written form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/detect.h"
#include "core/error.h"
#include "core/vdf.h"
#include "fuzz_support.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {
// Parses arbitrary text, writes the tree out and parses it again, with Same comparing the two
// trees node by node in child order. Text the parser refuses must be refused by the library path
// reader too; accepted text goes on to the path and install folder readers.
bool Same(const VdfNode& a, const VdfNode& b) {
    if (a.key != b.key || a.object != b.object || a.children.size() != b.children.size()) return false;
    // An object's value is not compared; its content is in its children.
    if (!a.object && a.value != b.value) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!Same(a.children[i], b.children[i])) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    VdfNode root;
    try {
        root = ParseVdf(input, "fuzz.vdf");
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(std::string(e.what()).starts_with("fuzz.vdf, line "), e.what());
        // The readers built on it refuse the same text the same way.
        bool refused = false;
        try {
            VdfLibraryPaths(input, "fuzz.vdf");
        } catch (const Error&) {
            refused = true;
        }
        KERB_FUZZ_CHECK(refused, "library reader accepted what the parser refused");
        return 0;
    }
    const std::string written = WriteVdf(root);
    VdfNode again;
    try {
        again = ParseVdf(written, "written.vdf");
    } catch (const Error& e) {
        // Reading back the writer's own output has no excuse to fail, so an error here ends the
        // run.
        Fail("written form read back", std::string(e.what()) + "\n" + Quote(written));
    }
    KERB_FUZZ_CHECK(Same(root, again), Quote(written));
    // Writing the reread tree must give the same bytes, so one pass settles the form.
    KERB_FUZZ_CHECK(WriteVdf(again) == written, Quote(written));

    // Outside any try: an Error thrown here for text the parser accepted escapes and is recorded
    // as a crash.
    for (const std::string& p : VdfLibraryPaths(input, "fuzz.vdf")) KERB_FUZZ_CHECK(!p.empty(), Quote(input));
    const std::string dir = ManifestInstallDir(input, "fuzz.acf");
    // An empty name passes; one that could lead out of its parent folder does not.
    KERB_FUZZ_CHECK(dir.find_first_of("/\\:") == std::string::npos && dir != "." && dir != "..", Quote(dir));
    return 0;
}
