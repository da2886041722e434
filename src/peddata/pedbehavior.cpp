#include "peddata/pedbehavior.h"

#include <array>
#include <unordered_map>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"

namespace kerb {

namespace {
constexpr GameFile kFile = GameFile::PedBehaviors;
constexpr ToolFile kListFile = ToolFile::ThreatAvoidList;
// The game reads tabs and commas between words as spaces.
constexpr std::string_view kSeparators = " \t,";

bool IsFixedType(const std::string& name) {
    static const std::array<const char*, 5> fixed = {"PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "SPECIAL"};
    for (const char* f : fixed)
        if (name == f) return true;
    return false;
}

std::string FirstWord(const std::string& line) {
    auto words = SplitTokens(line, kSeparators);
    return words.empty() ? std::string() : words.front();
}

// The ped type a line would head: its first word, ended where the game ends
// it (a tab or comma after the name included).
std::string HeadName(const std::string& line) { return FirstWord(line); }

// Whether lines i+1 and i+2 are the Threat and Avoid lines of the head at i.
bool HasThreatAndAvoid(const std::vector<std::string>& lines, std::size_t i) {
    return i + 2 < lines.size() && FirstWord(lines[i + 1]) == "Threat" && FirstWord(lines[i + 2]) == "Avoid";
}

// Walks the editable blocks of ped.dat the same way for the loader and the
// saver: `block(i, name)` for the head line of each first, complete block of
// an editable type; `other(i, why)` for a head line of an editable type that
// is not taken, with the reason. The lines of such a head stay as they are.
template <class IsEditable, class Block, class Other>
void WalkBlocks(const std::vector<std::string>& lines, IsEditable isEditable, Block block, Other other) {
    std::unordered_map<std::string, std::size_t> firstHead;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = HeadName(lines[i]);
        if (name.empty() || IsFixedType(name) || !isEditable(name)) continue;
        if (!HasThreatAndAvoid(lines, i)) {
            other(i, "the ped type " + name +
                         " is not followed by its Threat and Avoid lines; its lines are kept as they are and "
                         "cannot be edited.");
            continue;
        }
        auto [it, isNew] = firstHead.emplace(FoldCase(name), i);
        if (!isNew) {
            other(i, "the ped type " + name + " was already defined at line " + std::to_string(it->second + 1) +
                         "; this block is kept as it is and cannot be edited.");
            i += 2;
            continue;
        }
        block(i, name);
        i += 2;
    }
}

bool SameNames(const TextCollection& a, const TextCollection& b) {
    if (a.Count() != b.Count()) return false;
    for (std::size_t i = 0; i < a.Count(); ++i)
        if (a.At(i) != b.At(i)) return false;
    return true;
}

// Names of one line in order; repeated names (letter case ignored) are reported once.
void AddNames(const std::string& line, const char* keyword, TextCollection& into, std::vector<std::string>* repeats) {
    for (const std::string& token : SplitTokens(TrimSpaces(line), kSeparators)) {
        if (token == keyword) continue;
        if (!into.TryAdd(token, token) && repeats) repeats->push_back(token);
    }
}
}  // namespace

void ParseThreatsAvoids(const std::string& threatLine, const std::string& avoidLine, clsPedBehavior& record) {
    AddNames(threatLine, "Threat", record.Threats, nullptr);
    AddNames(avoidLine, "Avoid", record.Avoids, nullptr);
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

    if (!game) return;
    const std::string file = PathText(DataFile(*game, kFile));
    const auto loaded = LoadDataFileOrReport(*game, kFile, problems, "The ped behaviours cannot be edited.");
    if (!loaded) return;
    const std::vector<std::string>& lines = *loaded;
    WalkBlocks(
        lines, [&](const std::string& name) { return CollectionHasKey(name, colThreatAvoidNames); },
        [&](std::size_t i, const std::string& name) {
            clsPedBehavior record;
            record.sId = name;
            std::vector<std::string> threatRepeats, avoidRepeats;
            AddNames(lines[i + 1], "Threat", record.Threats, &threatRepeats);
            AddNames(lines[i + 2], "Avoid", record.Avoids, &avoidRepeats);
            auto report = [&](const std::vector<std::string>& repeats, std::size_t at) {
                for (const auto& r : repeats)
                    problems.push_back({file, static_cast<int>(at + 1),
                                        "the name " + r + " is given twice for " + name +
                                            "; it is written once when the file is saved."});
            };
            report(threatRepeats, i + 1);
            report(avoidRepeats, i + 2);
            colPedBehaviors.Add(name, std::move(record));
        },
        [&](std::size_t i, const std::string& why) { problems.push_back({file, static_cast<int>(i + 1), why}); });
}

void SavePedBehaviors(const std::optional<GameFolder>& game, const PedBehaviorCollection& colPedBehaviors) {
    if (!game) return;
    if (colPedBehaviors.Empty())
        throw Error("No ped behaviours were loaded from " + PathText(DataFile(*game, kFile)) +
                    ", so it is not rewritten.");
    const std::vector<std::string> lines = ReadDataFileLinesForSave(*game, kFile);
    std::vector<std::string> out = lines;
    WalkBlocks(
        lines, [&](const std::string& name) { return CollectionHasKey(name, colPedBehaviors); },
        [&](std::size_t i, const std::string& name) {
            const clsPedBehavior& record = colPedBehaviors.Get(name);
            out[i + 1] = ThreatLine(record);
            out[i + 2] = AvoidLine(record);
            clsPedBehavior back;
            ParseThreatsAvoids(out[i + 1], out[i + 2], back);
            if (!SameNames(back.Threats, record.Threats) || !SameNames(back.Avoids, record.Avoids))
                throw Error("Could not save " + PathText(DataFile(*game, kFile)) + ": a threat or avoid name of " +
                            record.sId + " is empty or holds a blank or a comma.\r\nThe file was left as it was.");
        },
        [](std::size_t, const std::string&) {});
    SaveDataFileLines(*game, kFile, out);
}

}  // namespace kerb
