/*
 * Keeps sets of switches as small text files, one for each set, in the installation's data folder.
 * SetText and ReadSetText are the two halves of the format, and a change to one needs the same
 * change in the other. CurrentSwitches builds a set from the game's state and SaveSet passes it to
 * WriteSet, which picks the file. Lookups by name go through ListSets, which reads the folder anew
 * at each call, so there is no cached list to keep up to date. A set is known by the name inside
 * its file, compared without regard to case, not by the file's name.
 */
#include "session/sets.h"

#include <set>

#include "core/gamelock.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "session/operations.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// The first line of a set must equal this exactly, so changing it makes the sets already saved
// unreadable.
constexpr const char* kSetHeader = "KERBWRIGHT SET 1";

// A catalogue or own model id as the set holds it: letters, digits, '_' and
// '-', as the folders of both are named.
bool IsSetId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const char l = AsciiLower(c);
        if (!((l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    }
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    // Starts with one field, so even an empty line gives f[0] to look at. Empty fields are kept:
    // "a", two tabs and "b" give three fields, the middle one empty.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// ReadSetText turns these words back into a SetSource; a new source needs its word in both places.
const char* SourceWord(SetSource s) {
    switch (s) {
        case SetSource::Model: return "model";
        case SetSource::Head: return "head";
        case SetSource::Own: return "own";
    }
    return "model";
}

// The set's file name: its name in lower-case ASCII letters, digits and hyphens.
std::string SetStem(const std::string& name) {
    // "Cops & Robbers!" becomes "cops-robbers": a run of other characters gives one hyphen, none
    // at the start, and the last one is stripped.
    std::string s;
    for (char ch : name) {
        const char l = AsciiLower(ch);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) s += l;
        else if (!s.empty() && s.back() != '-') s += '-';
        // Cut at 40 characters, before hyphens at the end are stripped, so a cut name can come out
        // shorter.
        if (s.size() >= 40) break;
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    // A name without an ASCII letter or digit leaves nothing, and its file is then called "set".
    // WriteSet adds a number where stems collide.
    return s.empty() ? std::string("set") : s;
}

}  // namespace

std::string CheckedSetName(const std::string& name) {
    // Tested after cleaning, as a name can be empty once cleaned without having been empty before.
    const std::string clean = CleanOwnName(name);
    if (clean.empty()) throw Error("A set needs a name.");
    return clean;
}

std::string SetText(const SwitchSet& set) {
    std::vector<std::string> lines = {kSetHeader, "name\t" + CheckedSetName(set.name)};
    for (const SetSwitch& s : set.switches) {
        std::string line = std::string("switch\t") + (s.head ? "head" : "model") + "\t" + s.target + "\t" +
                           SourceWord(s.source) + "\t" + s.with;
        // The sixth field goes with an own model alone, and ReadSetText insists on that. The name
        // is cleaned because the reader refuses one that cleaning would change.
        if (s.source == SetSource::Own) line += "\t" + CleanOwnName(s.ownName);
        lines.push_back(line);
    }
    return JoinLinesCrLf(lines);
}

SwitchSet ReadSetText(const std::string& text, const std::string& where) {
    if (text.size() > kMaxSetFileBytes) throw Error(where + " is too large for a set.");
    const std::vector<std::string> lines = SplitLines(text);
    auto bad = [&](std::size_t line, const std::string& what) {
        return Error(where + ", line " + std::to_string(line + 1) + ": " + what);
    };
    if (lines.empty() || lines[0] != kSetHeader) throw Error(where + " is not a set of Kerbwright.");
    SwitchSet set;
    bool named = false;
    std::set<std::string> targets;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Empty lines are passed over but still counted, so the line numbers in messages stay
        // right.
        if (lines[i].empty()) continue;
        const std::vector<std::string> f = SplitTabs(lines[i]);
        if (f[0] == "name") {
            // The name line may stand anywhere after the header, but just once.
            if (named || f.size() != 2) throw bad(i, "a second name, or a name line with more fields.");
            if (CleanOwnName(f[1]) != f[1] || f[1].empty()) throw bad(i, "the name is empty or holds control characters.");
            set.name = f[1];
            named = true;
            continue;
        }
        if (f[0] != "switch") throw bad(i, "not a line of a set.");
        if (f.size() != 5 && f.size() != 6) throw bad(i, "a switch has five or six fields.");
        SetSwitch s;
        if (f[1] != "model" && f[1] != "head") throw bad(i, "the target is no model or head.");
        s.head = f[1] == "head";
        s.target = f[2];
        if (f[3] == "model") s.source = SetSource::Model;
        else if (f[3] == "head") s.source = SetSource::Head;
        else if (f[3] == "own") s.source = SetSource::Own;
        else throw bad(i, "the source is no model, head or own model.");
        s.with = f[4];
        if (!IsSetId(s.target) || !IsSetId(s.with)) throw bad(i, "an id holds characters no catalogue id has.");
        // Both mistakes are caught by one comparison: an own model with five fields, and another
        // source with six.
        if ((s.source == SetSource::Own) != (f.size() == 6)) throw bad(i, "only an own model has a name.");
        if (f.size() == 6) {
            if (CleanOwnName(f[5]) != f[5] || f[5].empty()) throw bad(i, "the own model's name is empty or holds control characters.");
            s.ownName = f[5];
        }
        // The prefix keeps a head and a model with the same id apart, as "h:cop" and "m:cop". Ids
        // are folded, so "Cop" and "cop" are one target.
        if (!targets.insert((s.head ? "h:" : "m:") + FoldCase(s.target)).second) throw bad(i, "the target is switched twice.");
        // Tested before adding, so 512 switches are read and the 513th is refused.
        if (set.switches.size() >= kMaxSetSwitches) throw bad(i, "too many switches for a set.");
        set.switches.push_back(std::move(s));
    }
    // A set without switches is accepted here; refusing one is left to SaveSet.
    if (!named) throw Error(where + " has no name line.");
    return set;
}

