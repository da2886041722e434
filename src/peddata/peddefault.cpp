/*
 * Reads the ped lines of default.ide into records and writes edited ones back, with the
 * conversions that takes. DefaultIdeFormat tells the shared load, save and rewrite templates what
 * a record is: its Scan has ReadPedLine judge each line, then hands on the record or reports a
 * problem. Fields turns a record back into seven strings in the order ReadPedLine takes them, so
 * the two must change together. The format keeps nothing between calls, so each entry point makes
 * a new one.
 */
#include "peddata/peddefault.h"

#include <array>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/rewrite.h"

namespace kerb {

namespace {
constexpr ToolFile kListFile = ToolFile::WalkStyleList;
// The game ends a field at any control character, blank or comma, and a
// line's content at "#".
const FieldRules kRules{IsControlBlankOrComma, false};
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a line of default.ide is to the tool. The loader and the saver both
// decide by it, so a line the loader did not take is never regenerated.
struct PedLine {
    enum Kind { Other, Unreadable, Ped } kind = Other;
    std::string why;       // for Unreadable
    // Holds the line's values only when kind is Ped. Scan reuses one PedLine, so after an
    // Unreadable line this may still hold leftovers of an earlier ped.
    clsPedDefault record;  // for Ped
};

void ReadPedLine(std::string_view line, std::vector<FieldSpan>& f, PedLine& r) {
    r.kind = PedLine::Other;
    if (HoldsNoField(line, kRules)) return;
    SplitFields(line, kRules, f, 7);
    // f[0] exists, since a line without fields has returned above. Text or a number outside the
    // range, such as 0 or 90, leaves the line Other, which Scan passes over without a problem.
    auto number = DecimalToInteger(f[0].In(line), Rounding::Down);
    if (!number || *number < 1 || *number > 89) return;
    // Set ahead of the checks so that each return below leaves the line Unreadable with its
    // reason; only the last statement makes it a Ped.
    r.kind = PedLine::Unreadable;
    if (f.size() < 7) {
        r.why = "the ped line has " + std::to_string(f.size()) + " of its 7 fields";
        return;
    }
    const std::string mask(f[6].In(line));
    // HexTextToInteger counts a character that is no hex digit as 0, so 1g would read as 16; the
    // mask is checked here first.
    bool hex = !mask.empty();
    for (char c : mask) hex = hex && IsHexDigit(c);
    if (!hex) {
        r.why = "the car mask \"" + mask + "\" is not a hexadecimal number";
        return;
    }
    clsPedDefault& d = r.record;
    try {
        d.nCarCanDrive = HexTextToInteger(mask);
    } catch (const Error&) {
        r.why = "the car mask " + mask + " is above 7fff";
        return;
    }
    d.nId = static_cast<std::int16_t>(*number);
    d.sId.assign(f[1].In(line));
    d.sModel.assign(f[2].In(line));
    d.sTXD.assign(f[3].In(line));
    d.sStat.assign(f[4].In(line));
    d.sAnim.assign(f[5].In(line));
    r.kind = PedLine::Ped;
}

// default.ide: a ped line is one whose first field is a number from 1 to 89,
// wherever it stands; the first line of a name is its record, and a save
// writes it only to the line it was read from (same name, same number). The
// seven fields of the line hold it.
struct DefaultIdeFormat {
    using Record = clsPedDefault;
    DataFileId id = DataFileId::PedDefaults;
    FieldRules rules = kRules;

