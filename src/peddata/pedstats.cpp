/*
 * Reads and rewrites ped statistics lines of ten fields. PedStatsFormat tells the shared templates
 * of rewrite.h how to find the records and which fields hold them; the load, save and rewrite
 * functions at the end only hand it to those templates. A load and the read-back of a save both
 * run Scan, so a line means the same to both. Reals stay text while integers become 16-bit
 * numbers, and a save compares the texts that Fields makes of them.
 */
#include "peddata/pedstats.h"

#include <unordered_map>

#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/rewrite.h"

namespace kerb {

namespace {

// The game reads commas, tabs and CRs as blanks; the NULs and code 16 of a
// damaged file are passed over as the tool has always passed them over.
bool IsStatSeparator(unsigned char c) { return IsBlankOrComma(c) || c == 0 || c == 16; }
// Scan, ParsePedStatLine and, through PedStatsFormat::rules, the rewrite share these rules: they
// must split a line alike, or a save would put a value into the wrong field.
const FieldRules kRules{IsStatSeparator, true};

// Indexed by the field's position in the line, so the order must match ParseFields and Fields.
constexpr const char* kFieldNames[10] = {"name",       "flee distance", "heading change rate", "fear",
                                         "temper",     "lawfulness",    "sexiness",            "attack strength",
                                         "defend weakness", "flags"};
// The positions that ParseFields reads with ReadReal.
constexpr bool IsRealField(std::size_t k) { return k == 1 || k == 2 || k == 7 || k == 8; }

bool ReadInteger(std::string_view field, const char* what, std::int16_t& out, std::string* why) {
    auto v = DecimalToInteger(field, Rounding::Down);
    if (!v) {
        if (why) *why = std::string("the ") + what + " value \"" + std::string(field) + "\" is not a number";
        return false;
    }
    // Checked before the cast, which would otherwise wrap: 40000 would become -25536.
    if (!FitsInt16(*v)) {
        if (why) *why = std::string("the ") + what + " value " + std::string(field) + " lies outside -32768 to 32767";
        return false;
    }
    out = static_cast<std::int16_t>(*v);
    return true;
}

bool ReadReal(std::string_view field, const char* what, std::string& out, std::string* why) {
    if (!IsRealNumber(field)) {
        if (why) *why = std::string("the ") + what + " value \"" + std::string(field) + "\" is not a number";
        return false;
    }
    // The spelling is kept as text, so 1.50 does not turn into 1.5.
    out.assign(field);
    return true;
}

// The chain stops at the first bad field, so `why` names that one and r may be left half filled;
// callers parse into a local record and drop it on failure.
bool ParseFields(std::string_view line, const std::vector<FieldSpan>& f, clsPedStat& r, std::string* why) {
    if (f.size() < 10) {
        if (why) *why = "the line has " + std::to_string(f.size()) + " of the 10 values of a statistics record";
        return false;
    }
    auto at = [&](std::size_t k) { return f[k].In(line); };
    r.sId.assign(at(0));
    return ReadReal(at(1), kFieldNames[1], r.rFleeDist, why) && ReadReal(at(2), kFieldNames[2], r.rHeadingRate, why) &&
           ReadInteger(at(3), kFieldNames[3], r.nFear, why) && ReadInteger(at(4), kFieldNames[4], r.nTemper, why) &&
           ReadInteger(at(5), kFieldNames[5], r.nLawfull, why) && ReadInteger(at(6), kFieldNames[6], r.nSexiness, why) &&
           ReadReal(at(7), kFieldNames[7], r.rAtkStr, why) && ReadReal(at(8), kFieldNames[8], r.rDefWeak, why) &&
           ReadInteger(at(9), kFieldNames[9], r.nFlags, why);
}

// pedstats.dat: one record a line, found by its name; the first line of a
// name is its record. The ten fields of the line hold it.
struct PedStatsFormat {
    using Record = clsPedStat;
    DataFileId id = DataFileId::PedStats;
    FieldRules rules = kRules;

