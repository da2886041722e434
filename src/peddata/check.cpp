/*
 * Gathers warnings about the game's four text files and about the catalogue's ids into lists of
 * problems. The text check opens all four files first, draws statistics names from one and ped
 * names from another, and passes them to the checks of the files that refer to them. A caller's
 * memo lets a file with unchanged bytes and names reuse its earlier findings. The catalogue check
 * holds ids against the ped names of the defaults file and against lists built in here. A file
 * that cannot be opened becomes a problem of its own and the other checks still run.
 */
#include "peddata/check.h"

#include <algorithm>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/checkfiles.h"

namespace fs = std::filesystem;

namespace kerb {

// The order matters as much as the names: CheckPedStats compares the first record with the first
// entry and so on, and takes the size of this list as the number of records expected.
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

// CheckPedDat compares these exactly, so the capitals are part of each name.
const std::vector<std::string>& GamePedTypes() {
    static const std::vector<std::string> names = {
        "PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "CIVMALE", "CIVFEMALE", "COP",       "GANG1",   "GANG2",     "GANG3",
        "GANG4",   "GANG5",   "GANG6",   "GANG7",   "GANG8",   "GANG9",     "EMERGENCY", "FIREMAN", "CRIMINAL", "SPECIAL",
        "PROSTITUTE"};
    return names;
}

// Starts from the ped types, so a type added there becomes a threat name too: 21 types and 5
// extras make the 26.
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
// CheckCatalogue reads no game file for heads; this table alone decides whether a head id is
// known.
const std::vector<std::string>& CutSceneHeads() {
    static const std::vector<std::string> names = {"asukah", "cath",   "col1h",   "curlyh", "eighth", "frankh",
                                                   "joeyh",  "keeperh", "kenjih", "loveh",  "luigih", "mariah",
                                                   "mickyh", "miguelh", "mistyh", "playerh", "rayh",  "tonyh"};
    return names;
}

bool HoldsNoCase(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); });
}

std::optional<checks::FileCheck> Open(const GameFolder& game, GameFile name, Problems& problems) {
    const auto [path, present] = game.Find(name);
    try {
        if (!present) throw Error("The game file " + PathText(path) + " was not found.");
        return checks::FileCheck{PathText(path), ReadFileBytes(path), problems};
    } catch (const Error& e) {
        problems.push_back({PathText(path), 0, std::string(e.what()) + " The game cannot start without it."});
        return std::nullopt;
    }
}

}  // namespace

namespace {
// `check` of `f`, or what the memo kept of the same check (slot `slot`).
template <class Check>
void CheckOnce(TextCheckMemo* memo, std::size_t slot, checks::FileCheck& f, std::string_view against,
               const Check& check) {
    // Without a memo the check reports straight into the caller's list.
    if (!memo) {
        check(f);
        return;
    }
    // The NULs mark where each part ends: path "ab" with bytes "c" and path "a" with bytes "bc"
    // would otherwise give the same key.
    std::string key = f.file;
    key += '\0';
    key += f.bytes;
    key += '\0';
    key += against;
    // A new slot has an empty key, which never equals a built one because that holds at least the
    // two NULs, so the first use runs the check.
    if (memo->files.size() <= slot) memo->files.resize(slot + 1);
    TextCheckMemo::Kept& kept = memo->files[slot];
    if (kept.key != key) {
        // A list of its own takes this file's findings, since the caller's may already hold those
        // of earlier files and they must not be kept under this key. The bytes are lent to the
        // inner check and moved back, which spares a copy.
        Problems found;
        checks::FileCheck own{f.file, std::move(f.bytes), found};
        check(own);
        f.bytes = std::move(own.bytes);
        kept = {std::move(key), std::move(found)};
    }
    // Reached on a hit and on a miss alike, so the caller gets the same problems either way.
    f.problems.insert(f.problems.end(), kept.found.begin(), kept.found.end());
}

// An absent list gives "-" and an empty one gives "", so a check made without names is not
// mistaken for one made against no names. A name always brings its newline, so a list holding just
// "-" differs too.
std::string Joined(const std::optional<std::vector<std::string>>& names) {
    if (!names) return "-";
    std::string out;
    for (const std::string& n : *names) {
        out += n;
        out += '\n';
    }
    return out;
}
}  // namespace

