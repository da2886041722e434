// A set applied, and its targets restored: sequences of the session's switch
// under one writer lock.
#include <optional>

#include "core/gamelock.h"
#include "core/text.h"
#include "session/operations.h"
#include "session/sets.h"

namespace kerb {

namespace {

// An exact id wins at once. Otherwise a match that differs only in letter case counts when it is
// the only one: for "bob", the ids "Bob" and "BOB" together give null. The result points into the
// collection and must not outlive a reload of it.
const clsModel* ById(const ModelCollection& c, const std::string& id) {
    const clsModel* folded = nullptr;
    int matches = 0;
    for (const auto& item : c) {
        if (item.value.sId == id) return &item.value;
        if (EqualsNoCase(item.value.sId, id)) folded = &item.value, ++matches;
    }
    return matches == 1 ? folded : nullptr;
}

// `step` points into the caller's set, which must outlive this. The entries are copies, so they
// hold whatever happens to the collections while the switches run.
struct Resolved {
    const SetSwitch* step;
    clsModel target, source;
};

std::string SourceText(const SetSwitch& s) {
    return s.source == SetSource::Own ? "own model \"" + s.ownName + "\" (" + s.with + ")"
                                      : std::string(s.source == SetSource::Head ? "head " : "model ") + s.with;
}

// Every entry the set names, or an Error naming each one missing.
std::vector<Resolved> Resolve(const AppState& state, const SwitchSet& set) {
    std::vector<Resolved> out;
    std::string missing;
    // Goes on after a miss, so that one message names everything missing; a single switch can add
    // two lines, for its target and its source.
    for (const SetSwitch& s : set.switches) {
        const clsModel* target = ById(s.head ? state.colHeads : state.colModels, s.target);
        const ModelCollection& from = s.source == SetSource::Own    ? state.colOwnModels
                                      : s.source == SetSource::Head ? state.colHeads
                                                                    : state.colModels;
        const clsModel* source = ById(from, s.with);
        if (!target) missing += "\r\n     -" + std::string(s.head ? "head " : "model ") + s.target + "-";
        if (!source) missing += "\r\n     -" + SourceText(s) + "-";
        if (target && source) out.push_back({&s, *target, *source});
    }
    if (!missing.empty())
        throw Error("The set \"" + set.name + "\" names entries that are not here, so nothing was changed:" + missing);
    return out;
}

// Without its closing full stops and spaces, so the reason can be set into a longer text: "Disk
// full. " becomes "Disk full".
std::string Why(const SwitchResult& r) {
    std::string why = r.Describe();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    return why;
}

// What the game loaded for a target before, as the entry to switch it to;
// nothing when that was no whole entry's files.
std::optional<clsModel> Before(const AppState& state, const EntryState& e, const clsModel& target) {
    // Here Own means the target's own files, not the library of own models (that is
    // entryIsOwnModel); switching the target to itself brings them back.
    if (e.model.origin == Origin::Own) return target;
    if (e.model.origin != Origin::Entry) return std::nullopt;
    const ModelCollection& from = e.model.entryIsOwnModel ? state.colOwnModels
                                  : e.model.entryIsHead   ? state.colHeads
                                                          : state.colModels;
    const clsModel* m = ById(from, e.model.entryId);
    // Also nothing when the entry it came from can no longer be found, or no longer without doubt.
    return m ? std::optional<clsModel>(*m) : std::nullopt;
}

}  // namespace

SetApplyResult ApplySet(AppState& state, const SwitchSet& set, IPrompter& prompter) {
    if (const Refusal why = SwitchRefusal(state); why != Refusal::None) throw Refused(why);
    // Resolved before the lock is taken and before any switch, so a set with a missing entry
    // changes nothing.
    const std::vector<Resolved> steps = Resolve(state, set);
    const WriterLock lock(state.gameFolder->Root());
    const AppendJournal journal(state.install, *state.gameFolder);  // what the tool appends, for the way back
    // Read again under the lock: what is noted below is then the state no other holder of the lock
    // can change until this ends.
    ReadStateOrThrow(state);
    // Noted for all steps before the first switch, at the same index as `steps`. When a set names
    // one target twice, both notes hold what was there before the set.
    std::vector<EntryState> before;
    for (const Resolved& r : steps) {
        const EntryState* e = state.game.Find(r.step->head, r.target.sFullName);
        before.push_back(e ? *e : EntryState{});
    }
    SetApplyResult out;
    std::size_t tried = 0;
    for (const Resolved& r : steps) {
        // Counted before the switch, so the step that fails is put back too; it may have changed
        // part of its files.
        ++tried;
        const SwitchResult sr = SwitchEntry(state, r.target, r.source, r.step->head, prompter);
        out.applied.items.push_back({r.target.sFullName, r.step->head, sr.Complete(), sr.Complete() ? "" : Why(sr)});
        if (!sr.Complete()) {
            out.failed = true;
            break;
        }
    }
    if (!out.failed) return out;
    // Back to what the game loaded before, the last change first.
    for (std::size_t i = tried; i-- > 0;) {
        // With five steps and the third failing, `tried` is 3 and the indexes run 2, 1, 0; the
        // steps never reached are left alone.
        const Resolved& r = steps[i];
        BatchItem item{r.target.sFullName, r.step->head, false, {}};
        const std::optional<clsModel> was = Before(state, before[i], r.target);
        if (!was) {
            item.why = "the game loaded files of no entry for it before";
        } else {
            // A failure here is noted and the loop goes on, so one target that cannot be put back
            // does not keep the others from it.
            const SwitchResult sr = SwitchEntry(state, r.target, *was, r.step->head, prompter);
            item.done = sr.Complete();
            if (!item.done) item.why = Why(sr);
        }
        out.putBack.items.push_back(std::move(item));
    }
    return out;
}

BatchResult RestoreSet(AppState& state, const SwitchSet& set, IPrompter& prompter) {
    if (const Refusal why = SwitchRefusal(state); why != Refusal::None) throw Refused(why);
    std::vector<clsModel> targets;
    std::vector<bool> heads;
    std::string missing;
    // Only targets are looked up. A set whose source entries are gone can still be restored.
    for (const SetSwitch& s : set.switches) {
        const clsModel* t = ById(s.head ? state.colHeads : state.colModels, s.target);
        // Both lists grow together, so the same index serves targets and heads below.
        if (!t) missing += "\r\n     -" + std::string(s.head ? "head " : "model ") + s.target + "-";
        else targets.push_back(*t), heads.push_back(s.head);
    }
    if (!missing.empty())
        throw Error("The set \"" + set.name + "\" names entries that are not here, so nothing was changed:" + missing);
    const WriterLock lock(state.gameFolder->Root());
    const AppendJournal journal(state.install, *state.gameFolder);  // what the tool appends, for the way back
    ReadStateOrThrow(state);
    BatchResult out;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const EntryState* e = state.game.Find(heads[i], targets[i].sFullName);
        // Already on its own files: left alone, and not listed in the result either.
        if (e && e->IsOwn()) continue;
        // Its own catalogue files again; the prompter tells a missing one.
        const SwitchResult sr = SwitchEntry(state, targets[i], targets[i], heads[i], prompter);
        out.items.push_back({targets[i].sFullName, heads[i], sr.Complete(), sr.Complete() ? "" : Why(sr)});
        // Stops at the first failure; what was restored before it stays restored.
        if (!sr.Complete()) break;
    }
    return out;
}

