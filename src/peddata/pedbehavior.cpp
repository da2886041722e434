#include "peddata/pedbehavior.h"

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/rewrite.h"

namespace kerb {

namespace {
constexpr ToolFile kListFile = ToolFile::ThreatAvoidList;
const FieldRules kRules{IsBlankOrComma, true};

bool IsFixedType(std::string_view name) {
    static const std::array<const char*, 5> fixed = {"PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "SPECIAL"};
    for (const char* f : fixed)
        if (name == f) return true;
    return false;
}

// The first word of a line, ended where the game ends it; empty for a blank
// or comment line.
std::string_view FirstWordOf(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlankOrComma(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size() || line[i] == '#') return {};
    std::size_t e = i;
    while (e < line.size() && !IsBlankOrComma(static_cast<unsigned char>(line[e]))) ++e;
    return line.substr(i, e - i);
}

// The names of a Threat or Avoid line: its words after the keyword, up to a
// comment; the keyword itself names nothing. Repeated names (letter case
// ignored) count once.
// `f` is room for the line's fields, kept from line to line.
void AddNames(std::string_view line, std::string_view keyword, TextCollection& into,
              std::vector<std::string>* repeats, std::vector<FieldSpan>& f) {
    SplitFields(line, kRules, f);
    if (!into.Empty()) {
        // Names already held: the collection tells a repeat.
        for (std::size_t k = 0; k < f.size(); ++k) {
            const std::string_view token = f[k].In(line);
            if (token == keyword) continue;
            std::string name(token);
            if (!into.TryAdd(name, name) && repeats) repeats->push_back(name);
        }
        return;
    }
    // A repeat is told among the line's own words, without a lookup of the
    // collection per name: a few names by a look back, a long list by a table.
    constexpr std::size_t kShortList = 16;
    LinesByName seen;  // allocates only when used
    const bool longList = f.size() > kShortList;
    std::array<std::string_view, kShortList> earlier;
    std::size_t added = 0;
    into.Reserve(f.size());  // one allocation for the list, not one per doubling
    for (std::size_t k = 0; k < f.size(); ++k) {
        const std::string_view token = f[k].In(line);
        if (token == keyword) continue;
        bool repeated = false;
        if (longList) {
            repeated = !seen.Emplace(token, k).second;
        } else {
            for (std::size_t e = 0; e < added && !repeated; ++e) repeated = EqualsNoCase(earlier[e], token);
            if (!repeated) earlier[added++] = token;
        }
        if (repeated) {
            if (repeats) repeats->emplace_back(token);
            continue;
        }
        into.Add(std::string(token), std::string(token));
    }
}

// The lines the game takes each type's lists from: the last Threat and the
// last Avoid line after a head line of its exact name.
std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> ListsInUse(const TextLines& text) {
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> used;
    std::string_view type;
    for (std::size_t i = 0; i < text.Count(); ++i) {
        const std::string_view word = FirstWordOf(text.Line(i));
        if (word.empty()) continue;
        if (word == "Threat" || word == "Avoid") {
            if (!type.empty()) (word == "Threat" ? used[type].first : used[type].second) = i;
        } else {
            type = word;
        }
    }
    return used;
}

// ped.dat: a block of an editable type is its head line (the type's name
// first) and the Threat and Avoid lines right after it; the block whose lines
// the game uses (the last) is its record. The names after the keywords hold it.
struct PedDatFormat {
    using Record = clsPedBehavior;
    DataFileId id = DataFileId::PedBehaviors;
    FieldRules rules = kRules;
    std::function<bool(std::string_view)> isEditable;
    bool reportRepeats = true;

    template <class Out>
    void Scan(const TextLines& text, Out& out) const {
        LinesByName firstHead;
        std::vector<FieldSpan> fields;
        const std::size_t n = text.Count();
        firstHead.Reserve(n / 3 + 1);
        const auto used = ListsInUse(text);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view word = FirstWordOf(text.Line(i));
            if (word.empty() || IsFixedType(word) || !isEditable(word)) continue;
            const std::string name(word);
            if (!(i + 2 < n && FirstWordOf(text.Line(i + 1)) == "Threat" && FirstWordOf(text.Line(i + 2)) == "Avoid")) {
                out.Problem(i, "the ped type " + name +
                                                 " is not followed by its Threat and Avoid lines; its lines are kept "
                                                 "as they are and cannot be edited.");
                continue;
            }
            // A later block or list of the type replaces this one in the game.
            const auto inUse = used.find(word);
            if (inUse != used.end() && (inUse->second.first != i + 1 || inUse->second.second != i + 2)) {
                const std::size_t later =
                    inUse->second.first != i + 1 ? inUse->second.first : inUse->second.second;
                out.Problem(i, "the game uses later lines for the ped type " + name + " (line " +
                                   std::to_string(later + 1) + "); this block is kept as it is and cannot be edited.");
                i += 2;
                continue;
            }
            const auto [firstLine, isNew] = firstHead.Emplace(word, i);
            if (!isNew) {
                out.Problem(i, "the ped type " + name + " was already defined at line " +
                                                 std::to_string(firstLine + 1) +
                                                 "; this block is kept as it is and cannot be edited.");
                i += 2;
                continue;
            }
            clsPedBehavior record;
            record.sId = name;
            std::vector<std::string> threatRepeats, avoidRepeats;
            AddNames(text.Line(i + 1), "Threat", record.Threats, &threatRepeats, fields);
            AddNames(text.Line(i + 2), "Avoid", record.Avoids, &avoidRepeats, fields);
            auto report = [&](const std::vector<std::string>& repeats, std::size_t at) {
                for (const auto& r : repeats)
                    out.Problem(at, "the name " + r + " is given twice for " + name +
                                                      "; it is written once when the ped type is next applied.");
            };
            report(threatRepeats, i + 1);
            report(avoidRepeats, i + 2);
            out.Add(i, std::move(record));
            i += 2;
        }
    }
    const std::string& Key(const Record& r) const { return r.sId; }
    bool SameRecord(const Record&, const Record&) const { return true; }
    const std::vector<RecordLine>& Lines() const {
        static const std::vector<RecordLine> lines = {{1, 1, 0}, {2, 1, 0}};
        return lines;
    }
    void Fields(const Record& r, std::size_t slot, std::vector<std::string>& out) const {
        out.clear();
        for (const auto& item : slot == 0 ? r.Threats : r.Avoids) out.push_back(item.value);
    }
    std::optional<std::string> RefuseValue(const Record&, std::size_t, std::size_t, const std::string&) const {
        return std::nullopt;
    }
};

PedDatFormat LoadFormat(const TextCollection& typeNames) {
    PedDatFormat f;
    f.isEditable = [&typeNames](std::string_view name) { return CollectionHasKey(name, typeNames); };
    return f;
}

// A save reads the blocks of the types the tool holds. Their names are put in
// a flat table once, since every head line of the file is looked up.
PedDatFormat SaveFormat(const PedBehaviorCollection& held) {
    auto names = std::make_shared<LinesByName>();
    names->Reserve(held.Count());
    for (std::size_t i = 0; i < held.Count(); ++i) names->Emplace(held.KeyAt(i), i);
    PedDatFormat f;
    f.isEditable = [names](std::string_view name) { return names->Contains(name); };
    return f;
}
}  // namespace

void ParseThreatsAvoids(const std::string& threatLine, const std::string& avoidLine, clsPedBehavior& record) {
    std::vector<FieldSpan> fields;
    AddNames(threatLine, "Threat", record.Threats, nullptr, fields);
    AddNames(avoidLine, "Avoid", record.Avoids, nullptr, fields);
}

std::string ThreatLine(const clsPedBehavior& record) {
    std::string s = "    Threat";
    for (const auto& item : record.Threats) s += ' ' + item.value;
    return s;
}

std::string AvoidLine(const clsPedBehavior& record) {
    std::string s = "\tAvoid";
    for (const auto& item : record.Avoids) s += ' ' + item.value;
    return s;
}

void LoadPedBehaviors(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colThreatAvoidNames,
                      PedBehaviorCollection& colPedBehaviors, Problems& problems) {
    LoadListFile(install, kListFile, colThreatAvoidNames, problems, "No ped behaviour can be edited.");
    LoadRecords(LoadFormat(colThreatAvoidNames), game, colPedBehaviors, problems);
}

void ReadPedBehaviors(std::string bytes, const std::filesystem::path& file, const TextCollection& typeNames,
                      PedBehaviorCollection& into, Problems& problems) {
    ReadRecords(LoadFormat(typeNames), std::move(bytes), PathText(file), into, problems);
}

std::optional<std::string> RewritePedBehaviors(std::string bytes, const std::filesystem::path& file,
                                               const PedBehaviorCollection& held) {
    return RewriteHeld(SaveFormat(held), std::move(bytes), file, held);
}

std::optional<std::string> RewritePedBehavior(std::string bytes, const std::filesystem::path& file,
                                              PedBehaviorCollection& held, const std::string& name,
                                              const clsPedBehavior& edited) {
    return RewriteEdit(SaveFormat(held), std::move(bytes), file, held, name, edited);
}

void SavePedBehaviors(const std::optional<GameFolder>& game, const PedBehaviorCollection& colPedBehaviors) {
    SaveHeld(SaveFormat(colPedBehaviors), game, colPedBehaviors);
}

void SavePedBehavior(const std::optional<GameFolder>& game, PedBehaviorCollection& colPedBehaviors, const std::string& name,
                     const clsPedBehavior& edited) {
    SaveEdit(SaveFormat(colPedBehaviors), game, colPedBehaviors, name, edited);
}

}  // namespace kerb
