#include "peddata/check.h"

#include <algorithm>
#include <unordered_set>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/linefields.h"

namespace fs = std::filesystem;

namespace kerb {

const std::vector<std::string>& GameStatTypes() {
    static const std::vector<std::string> names = {
        "STAT_PLAYER",       "STAT_COP",          "STAT_MEDIC",        "STAT_FIREMAN",    "STAT_GANG1",
        "STAT_GANG2",        "STAT_GANG3",        "STAT_GANG4",        "STAT_GANG5",      "STAT_GANG6",
        "STAT_GANG7",        "STAT_STREET_GUY",   "STAT_SUIT_GUY",     "STAT_SENSIBLE_GUY", "STAT_GEEK_GUY",
        "STAT_OLD_GUY",      "STAT_TOUGH_GUY",    "STAT_STREET_GIRL",  "STAT_SUIT_GIRL",  "STAT_SENSIBLE_GIRL",
        "STAT_GEEK_GIRL",    "STAT_OLD_GIRL",     "STAT_TOUGH_GIRL",   "STAT_TRAMP_MALE", "STAT_TRAMP_FEMALE",
        "STAT_TOURIST",      "STAT_PROSTITUTE",   "STAT_CRIMINAL",     "STAT_BUSKER",     "STAT_TAXIDRIVER",
        "STAT_PSYCHO",       "STAT_STEWARD",      "STAT_SPORTSFAN",    "STAT_SHOPPER",    "STAT_OLDSHOPPER"};
    return names;
}

const std::vector<std::string>& GamePedTypes() {
    static const std::vector<std::string> names = {
        "PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "CIVMALE", "CIVFEMALE", "COP",       "GANG1",   "GANG2",     "GANG3",
        "GANG4",   "GANG5",   "GANG6",   "GANG7",   "GANG8",   "GANG9",     "EMERGENCY", "FIREMAN", "CRIMINAL", "SPECIAL",
        "PROSTITUTE"};
    return names;
}

const std::vector<std::string>& GameThreatNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = GamePedTypes();
        for (const char* extra : {"GUN", "COP_CAR", "FAST_CAR", "EXPLOSION", "DEADPEDS"}) n.push_back(extra);
        return n;
    }();
    return names;
}

const std::vector<std::string>& GameAnimationGroups() {
    static const std::vector<std::string> names = {
        "man",        "player",    "playerrocket", "player1armed", "player2armed", "playerBBBat", "shuffle",
        "oldman",     "gang1",     "gang2",        "fatman",       "oldfatman",    "woman",       "shopping",
        "busywoman",  "sexywoman", "oldwoman",     "fatwoman",     "panicchunky",  "playerback",  "playerleft",
        "playerright", "rocketback", "rocketleft", "rocketright"};
    return names;
}

namespace {

constexpr std::size_t kReadBuffer = 16 * 1024;  // the game reads this much of a data file
constexpr std::size_t kLineBuffer = 256;        // and each line into this many bytes, its end included

// Characters loaded by the game's scripts, and its cut-scene heads.
const std::vector<std::string>& ScriptCharacters() {
    static const std::vector<std::string> names = {
        "asuka", "bomber", "busker1", "busker2", "busker3", "busker4", "butler", "cat",    "chunky", "col1",
        "col2",  "col3",   "colrob",  "cop2",    "curly",   "darkel",  "dealer", "donky",  "eight",  "eight2",
        "frankie", "goon", "joey",    "joey2",   "keeper",  "kenji",   "lips",   "love",   "love2",  "luigi",
        "maria", "micky",  "miguel",  "misty",   "novy",    "ojg",     "ojg2",   "ojg_p",  "player", "playerp",
        "playerx", "ray",  "robber",  "s_guard", "sam",     "tanner",  "tony"};
    return names;
}
const std::vector<std::string>& CutSceneHeads() {
    static const std::vector<std::string> names = {"asukah", "cath",   "col1h",   "curlyh", "eighth", "frankh",
                                                   "joeyh",  "keeperh", "kenjih", "loveh",  "luigih", "mariah",
                                                   "mickyh", "miguelh", "mistyh", "playerh", "rayh",  "tonyh"};
    return names;
}

bool Holds(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
bool HoldsNoCase(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); });
}

const FieldRules kScanfRules{IsBlankOrComma, true};               // pedstats.dat, ped.dat
const FieldRules kGroupRules{IsControlBlankOrComma, true};        // pedgrp.dat
const FieldRules kDefinitionRules{IsControlBlankOrComma, false};  // default.ide

struct FileCheck {
    std::string file;  // as messages show it
    TextLines text;
    Problems& problems;
    void Add(std::size_t line, std::string what) { problems.push_back({file, static_cast<int>(line + 1), std::move(what)}); }
    void AddFile(std::string what) { problems.push_back({file, 0, std::move(what)}); }
    std::string_view Line(std::size_t i) const { return text.Line(i); }
};

