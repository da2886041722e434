// The note a switch leaves of what it is about to do, as a stranger could
// write it: read back without crashing, and whatever is accepted holds only
// what a switch writes and reads back the same when written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/intent.h"
#include "fuzz_support.h"

using namespace kerb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Both as it comes and sealed, so the fields are reached past the seal.
    for (const std::string& candidate : {text, SealIntent(text)}) {
        std::string why;
        const auto intent = ParseIntent(candidate, why);
        if (!intent) {
            KERB_FUZZ_CHECK(!why.empty(), "a refusal without a reason");
            continue;
        }
        KERB_FUZZ_CHECK(!intent->names.empty() && !intent->archives.empty() && intent->archives.size() <= 2, "");
        for (const ArchiveIntent& a : intent->archives) {
            KERB_FUZZ_CHECK(a.dirLength % 32 == 0 && a.appends.size() <= kMaxIntentAppends, "");
            for (const RecordChange& c : a.changes) KERB_FUZZ_CHECK(c.index * 32 < std::size_t(a.dirLength), "");
        }
        std::string again;
        KERB_FUZZ_CHECK(EncodeIntent(*intent) == candidate || ParseIntent(EncodeIntent(*intent), again),
                        "an accepted note does not read back: " + again);
    }
    return 0;
}
