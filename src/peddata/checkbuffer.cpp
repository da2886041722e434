// pedstats.dat and ped.dat as the game reads them: the whole file in text
// mode into a buffer of 16 KiB, each line into 256 bytes, then one sscanf a
// line into variables that keep the previous line's values where it stops.
#include <algorithm>
#include <map>
#include <optional>

#include "peddata/check.h"
#include "peddata/checkfiles.h"
#include "peddata/gameread.h"

namespace kerb::checks {

using namespace kerb::gameread;

namespace {

constexpr std::size_t kReadBuffer = 16 * 1024;  // the game reads this much of the file
constexpr std::size_t kLineBuffer = 256;        // and each line into this many bytes, its NUL included
constexpr std::size_t kWordBuffer = 32;         // ped.dat's words, pedstats.dat's name
constexpr std::size_t kStatName = 24;           // the place a statistics type's name is kept in

// Shares its indexes with kStatConvs and with the read and values lists of a scan, so a field
// moved here must move there too. Index 0 is the name, 3 to 6 are the fields checked as signed
// bytes.
const char* const kStatFields[10] = {"name",       "flee distance", "heading change rate", "fear",
                                     "temper",     "lawfulness",    "sexiness",            "attack strength",
                                     "defend weakness", "flags"};
const std::vector<Conv> kStatConvs = {Conv::Word, Conv::Real,    Conv::Real,    Conv::Decimal, Conv::Decimal,
                                      Conv::Decimal, Conv::Decimal, Conv::Real, Conv::Real, Conv::Decimal};
constexpr std::size_t kFlags = 9;
// The value of partial when no conversion stopped inside a word. As the largest size_t it also
// loses every std::min against a count, which CheckStatRecord relies on.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The lines of the file, with the buffer's own limits reported.
std::vector<GameLine> ReadBuffer(FileCheck& f) {
    // The limit is measured on the converted text, not on the file's size: 16500 bytes holding 200
    // CR LF pairs come to 16300 and pass.
    const std::string text = TextModeBytes(f.bytes);
    if (text.size() >= kReadBuffer) {
        std::string what = "the file is " + std::to_string(f.bytes.size()) +
                           " bytes long; the game reads it into a buffer of 16384 bytes, so it must stay below that";
        // The second number is given only when the two sizes differ, as otherwise it would repeat
        // the first.
        if (text.size() != f.bytes.size())
            what += " (the game counts each CR LF as one byte: " + std::to_string(text.size()) + ")";
        f.AddFile(what + ".");
    }
    // A text over the limit is still split and returned, so its records are checked as well. A
    // line of 255 characters passes, one of 256 does not, because the NUL needs the last place.
    std::vector<GameLine> lines = BufferLines(text);
    for (const GameLine& l : lines)
        if (l.text.size() >= kLineBuffer)
            f.Add(l.number, "the line is " + std::to_string(l.text.size()) +
                                " characters long; the game reads lines of at most 255 characters.");
    return lines;
}

// What the game does with the fields it does not read from a line.
std::string Kept(bool first, const std::vector<std::string>& fields, const char* what) {
    // Gives a phrase to follow "the game" or "it". For the first record nothing was read earlier,
    // so the variables have no previous values to keep and the phrase says undefined.
    return first ? std::string("leaves its ") + JoinAnd(fields) + " undefined (no " + what + " comes before it)"
                 : std::string("keeps the previous ") + what + "'s " + JoinAnd(fields);
}

std::vector<std::string> StatFieldsFrom(std::size_t k) {
    // Here k is the number of values already read: 8 gives "defend weakness" and "flags", and 10
    // gives an empty list.
    return std::vector<std::string>(kStatFields + k, kStatFields + 10);
}

// A conversion that stopped inside its word, or one that failed.
void ReportMisread(FileCheck& f, const GameLine& l, std::string_view s, const ScanResult& r, bool first) {
    // Looked at before the count, because a value cut short still counts as read and the scan goes
    // on from the middle of its word. With a fear of 20-5 followed by 30, the game reads 20 as the
    // fear, -5 as the temper and 30 as the lawfulness, so every later field is shifted.
    if (r.partial != kNone) {
        const std::size_t k = r.partial;
        // The text read is a view into s, so the difference of the pointers is its offset, and
        // WordAt can show the whole word beside the part the game took. This needs s to be the
        // very text that was scanned.
        const std::size_t at = static_cast<std::size_t>(r.read[k].data() - s.data());
        std::string what = std::string("the ") + kStatFields[k] + " value " + std::string(WordAt(s, at)) +
                           (kStatConvs[k] == Conv::Decimal ? " is not a whole number" : " is not a number the game reads whole") +
                           "; the game reads " + std::string(r.read[k]);
        // The flags are the last field; when they are the one cut short, nothing follows that
        // could be misread.
        if (k + 1 < 10) {
            std::vector<std::string> taken, kept;
            // Fields below the count were filled from the shifted text, while those from the count
            // on were not reached and hold what they held before.
            for (std::size_t j = k + 1; j < 10; ++j) {
                if (j < r.count)
                    taken.push_back(std::string(r.read[j]) + " as the " + kStatFields[j]);
                else
                    kept.push_back(kStatFields[j]);
            }
            what += " and misreads the rest of the line: it ";
            if (!taken.empty()) what += "takes " + JoinAnd(taken);
            if (!kept.empty()) what += (taken.empty() ? "" : " and ") + Kept(first, kept, "record");
        }
        f.Add(l.number, what + ".");
        return;
    }
    // All ten conversions succeeded; whatever follows them on the line is not looked at.
    if (r.count >= 10) return;
    // What stands where the scan stopped tells the cases apart: nothing at all, the start of a
    // comment, or a word that is no number.
    const std::string_view word = WordAt(s, r.stop);
    const std::string kept = Kept(first, StatFieldsFrom(r.count), "record");
    const std::string has = "the line has " + std::to_string(r.count) + " of the 10 values of a statistics record";
    if (word.empty())
        f.Add(l.number, has + "; the game " + kept + ".");
    else if (word[0] == '#')
        f.Add(l.number, has + " before its comment; the game " + kept + ".");
    else
        f.Add(l.number, std::string("the ") + kStatFields[r.count] + " value " + Quoted(word) +
                            " is not a number the game reads; it " + kept + ".");
}

void CheckStatRecord(FileCheck& f, const GameLine& l, std::string_view s, bool first) {
    const ScanResult r = Scan(s, kStatConvs);
    ReportMisread(f, l, s, r, first);
    // The count is tested first, since a scan that read nothing may have no first entry. The 24
    // places include the NUL, so 23 characters are the longest name that fits.
    if (r.count > 0 && r.read[0].size() >= kStatName)
        f.Add(l.number, "the name " + std::string(r.read[0]) + " has " + std::to_string(r.read[0].size()) +
                            " characters; the game keeps names of at most 23 and writes a longer one past its place.");
    // Values read whole, before anything went wrong.
    const std::size_t whole = std::min(r.count, r.partial);
    // These are fear, temper, lawfulness and sexiness. Only the low eight bits survive, taken as
    // signed: 200 is reported as -56 and 300 as 44. The bound by whole keeps out values that were
    // not read or were cut short, which ReportMisread has already reported.
    for (std::size_t k = 3; k <= 6 && k < whole; ++k) {
        const std::int64_t v = r.values[k];
        if (v < -128 || v > 127)
            f.Add(l.number, std::string("the ") + kStatFields[k] + " value " + std::string(r.read[k]) +
                                " does not fit the game's signed byte (-128 to 127); the game reads it as " +
                                std::to_string(static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF))) + ".");
    }
    // The same for 16 bits: 40000 is reported as -25536 and 70000 as 4464. The flags are the tenth
    // value, so this is reached only when all ten were read whole.
    if (kFlags < whole && (r.values[kFlags] < -32768 || r.values[kFlags] > 32767))
        f.Add(l.number, "the flags value " + std::string(r.read[kFlags]) +
                            " does not fit the game's 16 bits (-32768 to 32767); the game reads it as " +
                            std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(r.values[kFlags] & 0xFFFF))) +
                            ".");
}