// The buffers every one of the four files is read through.
void CheckSizes(FileCheck& f) {
    if (f.text.bytes.size() >= kReadBuffer)
        f.AddFile("the file is " + std::to_string(f.text.bytes.size()) +
                  " bytes long; the game reads it into a buffer of 16384 bytes, so it must stay below that.");
    for (std::size_t i = 0; i < f.text.Count(); ++i) {
        const LineSpan& l = f.text.lines[i];
        // The game copies a line with its CRs (read as blanks) and a NUL into its line buffer.
        const std::size_t copied = l.end - l.begin + static_cast<std::size_t>(std::count(
                                       f.text.bytes.begin() + static_cast<std::ptrdiff_t>(l.end),
                                       f.text.bytes.begin() + static_cast<std::ptrdiff_t>(l.next), '\r'));
        if (copied >= kLineBuffer)
            f.Add(i, "the line is " + std::to_string(l.end - l.begin) +
                         " characters long; the game reads lines of at most 255 characters.");
    }
}

void CheckPedStats(FileCheck& f) {
    const auto& expected = GameStatTypes();
    std::vector<FieldSpan> fields;
    std::size_t count = 0;
    bool orderReported = false;
    for (std::size_t i = 0; i < f.text.Count(); ++i) {
        const std::string_view line = f.Line(i);
        if (HoldsNoField(line, kScanfRules)) {
            if (line.find('#') == std::string_view::npos)
                f.Add(i, "an empty line, which the game's reader can take for a record.");
            continue;
        }
        SplitFields(line, kScanfRules, fields, 1);
        const std::string_view name = fields[0].In(line);
        // The game numbers its records by their place, whatever their names.
        if (!orderReported && (count >= expected.size() || name != expected[count])) {
            f.Add(i, "record " + std::to_string(count + 1) + " is " + std::string(name) + " where the game expects " +
                         (count < expected.size() ? expected[count] : std::string("no more records")) +
                         "; the game takes its statistics types by their order.");
            orderReported = true;
        }
        ++count;
    }
    if (count != expected.size())
        f.AddFile("the file holds " + std::to_string(count) + " statistics records; the game expects exactly 35.");
}

std::vector<std::string> StatNames(const TextLines& text) {
    std::vector<std::string> names;
    std::vector<FieldSpan> fields;
    for (std::size_t i = 0; i < text.Count(); ++i) {
        const std::string_view line = text.Line(i);
        if (HoldsNoField(line, kScanfRules)) continue;
        SplitFields(line, kScanfRules, fields, 1);
        names.emplace_back(fields[0].In(line));
    }
    return names;
}

void CheckPedDat(FileCheck& f) {
    std::vector<FieldSpan> fields;
    for (std::size_t i = 0; i < f.text.Count(); ++i) {
        const std::string_view line = f.Line(i);
        SplitFields(line, kScanfRules, fields);
        if (fields.empty()) continue;
        const std::string_view first = fields[0].In(line);
        if (first == "Threat" || first == "Avoid") {
            for (std::size_t k = 1; k < fields.size(); ++k) {
                const std::string_view name = fields[k].In(line);
                if (!Holds(GameThreatNames(), name))
                    f.Add(i, "the name " + std::string(name) + " is not one the game knows (the names are exact, in "
                                                               "capitals); the game passes over it.");
            }
        } else if (!Holds(GamePedTypes(), first)) {
            f.Add(i, "the ped type " + std::string(first) +
                         " is not one the game knows (the names are exact, in capitals); the game writes past its "
                         "table of ped types for it.");
        }
    }
}

struct Ped {
    std::size_t line;
    std::string name, stat, anim;
};

std::vector<Ped> Peds(const TextLines& text) {
    std::vector<Ped> peds;
    std::vector<FieldSpan> f;
    for (std::size_t i = 0; i < text.Count(); ++i) {
        const std::string_view line = text.Line(i);
        if (HoldsNoField(line, kDefinitionRules)) continue;
        SplitFields(line, kDefinitionRules, f, 7);
        auto number = DecimalToInteger(f[0].In(line), Rounding::Down);
        if (!number || *number < 1 || *number > 89 || f.size() < 7) continue;
        peds.push_back({i, std::string(f[1].In(line)), std::string(f[4].In(line)), std::string(f[5].In(line))});
    }
    return peds;
}

void CheckDefaultIde(FileCheck& f, const std::vector<std::string>* statNames) {
    for (const Ped& p : Peds(f.text)) {
        if (statNames && !Holds(*statNames, p.stat))
            f.Add(p.line, "the ped " + p.name + " is based on " + p.stat +
                              ", which pedstats.dat does not hold (the game compares the names exactly).");
        if (!Holds(GameAnimationGroups(), p.anim))
            f.Add(p.line, "the ped " + p.name + " has the animation group " + p.anim +
                              ", which the game does not accept (the names are exact).");
    }
}

