#include "peddata/pedstats.h"

#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"

namespace kerb {

namespace {
constexpr GameFile kFile = GameFile::PedStats;

// The line as the reader sees it: without NULs and code 16, trimmed of spaces.
std::string Cleaned(const std::string& line) { return TrimSpaces(StripNulls(line)); }
bool HoldsNoRecord(const std::string& cleaned) { return cleaned.empty() || cleaned[0] == '#'; }

bool ReadInteger(const std::string& field, const char* what, std::int16_t& out, std::string* why) {
    auto v = DecimalToInteger(field, Rounding::Down);
    if (!v) {
        if (why) *why = std::string("the ") + what + " value \"" + field + "\" is not a number";
        return false;
    }
    if (!FitsInt16(*v)) {
        if (why) *why = std::string("the ") + what + " value " + field + " lies outside -32768 to 32767";
        return false;
    }
    out = static_cast<std::int16_t>(*v);
    return true;
}
}  // namespace

bool ParsePedStatLine(const std::string& line, clsPedStat& record, std::string* why) {
    // Commas count as spaces to the game, as tabs do.
    const auto f = SplitTokens(line, " \t,");
    if (f.size() < 10) {
        if (why) *why = "the line has " + std::to_string(f.size()) + " of the 10 values of a statistics record";
        return false;
    }
    clsPedStat r;
    r.sId = f[0];
    r.rFleeDist = f[1];
    r.rHeadingRate = f[2];
    if (!ReadInteger(f[3], "fear", r.nFear, why) || !ReadInteger(f[4], "temper", r.nTemper, why) ||
        !ReadInteger(f[5], "lawfulness", r.nLawfull, why) || !ReadInteger(f[6], "sexiness", r.nSexiness, why))
        return false;
    r.rAtkStr = f[7];
    r.rDefWeak = f[8];
    if (!ReadInteger(f[9], "flags", r.nFlags, why)) return false;
    r.sName = record.sName;
    record = std::move(r);
    return true;
}

std::string PedStatLine(const clsPedStat& r) {
    auto n = [](std::int16_t v) { return std::to_string(v); };
    return r.sId + ' ' + r.rFleeDist + ' ' + r.rHeadingRate + ' ' + n(r.nFear) + ' ' + n(r.nTemper) + ' ' +
           n(r.nLawfull) + ' ' + n(r.nSexiness) + ' ' + r.rAtkStr + ' ' + r.rDefWeak + ' ' + n(r.nFlags);
}

void LoadPedStats(const std::optional<GameFolder>& game, PedStatCollection& colPedStats, Problems& problems) {
    if (!game) return;
    const std::string file = PathText(DataFile(*game, kFile));
    const auto loaded = LoadDataFileOrReport(*game, kFile, problems, "The ped statistics cannot be edited.");
    if (!loaded) return;
    const std::vector<std::string>& lines = *loaded;
    std::unordered_map<std::string, int> firstLine;  // folded name -> line of its record
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const std::string cleaned = Cleaned(lines[i]);
        if (HoldsNoRecord(cleaned)) continue;
        clsPedStat record;
        std::string why;
        if (!ParsePedStatLine(cleaned, record, &why)) {
            problems.push_back({file, number, why + "; the line is kept as it is and cannot be edited."});
            continue;
        }
        auto [it, isNew] = firstLine.emplace(FoldCase(record.sId), number);
        if (!isNew) {
            problems.push_back({file, number,
                                "the statistics type " + record.sId + " was already defined at line " +
                                    std::to_string(it->second) +
                                    "; this line is kept as it is and cannot be edited."});
            continue;
        }
        std::string key = record.sId;
        colPedStats.Add(key, std::move(record));
    }
}

void SavePedStats(const std::optional<GameFolder>& game, const PedStatCollection& colPedStats) {
    if (!game) return;
    if (colPedStats.Empty())
        throw Error("No ped statistics were loaded from " + PathText(DataFile(*game, kFile)) +
                    ", so it is not rewritten.");
    std::vector<std::string> lines = ReadDataFileLinesForSave(*game, kFile);
    std::unordered_set<std::string> written;  // folded names whose record line has been met
    for (std::string& line : lines) {
        const std::string cleaned = Cleaned(line);
        if (HoldsNoRecord(cleaned)) {
            line = cleaned;
            continue;
        }
        // Lines the loader did not take as a record stay as they are: unreadable
        // ones, later lines of a name, and names without a record.
        clsPedStat scratch;
        if (!ParsePedStatLine(cleaned, scratch)) continue;
        if (!written.insert(FoldCase(scratch.sId)).second) continue;
        if (const clsPedStat* record = colPedStats.Find(scratch.sId)) {
            line = PedStatLine(*record);
            // An empty value or one holding a blank would shift every later column.
            clsPedStat back;
            if (!ParsePedStatLine(line, back) || PedStatLine(back) != line)
                throw Error("Could not save " + PathText(DataFile(*game, kFile)) + ": a value of " + record->sId +
                            " is empty or holds a blank, so the line would not read back as written.\r\n"
                            "The file was left as it was.");
        }
    }
    SaveDataFileLines(*game, kFile, lines);
}

}  // namespace kerb