// Compares exactly, case included, unlike the comparison used for the catalogue's ids.
bool Holds(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A record line: its text from the first character after the leading
// blanks; nothing for a comment or a blank line.
std::optional<std::string_view> Content(const GameLine& l) {
    const std::string_view s = l.text;
    const std::size_t lp = SkipLeadBlanks(s);
    // The length is tested first so that a line of blanks alone is not indexed past its end. The
    // result is a view into the line, which must outlive it.
    if (lp >= s.size() || s[lp] == '#') return std::nullopt;
    return AsCString(s.substr(lp));
}

}  // namespace

// Takes the lines that CheckPedStats counts as records, but only their first words and without
// reporting anything. Order and duplicates stay as in the file. CheckGameTextFiles hands the
// result to the check of default.ide.
std::vector<std::string> StatNames(const std::string& bytes) {
    std::vector<std::string> names;
    for (const GameLine& l : BufferLines(TextModeBytes(bytes))) {
        const auto s = Content(l);
        if (!s) continue;
        names.emplace_back(WordAt(*s, 0));
    }
    return names;
}

void CheckPedStats(FileCheck& f) {
    const auto& expected = GameStatTypes();
    std::size_t count = 0;
    // One missing record shifts all that follow: without the third, STAT_FIREMAN stands where
    // STAT_MEDIC is expected and each later name is off by one. Only the first mismatch is
    // reported, to avoid a warning for every line after it.
    bool orderReported = false;
    for (const GameLine& l : ReadBuffer(f)) {
        const auto s = Content(l);
        if (!s) {
            // Content gives nothing for comments as well as for blank lines, so the search for '#'
            // separates the two. Neither kind adds to the count.
            if (l.text.find('#') == std::string::npos)
                f.Add(l.number, "an empty line, which the game's reader can take for a record.");
            continue;
        }
        const std::string name(WordAt(*s, 0));
        // The game numbers its records by their place, whatever their names.
        if (!orderReported && (count >= expected.size() || name != expected[count])) {
            f.Add(l.number, "record " + std::to_string(count + 1) + " is " + name + " where the game expects " +
                                (count < expected.size() ? expected[count] : std::string("no more records")) +
                                "; the game takes its statistics types by their order.");
            orderReported = true;
        }
        // Only the first record has no earlier one whose values could be kept.
        CheckStatRecord(f, l, *s, count == 0);
        ++count;
    }
    // A 36th record is reported in the loop too, as one where no more are expected, unless an
    // earlier mismatch has used up the single report of the order.
    if (count > expected.size())
        f.AddFile("the file holds " + std::to_string(count) +
                  " statistics records; the game expects exactly 35 and writes the ones after them past its table.");
    else if (count != expected.size())
        f.AddFile("the file holds " + std::to_string(count) + " statistics records; the game expects exactly 35.");
}

