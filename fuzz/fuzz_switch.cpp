// A model switch over a gta3.dir from outside, judged by what the game would
// load afterwards (the game's own rules, read independently of the tool).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "archive/dirrecord.h"
#include "core/prompter.h"
#include "core/text.h"
#include "core/textfile.h"
#include "fuzz_support.h"
#include "gameview.h"
#include "models/switch.h"
#include "support/folders.h"

using kerb::testing::Folders;

using namespace kerb;
using namespace kerb::fuzz;
namespace fs = std::filesystem;

namespace {

std::string Record(std::int32_t offset, std::int32_t size, const std::string& name) {
    return dir::EncodeText(offset, size, name);
}

std::string Pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed);
    return s;
}

// The names the game would look up in a directory: each record's name up to
// its first NUL, then up to its first dot.
void CollectStems(const std::string& dir, std::set<std::string>& stems) {
    const dir::View records(dir);
    for (std::size_t i = 0; i < records.Count(); ++i) {
        const std::string_view name = records.GameNameAt(i);
        stems.insert(ToLower(name.substr(0, name.find('.'))));
    }
}

bool SameEntry(const std::optional<gameview::Entry>& a, const std::optional<gameview::Entry>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->img == b->img && a->offset == b->offset && a->size == b->size && a->index == b->index);
}

std::string Show(const std::optional<gameview::Entry>& e) {
    if (!e) return "nothing";
    return e->img.filename().string() + " record " + std::to_string(e->index) + " at " + std::to_string(e->offset) +
           " size " + std::to_string(e->size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string gta3Dir(reinterpret_cast<const char*>(data), size);
    const fs::path game = Scratch() / "switch" / "game";
    const fs::path models = game / "models";
    const fs::path catalogue = Scratch() / "switch" / "install" / "data" / "models";
    static const std::string armyDff = Pattern(5000, 1), armyTxd = Pattern(3000, 2);
    static bool prepared = false;
    if (!prepared) {
        fs::create_directories(models);
        fs::create_directories(catalogue / "army");
        fs::create_directories(catalogue / "cop");
        WriteBytes(catalogue / "army" / "army.dff", armyDff);
        WriteBytes(catalogue / "army" / "army.txd", armyTxd);
        prepared = true;
    }
    const std::string txdDir = Record(0, 1, "cop.txd") + Record(1, 1, "army.txd");
    WriteBytes(models / "gta3.dir", gta3Dir);
    WriteBytes(models / "gta3.img", Pattern(16 * 2048, 3));
    WriteBytes(models / "txd.dir", txdDir);
    WriteBytes(models / "txd.img", Pattern(2 * 2048, 4));

    std::set<std::string> stems = {"cop", "army"};
    CollectStems(gta3Dir, stems);
    CollectStems(txdDir, stems);
    const gameview::GameView before(game);

    const Folders folders = Folders::For((Scratch() / "switch" / "install").string(), game.string());
    clsModel cop{folders.install.ModelsText() + "/cop/", "cop   [cop]", "cop", "cop"};
    clsModel army{folders.install.ModelsText() + "/army/", "army   [army]", "army", "army"};
    RecordingPrompter prompter;
    const SwitchResult r = SwitchModel(*folders.game, cop, army, false, prompter);

    const gameview::GameView after(game);
    KERB_FUZZ_CHECK(after.Crashers().size() <= before.Crashers().size(), "the switch made a record that crashes the game");
    for (const std::string& stem : stems) {
        if (stem == "cop") continue;
        KERB_FUZZ_CHECK(SameEntry(before.Dff(stem), after.Dff(stem)),
                        "model " + stem + ": " + Show(before.Dff(stem)) + " became " + Show(after.Dff(stem)));
        KERB_FUZZ_CHECK(SameEntry(before.Txd(stem), after.Txd(stem)),
                        "texture dictionary " + stem + ": " + Show(before.Txd(stem)) + " became " + Show(after.Txd(stem)));
    }
    // The texture dictionary archive is well formed: that half goes through
    // unless the switch refused to start (a damaged gta3.dir stops both halves).
    if (r.txd == HalfResult::Switched) {
        KERB_FUZZ_CHECK(after.TxdBytes("cop") == gameview::SectorPadded(armyTxd),
                        "cop's texture dictionary: " + Show(after.Txd("cop")));
    } else {
        KERB_FUZZ_CHECK(r.dff != HalfResult::Switched && !r.failure.empty(), r.Describe());
        KERB_FUZZ_CHECK(SameEntry(before.Txd("cop"), after.Txd("cop")), "not switched, yet cop's textures changed");
    }
    if (r.dff == HalfResult::Switched) {
        // A switch that says it worked makes the game load the new model...
        KERB_FUZZ_CHECK(after.Dff("cop") && after.Dff("cop")->size < 1000 &&
                            after.DffBytes("cop") == gameview::SectorPadded(armyDff),
                        "switched, but the game loads " + Show(after.Dff("cop")));
    } else {
        // ...and one that did not leaves the old one, and says why.
        KERB_FUZZ_CHECK(SameEntry(before.Dff("cop"), after.Dff("cop")), "not switched, yet cop's model changed");
        KERB_FUZZ_CHECK(!r.failure.empty(), r.Describe());
    }
    return 0;
}
