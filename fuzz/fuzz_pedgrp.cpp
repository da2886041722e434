// pedgrp.dat: load, edit one group, save, load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/textfile.h"
#include "fuzz_support.h"
#include "peddata/pedgroup.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

bool Same(const clsPedGroup& a, const clsPedGroup& b) { return a.sId == b.sId && a.sPeds == b.sPeds; }

// A group that a written line can stand for. The line format cannot hold an
// empty name (the names after it move up one place when read), and a first
// name that begins with "#" turns the written line into a comment. Only an
// edited group is written anew; the others keep their lines.
bool Representable(const clsPedGroup& g) {
    for (const auto& n : g.sPeds)
        if (n.empty()) return false;
    return g.sPeds[0][0] != '#';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Folders folders = ScratchFolders();
    const auto file = PutDataFile("pedgrp.dat", input);

    TextCollection pedNames;
    PedGroupCollection loaded;
    Problems problems;
    LoadPedGroups(folders.install, folders.game, pedNames, loaded, problems);

    PedGroupCollection edited = loaded;
    std::string editedKey;
    if (!edited.Empty()) {
        const std::size_t at = size % edited.Count();
        edited.At(at).sPeds[size % 8] = "stud_wom";
        editedKey = edited.KeyAt(at);
    }

    const auto result = CheckedSave("pedgrp.dat", file, input, [&] { SavePedGroups(folders.game, edited); });
    if (!result) return 0;
    const std::vector<std::string>& before = result->before;
    const std::vector<std::string>& after = result->after;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        // Comment lines stay; a group line may only become its group's generated line.
        KERB_FUZZ_CHECK(!before[i].empty() && before[i][0] != '#', LinePair(i, before[i], after[i]));
        clsPedGroup parsed;
        ParsePedGroupLine(before[i], parsed);
        const clsPedGroup* g = edited.Find(parsed.sId);
        KERB_FUZZ_CHECK(g && after[i] == PedGroupLine(*g), LinePair(i, before[i], after[i]));
    }

    TextCollection pedNames2;
    PedGroupCollection reloaded;
    Problems again;
    LoadPedGroups(folders.install, folders.game, pedNames2, reloaded, again);
    bool allRepresentable = true;
    for (const auto& item : edited) {
        if (item.key == editedKey && !Representable(item.value)) {
            allRepresentable = false;
            continue;
        }
        const clsPedGroup* g = reloaded.Find(item.key);
        KERB_FUZZ_CHECK(g && Same(item.value, *g), "group " + Quote(PedGroupLine(item.value)) + " came back as " +
                                                       (g ? Quote(PedGroupLine(*g)) : std::string("nothing")));
    }
    if (allRepresentable) {
        KERB_FUZZ_CHECK(reloaded.Count() == edited.Count(),
                        std::to_string(edited.Count()) + " groups became " + std::to_string(reloaded.Count()));
        for (std::size_t i = 0; i < edited.Count(); ++i)
            KERB_FUZZ_CHECK(reloaded.KeyAt(i) == edited.KeyAt(i), "group order changed at " + std::to_string(i));
    }
    return 0;
}