fs::path SetsFolder(const Installation& install) { return install.DataFolder() / kSetsFolderName; }

std::vector<SetListing> ListSets(const Installation& install) {
    std::vector<SetListing> out;
    const fs::path folder = SetsFolder(install);
    if (!FolderExists(folder)) return out;
    for (const fs::path& file : ListFiles(folder)) {
        if (!EqualsNoCase(file.extension().string(), kSetFileExtension)) continue;
        SetListing l;
        l.file = file;
        // A file that cannot be read stays in the list with its error and an empty set, so one bad
        // file does not hide the others. Callers must look at `error` before they use `set`.
        try {
            l.set = ReadSetText(ReadFileBytes(file, kMaxSetFileBytes), PathText(file));
        } catch (const Error& e) {
            l.error = e.what();
        }
        out.push_back(std::move(l));
    }
    return out;
}

SwitchSet FindSet(const Installation& install, const std::string& name) {
    for (const SetListing& l : ListSets(install))
        if (l.error.empty() && EqualsNoCase(l.set.name, CleanOwnName(name))) return l.set;
    throw Error("There is no set named \"" + CleanOwnName(name) + "\".");
}

// ---------------------------------------------------------------- operations

SwitchSet CurrentSwitches(AppState& state, const std::string& name, std::vector<std::string>* left) {
    SwitchSet set;
    set.name = CheckedSetName(name);
    // The state is read afresh before the lists below are walked, so the set shows what the game
    // loads now.
    ReadStateOrThrow(state);
    for (const auto* list : {&state.game.models, &state.game.heads})
        for (const EntryState& e : *list) {
            if (e.IsOwn()) continue;
            const Loaded& m = e.model;
            // Model, textures and the textures after a rebuild must all come from the same entry.
            // An entry with the model switched but its textures not is no whole switch and goes to
            // `left`.
            const bool whole = m.origin == Origin::Entry && m.SameSource(e.textures) && m.SameSource(e.rebuilt);
            if (!whole) {
                if (left) left->push_back(e.sFullName + ": " + DescribeState(e));
                continue;
            }
            SetSwitch s;
            s.head = e.head;
            s.target = e.sId;
            // An own model is asked for first, so it is kept as one even where the entry also
            // counts as a head.
            s.source = m.entryIsOwnModel ? SetSource::Own : m.entryIsHead ? SetSource::Head : SetSource::Model;
            s.with = m.entryId;
            if (s.source == SetSource::Own) s.ownName = CleanOwnName(m.entryName);
            // A folder named by hand (an own model's, say) may hold what a set cannot.
            if (!IsSetId(s.target) || !IsSetId(s.with) || (s.source == SetSource::Own && s.ownName.empty())) {
                // Tested with the reader's own rule for ids; otherwise a set could be saved that
                // ReadSetText then refuses.
                if (left) left->push_back(e.sFullName + ": its source's folder name cannot be kept in a set.");
                continue;
            }
            set.switches.push_back(std::move(s));
        }
    return set;
}

SwitchSet SaveSet(AppState& state, const std::string& name, bool replace, std::vector<std::string>* left) {
    if (state.install.Folder().empty()) throw Error("There is no installation folder to keep sets in.");
    SwitchSet set = CurrentSwitches(state, name, left);
    // `left` is already filled at this point, so the caller can still show which entries were
    // passed over.
    if (set.switches.empty())
        throw Error("The game loads the own files of every model and head: there is no switch to keep in a set.");
    WriteSet(state.install, set, replace);
    return set;
}

// Compares the name as given, without cleaning it. ImportSet passes one from ReadSetText, which
// accepts just names that cleaning leaves alone. Files that cannot be read hold no name.
void CheckSetFree(const Installation& install, const std::string& name) {
    for (const SetListing& l : ListSets(install))
        if (l.error.empty() && EqualsNoCase(l.set.name, name))
            throw Error("A set named \"" + name + "\" is there already.");
}

void WriteSet(const Installation& install, const SwitchSet& set, bool replace) {
    // Made before the folder is touched, so a refused name leaves nothing behind.
    const std::string text = SetText(set);  // the name checked first
    const fs::path folder = SetsFolder(install);
    fs::path file;
    std::set<std::string> taken;
    for (const SetListing& l : ListSets(install)) {
        // File names of unreadable sets are collected too, so a new set does not land on top of
        // one.
        taken.insert(FoldCase(l.file.filename().string()));
        if (l.error.empty() && EqualsNoCase(l.set.name, set.name)) {
            if (!replace) throw Error("A set named \"" + set.name + "\" is there already.");
            // The replaced set keeps its file, even if the new name differs in case and would give
            // another file name.
            file = l.file;
        }
    }
    if (file.empty()) {
        const std::string stem = SetStem(set.name);
        std::string base = stem + kSetFileExtension;
        // Different names can share a stem, as "Cops!" and "Cops?" do. With "cops.kwset" and
        // "cops-2.kwset" taken, the loop stops at "cops-3.kwset".
        for (int n = 2; taken.count(FoldCase(base)); ++n) base = stem + "-" + std::to_string(n) + kSetFileExtension;
        std::error_code ec;
        // The error code is not looked at; whether the folder is there afterwards decides.
        fs::create_directories(folder, ec);
        if (!FolderExists(folder)) throw Error("Could not create the folder of sets " + PathText(folder) + ".");
        file = folder / base;
    }
    // The tool's own folder: a link planted there is replaced, never followed.
    WriteWholeOrNothing(file, text, Links::Replace);
}

}  // namespace kerb
