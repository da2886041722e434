/*
 * Runs a model switch over many catalogue entries and gathers the outcomes into one BatchResult.
 * RestoreAll and RepairDrift each give RunBatch a list of entries taken from the GameState and a
 * step that looks up the catalogue models and calls SwitchModel. RunBatch decides after each step
 * whether the rest may still be tried. The TouchedBy functions look entries up with the same
 * helpers, so they name the models a run would use; the question functions only build text. The
 * entry lists hold pointers, so the GameState must outlive them.
 */
#include "models/restore.h"

#include "core/error.h"
#include "core/prompter.h"
#include "models/playerskin.h"
#include "models/switch.h"

namespace kerb {

namespace {

// The switch's missing-file boxes become part of the closing message.
class Collecting : public IPrompter {
public:
    // Dropping the text loses nothing: SwitchModel also records the missing file in its result,
    // and SwitchResult::Describe puts it into words.
    void Message(const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

// A linear search in which the first entry with the id wins. The pointer leads into the
// collection, which must outlive it.
const clsModel* ById(const ModelCollection& c, const std::string& id) {
    for (const auto& item : c)
        if (item.value.sId == id) return &item.value;
    return nullptr;
}

// Looks in the heads or the models, not both, as the entry says. The full name is tried first; an
// entry not found by it can still be found by its id.
const clsModel* Of(const ModelCollection& models, const ModelCollection& heads, const EntryState& e) {
    const ModelCollection& c = e.head ? heads : models;
    if (const clsModel* m = c.Find(e.sFullName)) return m;
    return ById(c, e.sId);
}

// The entry whose texture dictionary a repair of `e` puts into both archives.
const clsModel* RepairReplacement(const ModelCollection& models, const ModelCollection& heads, const EntryState& e,
                                  const ModelCollection* ownModels) {
    // Null when the entry has no repair source, when the source's id is not found, or when it is
    // an own model and the caller gave no `ownModels`.
    const auto source = e.RepairSource();
    if (!source) return nullptr;
    if (source->ownModel) return ownModels ? ById(*ownModels, source->id) : nullptr;
    return ById(source->head ? heads : models, source->id);
}

// Describe adds its own full stop after each reason, so "it failed. ." has to become "it failed"
// here or the list would show several.
std::string WithoutFinalStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

// Runs `step` on each entry in order and returns one item per entry, tried or not. A step refuses
// an entry by filling `item.why`; that skips this entry alone, while a failure in the result or a
// thrown Error stops the run.
template <class Step>
BatchResult RunBatch(const std::vector<const EntryState*>& entries, const Step& step) {
    BatchResult out;
    std::string stoppedBy;
    for (const EntryState* e : entries) {
        BatchItem item{e->sFullName, e->head, false, {}};
        if (!stoppedBy.empty()) {
            // The remaining entries are still listed, so the user sees which ones were left as
            // they were.
            item.why = "not tried after the failure of " + stoppedBy;
            out.items.push_back(std::move(item));
            continue;
        }
        try {
            const SwitchResult r = step(*e, item);
            // Taken over before success is judged: the skin files may have been moved even when
            // the switch itself did not complete.
            if (!r.playerSkins.empty())
                out.playerSkins += (out.playerSkins.empty() ? "" : "\r\n") + r.playerSkins;
            // A reason set by the step means no switch was made, so the result it returned says
            // nothing and must not be read as success.
            if (item.why.empty()) {
                item.done = r.Complete();
                if (!item.done) item.why = WithoutFinalStop(r.Describe());
                // A failure other than a missing catalogue file (a disk, a
                // lock) would meet every entry after it: stop while the game
                // holds only whole switches.
                if (!r.failure.empty()) stoppedBy = e->sFullName;
            }
        } catch (const Error& ex) {
            item.why = WithoutFinalStop(ex.what());
            stoppedBy = e->sFullName;
        }
        out.items.push_back(std::move(item));
    }
    return out;
}

}  // namespace

// True for an empty list as well, so RestoreAll with nothing to restore still goes on to put the
// skin files back.
bool BatchResult::Complete() const {
    for (const BatchItem& i : items)
        if (!i.done) return false;
    return true;
}

// With one entry of each kind the text reads "Restored:", A, a blank line, "Not restored:", "B:
// reason.". A part without content is left out along with its blank line, so an empty result gives
// an empty string.
std::string BatchResult::Describe(const std::string& done, const std::string& notDone) const {
    std::string yes, no;
    for (const BatchItem& i : items) {
        if (i.done)
            yes += "\r\n" + i.fullName;
        else
            no += "\r\n" + i.fullName + ": " + i.why + ".";
    }
    std::string text;
    if (!yes.empty()) text += done + ":" + yes;
    if (!no.empty()) text += (text.empty() ? "" : "\r\n\r\n") + notDone + ":" + no;
    if (!playerSkins.empty()) text += (text.empty() ? "" : "\r\n\r\n") + playerSkins;
    return text;
}

std::vector<const EntryState*> EntriesToRestore(const GameState& state) { return state.NotOwn(); }

std::string PutPlayerSkinsBack(const GameFolder& game) {
    return PlayerSkinStep::PlanPutBack(game, AllPlayerSkinFiles()).PutBack(game);
}

BatchResult RestoreAll(const GameFolder& game, const ModelCollection& models, const ModelCollection& heads,
                       const GameState& state) {
    BatchResult out = RunBatch(EntriesToRestore(state), [&](const EntryState& e, BatchItem& item) {
        SwitchResult r;
        const clsModel* m = Of(models, heads, e);
        if (!m) {
            item.why = "it is no longer in the catalogue";
            return r;
        }
        Collecting quiet;
        SwitchParts parts;
        // While the partner still loads another entry's files, player.bmp stays aside. If `player`
        // is restored before `playerh`, the picture can come back with the later one or after the
        // whole run.
        parts.skinPartner = PlayerSkinPartner(*m, e.head, models, heads);
        // Passing the same model as target and replacement is what makes SwitchModel treat this as
        // a restore and leave alone halves the game already loads from the entry's own bytes.
        return SwitchModel(game, *m, *m, e.head, quiet, parts);
    });
    // Every entry has its own files again: nothing the skin would wrongly cover.
    if (out.Complete()) {
        const std::string back = PutPlayerSkinsBack(game);
        if (!back.empty()) out.playerSkins += (out.playerSkins.empty() ? "" : "\r\n") + back;
    }
    return out;
}

BatchResult RepairDrift(const GameFolder& game, const ModelCollection& models, const ModelCollection& heads,
                        const GameState& state, const ModelCollection* ownModels) {
    return RunBatch(state.Drifted(), [&](const EntryState& e, BatchItem& item) {
        SwitchResult r;
        const clsModel* target = Of(models, heads, e);
        const clsModel* replacement = RepairReplacement(models, heads, e, ownModels);
        if (!target) {
            item.why = "it is no longer in the catalogue";
            return r;
        }
        if (!replacement) {
            item.why = "neither its model nor its textures are a catalogue entry's";
            return r;
        }
        Collecting quiet;
        // Textures only: the model is not asked for, so SwitchModel leaves the player's skin files
        // alone too.
        return SwitchModel(game, *target, *replacement, e.head, quiet, SwitchParts{true, false});
    });
}

std::vector<const clsModel*> TouchedByRestoreAll(const ModelCollection& models, const ModelCollection& heads,
                                                 const GameState& state) {
    std::vector<const clsModel*> out;
    for (const EntryState* e : EntriesToRestore(state))
        if (const clsModel* m = Of(models, heads, *e)) out.push_back(m);
    return out;
}

// A model can appear twice, as when an entry is repaired from its own textures. A source is listed
// even if its target is gone from the catalogue.
std::vector<const clsModel*> TouchedByRepair(const ModelCollection& models, const ModelCollection& heads,
                                             const GameState& state, const ModelCollection* ownModels) {
    std::vector<const clsModel*> out;
    for (const EntryState* e : state.Drifted())
        for (const clsModel* m : {Of(models, heads, *e), RepairReplacement(models, heads, *e, ownModels)})
            if (m) out.push_back(m);
    return out;
}

std::string DriftQuestion(const GameState& state) {
    std::string text =
        "The textures the game loads no longer agree with the switches made (the game rebuilt txd.img, or "
        "another tool changed one archive):\r\n";
    for (const EntryState* e : state.Drifted()) {
        text += "\r\n" + e->sFullName + ": " + DescribeState(*e);
        if (auto source = e->RepairSource()) {
            // The id alone does not settle it: a head and a model, or an own model, could share
            // one, so all three must agree before the text says "its own".
            const bool own = source->id == e->sId && source->head == e->head && !source->ownModel;
            text += " A repair puts " + (own ? std::string("its own") : source->name + "'s") +
                    " textures into txd.img and gta3.img.";
        } else {
            text += " It cannot be repaired.";
        }
    }
    text += "\r\n\r\nRepair them now?";
    return text;
}

std::string RestoreAllQuestion(const std::vector<const EntryState*>& entries) {
    std::string text = "You have chosed to restore the original files of " + std::to_string(entries.size()) +
                       (entries.size() == 1 ? " entry:" : " entries:") + "\r\n";
    for (const EntryState* e : entries) text += "\r\n     -" + e->sFullName + "-";
    text += "\r\n\r\nContinue ?";
    return text;
}

}  // namespace kerb
