// default.ide and pedgrp.dat as the game reads them: line by line, with no
// limit on the file's size. default.ide comes in reads of 255 characters
// (a longer line's rest is read as a line of its own) and only its `peds`
// section holds peds; pedgrp.dat comes in reads of 1023 characters.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "core/text.h"
#include "peddata/check.h"
#include "peddata/checkfiles.h"
#include "peddata/gameread.h"

namespace kerb::checks {

using namespace kerb::gameread;

namespace {

constexpr std::size_t kIdeRead = 256;     // default.ide: fgets into this many bytes
constexpr std::size_t kGroupRead = 1024;  // pedgrp.dat
constexpr std::size_t kIdeName = 24;      // each name of a ped line is read into this many bytes
constexpr std::size_t kGroups = 31;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
bool Holds(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------- default.ide

enum class Section { None, Objs, Tobj, Hier, Cars, Peds, Path, Effects };
struct SectionName {
    const char* keyword;
    Section section;
};
constexpr SectionName kSections[] = {{"objs", Section::Objs}, {"tobj", Section::Tobj}, {"hier", Section::Hier},
                                     {"cars", Section::Cars}, {"peds", Section::Peds}, {"path", Section::Path},
                                     {"2dfx", Section::Effects}};

const char* NameOf(Section s) {
    for (const SectionName& n : kSections)
        if (n.section == s) return n.keyword;
    return "";
}

// One line as the loader hands it on: what it is to the game.
struct IdeLine {
    const GameLine& read;
    std::string_view text;  // from its first character after the blanks
    Section section;        // the section it stands in (before it is read)
    enum Kind { Opens, Ends, InSection, Outside } kind;
    Section opens = Section::None;  // for Opens
};

// The loader's walk over the file: each line as LoadLine gives it (control
// characters, a signed char's high bytes and commas as blanks), comments
// and blank lines passed over, sections opened by their first four
// characters and closed by a line that begins with "end".
void WalkIde(const std::string& bytes, const std::function<void(const IdeLine&)>& visit) {
    Section section = Section::None;
    for (const GameLine& l : ReadLines(bytes, kIdeRead)) {
        std::string t(AsCString(l.text));
        for (char& c : t)
            if (static_cast<signed char>(c) < ' ' || c == ',') c = ' ';
        const std::string_view line = std::string_view(t).substr(SkipLeadBlanks(t));
        if (line.empty() || line[0] == '#') continue;
        if (section == Section::None) {
            std::optional<Section> opened;
            for (const SectionName& n : kSections)
                if (line.substr(0, 4) == n.keyword) opened = n.section;
            if (opened) {
                visit({l, line, section, IdeLine::Opens, *opened});
                section = *opened;
            } else {
                visit({l, line, section, IdeLine::Outside});
            }
        } else if (line.substr(0, 3) == "end") {
            visit({l, line, section, IdeLine::Ends});
            section = Section::None;
        } else {
            visit({l, line, section, IdeLine::InSection});
        }
    }
}

const std::vector<Conv> kPedConvs = {Conv::Decimal, Conv::Word, Conv::Word, Conv::Word,
                                     Conv::Word,    Conv::Word, Conv::Hex};

// The line read as LoadPedObject reads it: seven fields or nothing.
std::optional<GamePed> ReadPed(const IdeLine& l, const ScanResult& r) {
    if (r.count < 7) return std::nullopt;
    return GamePed{l.read.number, std::string(r.read[1]), std::string(r.read[3]), std::string(r.read[4]),
                   std::string(r.read[5])};
}

// The word after the first, where a ped line names its model.
std::string ModelWord(std::string_view line) {
    std::size_t pos = 0;
    std::string_view w;
    ScanWord(line, pos, w);
    return ScanWord(line, pos, w) ? std::string(w) : std::string();
}

bool IsPedId(const ScanResult& r) { return r.count > 0 && r.values[0] >= 0 && r.values[0] <= 89; }

// What the rest of a line longer than a read does, read as a line of its own.
void CheckTail(checks::FileCheck& f, const IdeLine& l) {
    std::string does;
    std::size_t pos = 0;
    std::string_view read;
    std::int64_t number = 0;
    if (l.kind == IdeLine::Opens)
        does = std::string("opens a ") + NameOf(l.opens) + " section";
    else if (l.kind == IdeLine::Ends)
        does = std::string("ends the ") + NameOf(l.section) + " section";
    else if (l.kind == IdeLine::InSection && l.section == Section::Peds && Scan(l.text, kPedConvs).count == 7)
        does = "reads as a ped";
    else if (l.kind == IdeLine::InSection && l.section != Section::Peds && ScanDecimal(l.text, pos, read, number))
        does = std::string("reads as a line of the ") + NameOf(l.section) + " section";
    if (does.empty()) return;
    f.Add(l.read.number, "the line is " + std::to_string(l.read.fullLength) +
                             " characters long; the game reads 255 characters of it, then the rest as a line of its "
                             "own, which " + does + ".");
}

void CheckPedLine(checks::FileCheck& f, const IdeLine& l, const std::vector<std::string>* statNames,
                  const std::set<std::string>& models) {
    const ScanResult r = Scan(l.text, kPedConvs);
    if (auto ped = ReadPed(l, r)) {
        if (!Holds(GamePedTypes(), ped->pedType))
            f.Add(l.read.number, "the ped " + ped->model + " has the ped type " + ped->pedType +
                                     ", which the game does not know (the names are exact, in capitals); it reads "
                                     "past its table of ped types for this ped and can crash.");
        if (statNames && !Holds(*statNames, ped->stat))
            f.Add(l.read.number, "the ped " + ped->model + " is based on " + ped->stat +
                                     ", which pedstats.dat does not hold (the game compares the names exactly).");
        if (!Holds(GameAnimationGroups(), ped->anim))
            f.Add(l.read.number, "the ped " + ped->model + " has the animation group " + ped->anim +
                                     ", which the game does not accept (the names are exact).");
        static const char* const kNames[] = {"model name", "texture dictionary", "ped type", "statistics type",
                                             "animation group"};
        for (std::size_t k = 1; k <= 5; ++k)
            if (r.read[k].size() >= kIdeName)
                f.Add(l.read.number, std::string("the ") + kNames[k - 1] + " " + std::string(r.read[k]) + " has " +
                                         std::to_string(r.read[k].size()) +
                                         " characters; the game reads at most 23 into its place and writes a "
                                         "longer one past it.");
        return;
    }
    const std::string_view word = WordAt(l.text, r.stop);
    std::string why;
    if (r.count == 0)
        why = "the id " + Quoted(word) + " is not a number";
    else if (word.empty() || word[0] == '#')
        why = "the ped line has " + std::to_string(r.count) + " of its 7 fields" + (word.empty() ? "" : " before its comment");
    else
        why = "the car mask " + Quoted(word) + " is not a hexadecimal number";
    const std::string model = ModelWord(l.text);
    std::string then = "; the game skips the line";
    if (!model.empty() && !models.count(ToLower(model)))
        then += ", so the model " + model + " does not exist and the game crashes at start";
    f.Add(l.read.number, why + then + ".");
}

}  // namespace

std::vector<GamePed> GamePeds(const std::string& bytes) {
    std::vector<GamePed> peds;
    WalkIde(bytes, [&](const IdeLine& l) {
        if (l.kind != IdeLine::InSection || l.section != Section::Peds) return;
        if (auto ped = ReadPed(l, Scan(l.text, kPedConvs))) peds.push_back(std::move(*ped));
    });
    return peds;
}

void CheckDefaultIde(FileCheck& f, const std::vector<std::string>* statNames) {
    std::set<std::string> models;  // the game finds models without regard to case
    for (const GamePed& p : GamePeds(f.bytes)) models.insert(ToLower(p.model));
    std::size_t pedsEnd = 0;
    WalkIde(f.bytes, [&](const IdeLine& l) {
        if (l.read.isTail) {
            CheckTail(f, l);
        } else if (l.kind == IdeLine::InSection && l.section == Section::Peds) {
            CheckPedLine(f, l, statNames, models);
        } else if (l.kind == IdeLine::Outside) {
            const ScanResult r = Scan(l.text, kPedConvs);
            if (r.count < 7 || !IsPedId(r)) return;
            const std::string model(r.read[1]);
            f.Add(l.read.number, "this ped line stands outside the peds section" +
                                     (pedsEnd ? " (it ended at line " + std::to_string(pedsEnd) + ")" : std::string()) +
                                     "; the game ignores it" +
                                     (models.count(ToLower(model)) ? "." : ", so the model " + model + " does not exist."));
        }
        if (l.kind == IdeLine::Ends && l.section == Section::Peds) pedsEnd = l.read.number;
    });
}

// ---------------------------------------------------------------- pedgrp.dat

namespace {

struct GroupLine {
    std::size_t number = 0;
    std::vector<std::string> names;  // up to 8
    std::string hashWord;  // the word that ended the names, when one did
};

// The names of a line as LoadPedGroups reads them: commas and CRs are
// blanks, names end at anything up to the blank (a signed char's high
// bytes among them), and a word that begins with "#" ends the line.
GroupLine ReadGroup(const GameLine& l) {
    GroupLine g;
    g.number = l.number;
    std::string t(AsCString(l.text));
    for (char& c : t)
        if (c == ',' || c == '\r') c = ' ';
    std::size_t cursor = 0;
    while (g.names.size() < 8) {
        while (cursor < t.size() && IsLeadBlank(t[cursor])) ++cursor;
        std::size_t next = cursor;
        while (next < t.size() && !IsLeadBlank(t[next])) ++next;
        if (cursor < t.size() && t[cursor] == '#') {
            g.hashWord = t.substr(cursor, next - cursor);
            break;
        }
        if (next == cursor) break;
        g.names.push_back(t.substr(cursor, next - cursor));
        cursor = next;
    }
    return g;
}

}  // namespace

void CheckPedGrp(FileCheck& f, const std::vector<std::string>* pedNames) {
    std::vector<GroupLine> lines;
    for (const GameLine& l : ReadLines(TextModeBytes(f.bytes), kGroupRead)) {
        if (l.isTail) continue;  // the rest of a line reported as too long
        if (!l.hasLineEnd && l.text.size() + 1 >= kGroupRead) {
            f.Add(l.number, "the line is " + std::to_string(l.fullLength) +
                                " characters long; the game reads lines of at most 1022 characters from this file "
                                "and reads past its buffer on a longer one.");
            continue;
        }
        if (!l.hasLineEnd) f.Add(l.number, "the last line has no line end; the game may not read it.");
        lines.push_back(ReadGroup(l));
    }
    std::size_t groups = 0;
    for (const GroupLine& g : lines) groups += g.names.size() == 8;
    std::size_t seen = 0;
    for (const GroupLine& g : lines) {
        if (g.names.empty()) continue;
        if (g.names.size() < 8) {
            const std::string later = seen < groups ? ", and every group after it moves up one place" : "";
            if (!g.hashWord.empty())
                f.Add(g.number, "the line holds " + std::to_string(g.names.size()) +
                                    " of the 8 names of a group before the word " + g.hashWord +
                                    " (a word that begins with # ends the names); the game drops it" + later + ".");
            else
                f.Add(g.number, "the line holds " + std::to_string(g.names.size()) +
                                    " of the 8 names of a group; the game drops it" + later + ".");
            continue;
        }
        ++seen;
        if (!pedNames) continue;
        std::vector<std::string> unknown;
        for (const std::string& name : g.names)
            if (std::none_of(pedNames->begin(), pedNames->end(),
                             [&](const std::string& n) { return EqualsNoCase(n, name); }))
                unknown.push_back(name);
        if (!unknown.empty()) {
            const bool many = unknown.size() > 1;
            std::string list;
            for (std::size_t i = 0; i < unknown.size(); ++i) list += (i ? ", " : "") + unknown[i];
            f.Add(g.number, "the group names " + list + (many ? ", which are not peds" : ", which is not a ped") +
                                " of default.ide; the game leaves " +
                                (many ? "those places of the group as they were." : "that place of the group as it was."));
        }
    }
    if (groups > kGroups)
        f.AddFile("the file holds " + std::to_string(groups) +
                  " groups; the game has room for 31 and writes the ones after them past its table.");
    else if (groups < kGroups && groups > 0)
        f.AddFile("the file holds " + std::to_string(groups) +
                  " groups; the game expects 31 (its zones take their groups by number).");
}

}  // namespace kerb::checks