    template <class Out>
    void Scan(const TextLines& text, Out& out) const {
        LinesByName nameLine;
        // A ped's number lies in 1..89: the first line of each, or none.
        std::array<std::size_t, 90> numberLine;
        numberLine.fill(kNoLine);
        nameLine.Reserve(text.Count());
        out.Reserve(text.Count());
        std::vector<FieldSpan> f;
        PedLine p;
        for (std::size_t i = 0; i < text.Count(); ++i) {
            ReadPedLine(text.Line(i), f, p);
            if (p.kind == PedLine::Other) continue;
            if (p.kind == PedLine::Unreadable) {
                out.Problem(i, p.why + "; the line is kept as it is and cannot be edited.");
                continue;
            }
            // The key comes from the text, not from p.record.sId: the table holds names as views,
            // and the record is moved away below.
            const auto [namedAt, newName] = nameLine.Emplace(f[1].In(text.Line(i)), i);
            if (!newName) {
                out.Problem(i, "the ped " + p.record.sId + " was already defined at line " +
                                                 std::to_string(namedAt + 1) +
                                                 "; this line is kept as it is and cannot be edited.");
                continue;
            }
            // A shared number is only reported and the record still added, unlike a shared name.
            // Lines dropped above claim no number.
            std::size_t& numbered = numberLine[static_cast<std::size_t>(p.record.nId)];
            if (numbered == kNoLine)
                numbered = i;
            else
                out.Problem(i, "the ped number " + std::to_string(p.record.nId) +
                                                 " is also used at line " + std::to_string(numbered + 1) + ".");
            // ReadPedLine sets every field of the next record again.
            out.Add(i, std::move(p.record));
        }
    }
    const std::string& Key(const Record& r) const { return r.sId; }
    bool SameRecord(const Record& onDisk, const Record& held) const { return onDisk.nId == held.nId; }
    const std::vector<RecordLine>& Lines() const {
        static const std::vector<RecordLine> lines = {{0, 0, 7}};
        return lines;
    }
    void Fields(const Record& r, std::size_t, std::vector<std::string>& out) const {
        // A mask read as 00FF is given as ff, since the number keeps neither leading zeros nor
        // letter case.
        out = {std::to_string(r.nId), r.sId, r.sModel, r.sTXD, r.sStat, r.sAnim, IntegerToLowerHex(r.nCarCanDrive)};
    }
    std::optional<std::string> RefuseValue(const Record&, std::size_t, std::size_t, const std::string&) const {
        return std::nullopt;
    }
};
}  // namespace

// Without a # the text comes back as it is, outer blanks included; only a cut text is trimmed, so
// "ab # c" gives "ab".
std::string TextBeforeHash(const std::string& text) {
    auto p = text.find('#');
    if (p == std::string::npos) return text;
    return TrimSpaces(std::string_view(text).substr(0, p));
}

// Adds up the digits from the right, place 0 being the last character: 1f gives 15 + 16 = 31.
// Empty text gives 0.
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
        // Zeros leave before the place check, so any number of leading zeros passes: 00001f is
        // still 31.
        if (digit == 0) continue;
        // A digit other than 0 in the fifth place is worth at least 65536. Stopping here also
        // keeps the shift below to 12 bits at most.
        if (place > 3) throw Error("The hexadecimal number " + text + " is above 7fff.");
        value += digit << (4 * place);
        if (value > 32767) throw Error("The hexadecimal number " + text + " is above 7fff.");
    }
    return static_cast<std::int16_t>(value);
}

std::string IntegerToLowerHex(std::int16_t value) {
    static const char digits[] = "0123456789abcdef";
    // Unsigned, so that the shift brings in zeros and the loop ends for a negative value too: -1
    // gives ffff.
    auto v = static_cast<std::uint16_t>(value);
    std::string s;
    // Runs once even for 0, which gives "0" and not an empty text.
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
    // Without a game folder colWalkStyles is left as it came too, since its list is read after
    // this.
    if (!game) return;
    LoadListFile(install, kListFile, colWalkStyles, problems, "No animation group can be chosen.");
    LoadRecords(DefaultIdeFormat{}, game, colPedDefaults, problems);
}

void SavePedDefaults(const std::optional<GameFolder>& game, const PedDefaultCollection& colPedDefaults) {
    SaveHeld(DefaultIdeFormat{}, game, colPedDefaults);
}

void SavePedDefault(const std::optional<GameFolder>& game, PedDefaultCollection& colPedDefaults, const std::string& name,
                    const clsPedDefault& edited) {
    // edited is handed over beside the collection, which is writable here but const in
    // SavePedDefaults, so SaveEdit can change it.
    SaveEdit(DefaultIdeFormat{}, game, colPedDefaults, name, edited);
}

void ReadPedDefaults(std::string bytes, const std::filesystem::path& file, PedDefaultCollection& into,
                     Problems& problems) {
    ReadRecords(DefaultIdeFormat{}, std::move(bytes), PathText(file), into, problems);
}

std::optional<std::string> RewritePedDefaults(std::string bytes, const std::filesystem::path& file,
                                              const PedDefaultCollection& held) {
    return RewriteHeld(DefaultIdeFormat{}, std::move(bytes), file, held);
}

std::optional<std::string> RewritePedDefault(std::string bytes, const std::filesystem::path& file,
                                             PedDefaultCollection& held, const std::string& name,
                                             const clsPedDefault& edited) {
    return RewriteEdit(DefaultIdeFormat{}, std::move(bytes), file, held, name, edited);
}

}  // namespace kerb