namespace {

void CheckWord(FileCheck& f, const GameLine& l, std::string_view word) {
    if (word.size() >= kWordBuffer)
        f.Add(l.number, "the word " + std::string(word) + " has " + std::to_string(word.size()) +
                            " characters; the game reads words of at most 31 and writes a longer one past its buffer.");
}

// A head line: the type's name and five reals, read into variables that keep
// the previous head line's values where the read stops.
void CheckHead(FileCheck& f, const GameLine& l, std::string_view s, std::string_view type, bool first) {
    // The type is index 0 and the values are 1 to 5, so the index of a value is also its ordinal
    // in the messages.
    static const std::vector<Conv> convs = {Conv::Word, Conv::Real, Conv::Real, Conv::Real, Conv::Real, Conv::Real};
    const ScanResult r = Scan(s, convs);
    const std::string name(type);
    // A fifth value cut short is left out because no value comes after it to be misread. For the
    // others the report ends here, since the later values are shifted and a count of them would
    // say little.
    if (r.partial != kNone && r.partial > 0 && r.partial < 5) {
        const std::size_t at = static_cast<std::size_t>(r.read[r.partial].data() - s.data());
        f.Add(l.number, "the " + Ordinal(r.partial) + " value of " + name + ", " + std::string(WordAt(s, at)) +
                            ", is not a number the game reads whole; it reads " + std::string(r.read[r.partial]) +
                            " and misreads the values after it.");
        return;
    }
    if (r.count >= 6) return;
    const std::string_view word = WordAt(s, r.stop);
    if (word.empty() || word[0] == '#') {
        // Takes the name off the count, with a guard because 0 - 1 would wrap to a huge size_t.
        // For "COP 1 2 3" the count is 4, which makes 3 values present and 2 missing.
        const std::size_t values = r.count > 0 ? r.count - 1 : 0;
        const std::size_t missing = 5 - values;
        const std::string rest = missing == 1 ? "the last" : "the other " + std::to_string(missing);
        f.Add(l.number, "the ped type " + name + " has " + std::to_string(values) + " of its 5 values" +
                            (word.empty() ? "" : " before its comment") + "; the game " +
                            (first ? "leaves " + rest + " undefined (no ped type comes before it)."
                                   : "keeps the previous ped type's values for " + rest + "."));
    } else {
        // The count includes the name, so it equals the ordinal of the value that failed: after
        // the name and two values it is 3, the third value.
        f.Add(l.number, "the " + Ordinal(r.count) + " value of " + name + ", " + Quoted(word) +
                            ", is not a number the game reads; the game " +
                            (first ? std::string("leaves it and the ones after it undefined (no ped type comes before it).")
                                   : std::string("keeps the previous ped type's values for it and the ones after it.")));
    }
}

}  // namespace

