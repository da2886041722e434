#include "peddata/peddefault.h"

#include <unordered_map>
#include <unordered_set>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"

namespace kerb {

namespace {
constexpr GameFile kFile = GameFile::PedDefaults;
constexpr ToolFile kListFile = ToolFile::WalkStyleList;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a line of default.ide is to the tool. The loader and the saver both
// decide by it, so a line the loader did not take is never regenerated.
struct PedLine {
    enum Kind { Other, Unreadable, Ped } kind = Other;
    std::string why;       // for Unreadable
    clsPedDefault record;  // for Ped
};

PedLine ReadPedLine(const std::string& line) {
    PedLine r;
    if (line.empty() || line[0] == '#') return r;
    auto number = DecimalToInteger(TrimBlanks(FirstField(line)), Rounding::Down);
    if (!number || *number < 1 || *number > 89) return r;
    r.kind = PedLine::Unreadable;

    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        std::size_t comma = line.find(',', start);
        fields.push_back(TrimBlanks(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 7) {
        r.why = "the ped line has " + std::to_string(fields.size()) + " of its 7 comma-separated fields";
        return r;
    }
    static const char* const names[] = {"number", "name", "model", "texture dictionary", "statistics type",
                                        "animation group"};
    for (std::size_t k = 1; k < 6; ++k)
        if (fields[k].empty()) {
            r.why = std::string("the ") + names[k] + " field of the ped line is empty";
            return r;
        }
    const std::string mask = TextBeforeHash(fields[6]);
    bool hex = !mask.empty();
    for (char c : mask) hex = hex && IsHexDigit(c);
    if (!hex) {
        r.why = "the car mask \"" + mask + "\" is not a hexadecimal number";
        return r;
    }
    clsPedDefault& d = r.record;
    try {
        d.nCarCanDrive = HexTextToInteger(mask);
    } catch (const Error&) {
        r.why = "the car mask " + mask + " is above 7fff";
        return r;
    }
    d.nId = static_cast<std::int16_t>(*number);
    d.sId = fields[1];
    d.sModel = fields[2];
    d.sTXD = fields[3];
    d.sStat = fields[4];
    d.sAnim = fields[5];
    r.kind = PedLine::Ped;
    return r;
}
}  // namespace

std::string TextBeforeHash(const std::string& text) {
    auto p = text.find('#');
    if (p == std::string::npos) return text;
    return TrimSpaces(std::string_view(text).substr(0, p));
}

std::int16_t HexTextToInteger(const std::string& text) {
    std::int32_t value = 0;
    const std::size_t n = text.size();
    for (std::size_t place = 0; place < n; ++place) {
        const char c = AsciiUpper(text[n - 1 - place]);
        int digit = 0;
        if (c >= 'A' && c <= 'F')
            digit = c - 55;
        else if (c >= '0' && c <= '9')
            digit = c - 48;
        if (digit == 0) continue;
        if (place > 3) throw Error("The hexadecimal number " + text + " is above 7fff.");
        value += digit << (4 * place);
        if (value > 32767) throw Error("The hexadecimal number " + text + " is above 7fff.");
    }
    return static_cast<std::int16_t>(value);
}

std::string IntegerToLowerHex(std::int16_t value) {
    static const char digits[] = "0123456789abcdef";
    auto v = static_cast<std::uint16_t>(value);
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

std::string PedDefaultLine(const clsPedDefault& r) {
    return std::to_string(r.nId) + ", " + r.sId + ", " + r.sModel + ", " + r.sTXD + ", " + r.sStat + ", " +
           r.sAnim + ", " + IntegerToLowerHex(r.nCarCanDrive);
}

void LoadPedDefaults(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colWalkStyles, PedDefaultCollection& colPedDefaults,
                     Problems& problems) {
    if (!game) return;

    LoadListFile(install, kListFile, colWalkStyles, problems, "No animation group can be chosen.");

    const std::string file = PathText(DataFile(*game, kFile));
    const auto loaded = LoadDataFileOrReport(*game, kFile, problems, "The ped definitions cannot be edited.");
    if (!loaded) return;
    const std::vector<std::string>& lines = *loaded;
    std::unordered_map<std::string, int> nameLine;
    std::unordered_map<int, int> numberLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        PedLine p = ReadPedLine(lines[i]);
        if (p.kind == PedLine::Other) continue;
        if (p.kind == PedLine::Unreadable) {
            problems.push_back({file, at, p.why + "; the line is kept as it is and cannot be edited."});
            continue;
        }
        auto [named, newName] = nameLine.emplace(FoldCase(p.record.sId), at);
        if (!newName) {
            problems.push_back({file, at,
                                "the ped " + p.record.sId + " was already defined at line " +
                                    std::to_string(named->second) + "; this line is kept as it is and cannot be edited."});
            continue;
        }
        auto [numbered, newNumber] = numberLine.emplace(p.record.nId, at);
        if (!newNumber)
            problems.push_back({file, at,
                                "the ped number " + std::to_string(p.record.nId) + " is also used at line " +
                                    std::to_string(numbered->second) + "."});
        std::string key = p.record.sId;
        colPedDefaults.Add(key, std::move(p.record));
    }
}

void SavePedDefaults(const std::optional<GameFolder>& game, const PedDefaultCollection& colPedDefaults) {
    if (!game) return;
    if (colPedDefaults.Empty())
        throw Error("No ped definitions were loaded from " + PathText(DataFile(*game, kFile)) +
                    ", so it is not rewritten.");
    std::vector<std::string> lines = ReadDataFileLinesForSave(*game, kFile);
    std::unordered_set<std::string> met;  // names whose first ped line has been met
    for (std::string& line : lines) {
        PedLine p = ReadPedLine(line);
        if (p.kind != PedLine::Ped) continue;
        if (!met.insert(FoldCase(p.record.sId)).second) continue;
        // Only the line a record was loaded from: same name and same number.
        const clsPedDefault* record = colPedDefaults.Find(p.record.sId);
        if (!record || record->nId != p.record.nId) continue;
        line = PedDefaultLine(*record);
        PedLine back = ReadPedLine(line);
        if (back.kind != PedLine::Ped || PedDefaultLine(back.record) != line)
            throw Error("Could not save " + PathText(DataFile(*game, kFile)) + ": a value of the ped " +
                        record->sId + " is empty or holds a comma, so the line would not read back as written.\r\n"
                        "The file was left as it was.");
    }
    SaveDataFileLines(*game, kFile, lines);
}

}  // namespace kerb