Problems CheckGameTextFiles(const std::optional<GameFolder>& game, TextCheckMemo* memo) {
    Problems problems;
    if (!game) return problems;
    // One read of the game's folders for the four files.
    const FolderListings::Reading read = game->Reading();
    // All four are opened before any check because the group check needs names from the defaults
    // file, and the check of the defaults needs names from the statistics file. Problems of
    // opening therefore come first in the result.
    auto stats = Open(*game, GameFile::PedStats, problems);
    auto peds = Open(*game, GameFile::PedBehaviors, problems);
    auto groups = Open(*game, GameFile::PedGroups, problems);
    auto defs = Open(*game, GameFile::PedDefaults, problems);
    std::optional<std::vector<std::string>> statNames, pedNames;
    // Stands in when the caller gave no memo, so the name lists below have somewhere to go.
    // CheckOnce still gets the caller's pointer and keeps nothing when that is null.
    TextCheckMemo none;
    TextCheckMemo& m = memo ? *memo : none;
    if (stats) {
        // The names are taken anew only when none are held yet or the file's bytes have changed.
        if (!memo || !m.statNames || m.statsBytes != stats->bytes) {
            m.statNames = checks::StatNames(stats->bytes);
            m.statsBytes = stats->bytes;
        }
        statNames = m.statNames;
    }
    if (defs) {
        if (!memo || !m.pedNames || m.pedsBytes != defs->bytes) {
            // Replaces the former list with an empty one; without this the names of the changed
            // file would be added to the old ones.
            m.pedNames.emplace();
            for (const checks::GamePed& p : checks::GamePeds(defs->bytes)) m.pedNames->push_back(p.model);
            m.pedsBytes = defs->bytes;
        }
        pedNames = m.pedNames;
    }
    // Each file needs a slot number of its own, or two files would push each other's findings out
    // of the memo. A names file that could not be opened reaches the later checks as a null
    // pointer.
    if (stats) CheckOnce(memo, 0, *stats, {}, [](checks::FileCheck& f) { checks::CheckPedStats(f); });
    if (peds) CheckOnce(memo, 1, *peds, {}, [](checks::FileCheck& f) { checks::CheckPedDat(f); });
    if (groups)
        CheckOnce(memo, 2, *groups, Joined(pedNames),
                  [&](checks::FileCheck& f) { checks::CheckPedGrp(f, pedNames ? &*pedNames : nullptr); });
    if (defs)
        CheckOnce(memo, 3, *defs, Joined(statNames),
                  [&](checks::FileCheck& f) { checks::CheckDefaultIde(f, statNames ? &*statNames : nullptr); });
    return problems;
}

Problems CheckCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                        const std::vector<std::string>& modelIds, const std::vector<std::string>& headIds) {
    Problems problems;
    std::vector<std::string> pedNames;
    // With no ids to check (a command that loads no catalogue) nothing is read.
    if (game && !(modelIds.empty() && headIds.empty())) {
        const fs::path ide = DataFile(*game, GameFile::PedDefaults);
        try {
            if (FileExists(ide))
                for (const checks::GamePed& p : checks::GamePeds(ReadFileBytes(ide))) pedNames.push_back(p.model);
        } catch (const Error&) {
            // CheckGameTextFiles reports a file it cannot read.
        }
    }
    // The flag chooses both the list an id is held against and the wording. The length and the
    // name are tested separately, so one id can give two problems.
    auto check = [&](const std::string& root, const std::vector<std::string>& ids, bool heads) {
        for (const std::string& id : ids) {
            const std::string where = PathText(fs::path(root) / id);
            // An id of 19 characters passes and one of 20 is reported.
            if (id.size() > 19)
                problems.push_back({where, 0,
                                    "the name " + id + " has " + std::to_string(id.size()) +
                                        " characters; the game's texture dictionary names have at most 19."});
            // With no game folder there is no ped list to hold a model against, so every model id
            // passes; heads are compared with their table in either case. Case is ignored
            // throughout.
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