void CheckPedDat(FileCheck& f) {
    std::map<std::string, std::size_t> heads;  // type -> line of its last head
    std::optional<std::string> type;           // of the last head line, as the game found it
    // typeKnown belongs to the latest head line, while anyHead stays set once a head of a known
    // type has been checked.
    bool typeKnown = false, anyHead = false;
    std::map<std::string, std::size_t> listLines;  // keyword -> its line since the last head
    for (const GameLine& l : ReadBuffer(f)) {
        const auto content = Content(l);
        if (!content) continue;
        const std::string_view s = *content;
        const std::string_view first = WordAt(s, 0);
        CheckWord(f, l, first);
        if (first == "Threat" || first == "Avoid") {
            const std::string keyword(first);
            // List lines belong to the head above them. With none yet, the names on the line are
            // not examined either.
            if (!type) {
                f.Add(l.number, "a " + keyword +
                                    " line before any ped type; the game writes it past its table of ped types.");
                continue;
            }
            // Starts just behind the keyword; ScanWord moves pos on and fills name until no word
            // is left.
            std::size_t pos = first.size();
            std::string_view name;
            while (ScanWord(s, pos, name)) {
                CheckWord(f, l, name);
                if (!Holds(GameThreatNames(), name))
                    f.Add(l.number, "the name " + std::string(name) +
                                        " is not one the game knows (the names are exact, in capitals); the game "
                                        "passes over it.");
            }
            // An entry already there is left as it is by emplace, so isNew tells a repeat and
            // it->second gives the earlier line for the message. Repeats under an unknown type are
            // not reported.
            const auto [it, isNew] = listLines.emplace(keyword, l.number);
            if (!isNew && typeKnown) {
                f.Add(l.number, "a second " + keyword + " line for " + *type + " (the first is at line " +
                                    std::to_string(it->second) + "); the game uses this one.");
                it->second = l.number;
            }
            continue;
        }
        // The game reads a head line from its very start, not from its first
        // character after the blanks: a leading byte it does not skip as a
        // blank (a UTF-8 byte order mark) becomes part of the name.
        const std::string_view whole = AsCString(l.text);
        std::string_view name = WordAt(whole, 0);
        if (name.empty()) name = first;  // a NUL first: that read fails and keeps the word read before
        type = std::string(name);
        // Repeats are counted within one block, so each head line starts with no Threat or Avoid
        // line seen.
        listLines.clear();
        typeKnown = Holds(GamePedTypes(), name);
        // An unknown type ends the work on this line: its values are not checked and it does not
        // enter heads. The type itself is already set, so the list lines below it still have their
        // names checked.
        if (!typeKnown) {
            f.Add(l.number, name != first ? "the line begins with characters the game takes as part of the ped type's "
                                            "name (as a byte order mark is); it knows no such type and writes past its "
                                            "table of ped types for it."
                                          : "the ped type " + *type +
                                                " is not one the game knows (the names are exact, in capitals); the "
                                                "game writes past its table of ped types for it.");
            continue;
        }
        // Takes the line from its very start, the same text the name was taken from, so the scan
        // and the offsets in its messages agree with what the game reads.
        CheckHead(f, l, whole, name, !anyHead);
        anyHead = true;
        // Heads are remembered for the whole file, unlike the list lines, so a type given again
        // far below is still noticed.
        const auto [it, isNew] = heads.emplace(*type, l.number);
        if (!isNew) {
            f.Add(l.number, "the ped type " + *type + " is given again (first at line " + std::to_string(it->second) +
                                "); the game uses this later block.");
            it->second = l.number;
        }
    }
}

}  // namespace kerb::checks