// One line for each switch, such as "-model A <- head B-", shared by both questions below.
std::string DescribeSwitches(const SwitchSet& set) {
    std::string text;
    for (const SetSwitch& s : set.switches)
        text += (text.empty() ? "" : "\r\n") + std::string("     -") + (s.head ? "head " : "model ") + s.target +
                " <- " + SourceText(s) + "-";
    return text;
}

std::string ApplySetQuestion(const SwitchSet& set) {
    return "You have chosed to apply the set \"" + set.name + "\":\r\n\r\n" + DescribeSwitches(set) +
           "\r\n\r\nContinue ?";
}

std::string RestoreSetQuestion(const SwitchSet& set) {
    return "You have chosed to restore the original files of every entry of the set \"" + set.name +
           "\":\r\n\r\n" + DescribeSwitches(set) + "\r\n\r\nContinue ?";
}

// After a failure the failed switch shows up in both lists: as not switched in the first, and with
// the outcome of putting it back in the second.
std::string SetApplyResult::Describe() const {
    if (!failed) return applied.Describe("Switched", "Not switched");
    std::string text = "A switch of the set failed, so what the set changed was put back.\r\n\r\n" +
                       applied.Describe("Switched", "Not switched");
    text += "\r\n\r\n" + putBack.Describe("Put back", "Not put back");
    return text;
}

}  // namespace kerb
