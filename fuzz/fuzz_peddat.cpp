// ped.dat: load, edit one block, save, load again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/textfile.h"
#include "fuzz_support.h"
#include "peddata/pedbehavior.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

std::vector<std::string> Names(const TextCollection& c) {
    std::vector<std::string> v;
    for (const auto& item : c) v.push_back(item.key + "=" + item.value);
    return v;
}

std::string FirstWord(const std::string& s) {
    auto t = SplitTokens(s, " \t,");
    return t.empty() ? std::string() : t.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("ped.dat", input);

    TextCollection typeNames;
    PedBehaviorCollection loaded;
    Problems problems;
    LoadPedBehaviors(folders.install, folders.game, typeNames, loaded, problems);
    KERB_FUZZ_CHECK(typeNames.Count() == 26, "threatavoid.kwf lists " + std::to_string(typeNames.Count()));

    PedBehaviorCollection edited = loaded;
    if (!edited.Empty()) {
        // As the tab does on Apply: both lists replaced by names of the list file.
        clsPedBehavior& r = edited.At(size % edited.Count());
        r.Threats.Clear();
        r.Avoids.Clear();
        for (std::size_t k = 0; k < typeNames.Count(); ++k)
            (k % 3 == 0 ? r.Threats : r.Avoids).Add(typeNames.KeyAt(k), typeNames.At(k));
    }

    const auto result = CheckedSave("ped.dat", file, input, [&] { SavePedBehaviors(folders.game, edited); });
    if (!result) return 0;
    const std::vector<std::string>& before = result->before;
    const std::vector<std::string>& after = result->after;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        // Only the two lines under the head of an edited type may change, to
        // that type's generated Threat and Avoid lines.
        const clsPedBehavior* threatOf = i >= 1 ? edited.Find(FirstWord(before[i - 1])) : nullptr;
        const clsPedBehavior* avoidOf = i >= 2 ? edited.Find(FirstWord(before[i - 2])) : nullptr;
        const bool isThreat = threatOf && FirstWord(before[i]) == "Threat" && after[i] == ThreatLine(*threatOf);
        const bool isAvoid = avoidOf && FirstWord(before[i]) == "Avoid" && after[i] == AvoidLine(*avoidOf);
        KERB_FUZZ_CHECK(isThreat || isAvoid, LinePair(i, before[i], after[i]));
    }

    TextCollection typeNames2;
    PedBehaviorCollection reloaded;
    Problems again;
    LoadPedBehaviors(folders.install, folders.game, typeNames2, reloaded, again);
    KERB_FUZZ_CHECK(reloaded.Count() == edited.Count(),
                    std::to_string(edited.Count()) + " records became " + std::to_string(reloaded.Count()));
    for (std::size_t i = 0; i < edited.Count(); ++i) {
        const auto& a = edited.At(i);
        const auto& b = reloaded.At(i);
        KERB_FUZZ_CHECK(a.sId == b.sId && Names(a.Threats) == Names(b.Threats) && Names(a.Avoids) == Names(b.Avoids),
                        "record " + Quote(a.sId) + " came back as " + Quote(b.sId) + " " + Quote(ThreatLine(b)) +
                            " " + Quote(AvoidLine(b)));
    }
    return 0;
}