    template <class Out>
    void Scan(const TextLines& text, Out& out) const {
        LinesByName first;  // name -> line of its record
        first.Reserve(text.Count());
        std::vector<FieldSpan> f;
        std::string why;
        out.Reserve(text.Count());
        for (std::size_t i = 0; i < text.Count(); ++i) {
            const std::string_view line = text.Line(i);
            if (HoldsNoField(line, rules)) continue;
            SplitFields(line, rules, f, 10);
            clsPedStat record;
            if (!ParseFields(line, f, record, &why)) {
                out.Problem(i, why + "; the line is kept as it is and cannot be edited.");
                continue;
            }
            // Only a line that parsed claims its name: when the first of two lines with one name
            // is malformed, the second becomes the record.
            const auto [firstLine, isNew] = first.Emplace(f[0].In(line), i);
            if (!isNew) {
                out.Problem(i, "the statistics type " + record.sId + " was already defined at line " +
                                                 std::to_string(firstLine + 1) +
                                                 "; this line is kept as it is and cannot be edited.");
                continue;
            }
            out.Add(i, std::move(record));
        }
    }
    const std::string& Key(const Record& r) const { return r.sId; }
    // The name alone identifies a record here, so a match by Key is enough.
    bool SameRecord(const Record&, const Record&) const { return true; }
    const std::vector<RecordLine>& Lines() const {
        // One line per record: offset 0, from field 0, ten fields. The rewrite then splits up to 0
        // + 10 fields, the same limit as in Scan.
        static const std::vector<RecordLine> lines = {{0, 0, 10}};
        return lines;
    }
    // The text at index k must belong to field k of the line, since the rewrite compares and
    // replaces by index. Integers compare by value: 007 in the file gives 7 here, so an unchanged
    // one is not rewritten.
    void Fields(const Record& r, std::size_t, std::vector<std::string>& out) const {
        auto n = [](std::int16_t v) { return std::to_string(v); };
        out = {r.sId,        r.rFleeDist,     r.rHeadingRate, n(r.nFear), n(r.nTemper), n(r.nLawfull),
               n(r.nSexiness), r.rAtkStr, r.rDefWeak, n(r.nFlags)};
    }
    // A real the game would misread is never written.
    std::optional<std::string> RefuseValue(const Record& r, std::size_t, std::size_t k, const std::string& text) const {
        // Asked only about fields that changed. A blank inside a name passes here and is caught by
        // the read-back.
        if (IsRealField(k) && !IsRealNumber(text))
            return std::string("the ") + kFieldNames[k] + " value \"" + text + "\" of " + r.sId + " is not a number";
        return std::nullopt;
    }
};

}  // namespace

// Needs at least one digit before or after the point, and one after an e: "-.5e3" and "1." pass,
// "." and "1e" do not.
bool IsRealNumber(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    // Leftover characters refuse the text, as in "1.5x".
    return i == t.size();
}

bool ParsePedStatLine(const std::string& line, clsPedStat& record, std::string* why) {
    std::vector<FieldSpan> f;
    SplitFields(line, kRules, f, 10);
    clsPedStat r;
    if (!ParseFields(line, f, r, why)) return false;
    // A line holds no sName, so the caller's is carried over before the whole record is replaced.
    // On failure `record` stays untouched.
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
    LoadRecords(PedStatsFormat{}, game, colPedStats, problems);
}

// An empty collection throws before the file is read, so a load that found nothing cannot lead to
// a rewrite.
void SavePedStats(const std::optional<GameFolder>& game, const PedStatCollection& colPedStats) {
    SaveHeld(PedStatsFormat{}, game, colPedStats);
}

// `edited` must be a separate copy: the collection's own record is the baseline, and changing that
// in place would leave no difference to write. With fear 10 changed to 20 while the file's temper
// has meanwhile gone from 5 to 7, the line gets 20 and keeps 7. A new sId is refused, because the
// read-back expects the old key.
void SavePedStat(const std::optional<GameFolder>& game, PedStatCollection& colPedStats, const std::string& name,
                 const clsPedStat& edited) {
    SaveEdit(PedStatsFormat{}, game, colPedStats, name, edited);
}

void ReadPedStats(std::string bytes, const std::filesystem::path& file, PedStatCollection& into, Problems& problems) {
    ReadRecords(PedStatsFormat{}, std::move(bytes), PathText(file), into, problems);
}

std::optional<std::string> RewritePedStats(std::string bytes, const std::filesystem::path& file,
                                           const PedStatCollection& held) {
    return RewriteHeld(PedStatsFormat{}, std::move(bytes), file, held);
}

// `held` takes the record as the bytes hold it even when nothing is returned, so it can pick up
// changes made elsewhere.
std::optional<std::string> RewritePedStat(std::string bytes, const std::filesystem::path& file, PedStatCollection& held,
                                          const std::string& name, const clsPedStat& edited) {
    return RewriteEdit(PedStatsFormat{}, std::move(bytes), file, held, name, edited);
}

}  // namespace kerb