void CheckPedGrp(FileCheck& f, const std::vector<std::string>* pedNames) {
    std::vector<FieldSpan> fields;
    std::size_t groups = 0;
    for (std::size_t i = 0; i < f.text.Count(); ++i) {
        const std::string_view line = f.Line(i);
        SplitFields(line, kGroupRules, fields, 8);
        if (fields.size() < 8) continue;  // the game makes no group of it
        ++groups;
        if (!pedNames) continue;
        std::string unknown;
        std::size_t count = 0;
        for (const FieldSpan& s : fields) {
            const std::string_view name = s.In(line);
            if (HoldsNoCase(*pedNames, name)) continue;
            unknown += (count++ ? ", " : "") + std::string(name);
        }
        if (count)
            f.Add(i, "the group names " + unknown + (count > 1 ? ", which are not peds" : ", which is not a ped") +
                         " of default.ide; the game leaves " +
                         (count > 1 ? "those places of the group as they were." : "that place of the group as it was."));
    }
    if (groups > 31)
        f.AddFile("the file holds " + std::to_string(groups) + " groups; the game has room for 31.");
    if (!f.text.lines.empty() && f.text.lines.back().end == f.text.lines.back().next)
        f.Add(f.text.Count() - 1, "the last line has no line end; the game may not read it.");
}

std::optional<FileCheck> Open(const GameFolder& game, GameFile name, Problems& problems) {
    const fs::path path = DataFile(game, name);
    try {
        if (!FileExists(path)) throw Error("The game file " + PathText(path) + " was not found.");
        return FileCheck{PathText(path), TextLines(ReadFileBytes(path)), problems};
    } catch (const Error& e) {
        problems.push_back({PathText(path), 0, std::string(e.what()) + " The game cannot start without it."});
        return std::nullopt;
    }
}

}  // namespace

Problems CheckGameTextFiles(const std::optional<GameFolder>& game) {
    Problems problems;
    if (!game) return problems;
    auto stats = Open(*game, GameFile::PedStats, problems);
    auto peds = Open(*game, GameFile::PedBehaviors, problems);
    auto groups = Open(*game, GameFile::PedGroups, problems);
    auto defs = Open(*game, GameFile::PedDefaults, problems);
    std::optional<std::vector<std::string>> statNames, pedNames;
    if (stats) statNames = StatNames(stats->text);
    if (defs) {
        pedNames.emplace();
        for (const Ped& p : Peds(defs->text)) pedNames->push_back(p.name);
    }
    if (stats) {
        CheckSizes(*stats);
        CheckPedStats(*stats);
    }
    if (peds) {
        CheckSizes(*peds);
        CheckPedDat(*peds);
    }
    if (groups) {
        CheckSizes(*groups);
        CheckPedGrp(*groups, pedNames ? &*pedNames : nullptr);
    }
    if (defs) {
        CheckSizes(*defs);
        CheckDefaultIde(*defs, statNames ? &*statNames : nullptr);
    }
    return problems;
}

Problems CheckCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                        const std::vector<std::string>& modelIds, const std::vector<std::string>& headIds) {
    Problems problems;
    std::vector<std::string> pedNames;
    if (game) {
        const fs::path ide = DataFile(*game, GameFile::PedDefaults);
        try {
            if (FileExists(ide))
                for (const Ped& p : Peds(TextLines(ReadFileBytes(ide)))) pedNames.push_back(p.name);
        } catch (const Error&) {
            // CheckGameTextFiles reports a file it cannot read.
        }
    }
    auto check = [&](const std::string& root, const std::vector<std::string>& ids, bool heads) {
        for (const std::string& id : ids) {
            const std::string where = PathText(fs::path(root) / id);
            if (id.size() > 19)
                problems.push_back({where, 0,
                                    "the name " + id + " has " + std::to_string(id.size()) +
                                        " characters; the game's texture dictionary names have at most 19."});
            const bool known = heads ? HoldsNoCase(CutSceneHeads(), id)
                                     : HoldsNoCase(pedNames, id) || HoldsNoCase(ScriptCharacters(), id) ||
                                           (pedNames.empty() && !game);
            if (!known)
                problems.push_back({where, 0,
                                    heads ? "the game has no cut-scene head " + id + "; a switch of it changes nothing "
                                                                                     "the game shows."
                                          : "the game loads no model " + id +
                                                " (it is neither a ped of default.ide nor a character of its "
                                                "scripts); a switch of it changes nothing the game shows."});
        }
    };
    check(install.ModelsText(), modelIds, false);
    check(install.HeadsText(), headIds, true);
    return problems;
}

}  // namespace kerb
