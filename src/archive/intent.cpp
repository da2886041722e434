/*
 * Keeps a note in the game folder while a switch changes the archives, so that one cut short can
 * be finished or taken back. IntentOf gathers the steps into a WriteIntent, and IntentRecord
 * writes it out as sealed text before the archives change and removes it when it is destroyed.
 * FinishUnfinishedWrite reads a note left behind, holds each archive against it through Compare,
 * and writes only when they all fit: forward if the appends are in, otherwise back. It is hooked
 * to the taking of the writer lock, so a leftover is settled before the next write begins.
 */
#include "archive/intent.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "archive/appendplan.h"
#include "archive/dirfile.h"
#include "archive/entryname.h"
#include "archive/fileop.h"
#include "core/error.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// ParseLines compares the first line with this as a whole, so a changed heading makes notes
// already on disk unreadable and they are set aside.
constexpr std::string_view kHeading = "Kerbwright unfinished write 1";
// Lower case only: Unhex looks digits up here, so a note with upper-case digits is refused.
const char* const kHex = "0123456789abcdef";

// Names and records go into the note as hex, so a space or line end among their bytes cannot split
// a word or a line: "a b" becomes 612062.
std::string Hex(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // A plain char may be signed, and a byte above 127 would then give a negative index into
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// The reverse of Hex: an odd length or a foreign digit gives nullopt, empty text an empty string.
// For "4b", v goes from 4 to 4 * 16 + 11 = 75, the letter K.
std::optional<std::string> Unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (char ch : text.substr(i, 2)) {
            const char* at = std::find(kHex, kHex + 16, ch);
            if (at == kHex + 16) return std::nullopt;
            v = v * 16 + static_cast<int>(at - kHex);
        }
        out += static_cast<char>(v);
    }
    return out;
}

// Both constants are part of the note's format: with other values the notes already on disk would
// fail their check.
std::string Digest(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a: catches a torn or edited record
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    std::string out(16, '0');
    // Filled from the last digit backwards, so a small value keeps its leading zeros and the
    // digest is 16 characters long whatever the text.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

// ParseLines tests for these same two words, so the two places must change together.
const char* ArchiveWord(GameArchive a) { return a == GameArchive::Models ? "gta3" : "txd"; }

// A view of the record's own bytes, not a copy: it must not outlive r.
std::string_view AsText(const dir::RecordBytes& r) { return {reinterpret_cast<const char*>(r.data()), r.size()}; }

// The name field an append writes.
std::string AppendedField(const std::string& name) {
    // A longer name is cut to the field, so Compare can tell such names apart only by their first
    // kNameSize bytes.
    std::string s = name.substr(0, std::min(name.size(), kNameSize));
    s.resize(kNameSize, ' ');
    return SpacesToNulls(s);
}

// Runs of spaces give no empty words: "a  b" yields two. The words are views into `line` and last
// no longer than its text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t s = 0; s < line.size();) {
        const std::size_t e = std::min(line.find(' ', s), line.size());
        if (e > s) out.push_back(line.substr(s, e - s));
        s = e + 1;
    }
    return out;
}

// Takes a whole unsigned decimal word within low to high, both included; "12x" fails because
// parsing stops before the word's end. Nineteen digits are enough for the largest int64. A number
// out of range has already been stored in `value`, so callers must drop it on false.
template <class Int>
bool Number(std::string_view word, Int low, Int high, Int& value) {
    if (word.empty() || word.size() > 19 || word[0] == '-' || word[0] == '+') return false;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && value >= low && value <= high;
}

// The length is checked before the copy, which has no bound of its own; on false r is unchanged.
bool Record(std::string_view word, dir::RecordBytes& r) {
    const auto bytes = Unhex(word);
    if (!bytes || bytes->size() != kRecordSize) return false;
    std::copy(bytes->begin(), bytes->end(), r.begin());
    return true;
}

// A name the switch writes: a file name of the catalogue, short, without
// separators or control characters (it is shown and compared, no more).
bool GoodName(const std::string& name) { return name.size() <= 4 * kNameSize && IsSafeEntryFileName(name); }

// An append or change line belongs to the archive line last read, so order matters. The first bad
// line refuses the whole note, with its reason in `why`, because half a plan must not be acted on.
std::optional<WriteIntent> ParseLines(std::string_view body, std::string& why) {
    WriteIntent intent;
    std::size_t lineNo = 0;
    auto bad = [&](const std::string& what) {
        why = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    for (std::size_t s = 0; s < body.size();) {
        const std::size_t e = body.find('\n', s);
        if (e == std::string_view::npos) return bad("the record does not end with a line end");
        const std::string_view line = body.substr(s, e - s);
        s = e + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line != kHeading) return bad("not a record of Kerbwright");
            continue;
        }
        const auto w = Words(line);
        if (w.empty()) return bad("empty");
        if (w[0] == "names") {
            // The upper bound leaves room for kMaxIntentAppends names for each of the two
            // archives.
            if (!intent.names.empty() || w.size() < 2 || w.size() > 1 + 2 * kMaxIntentAppends)
                return bad("the names are given twice or not at all");
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto name = Unhex(w[i]);
                if (!name || !GoodName(*name)) return bad("a name is not one the switch writes");
                intent.names.push_back(*name);
            }
        } else if (w[0] == "archive") {
            ArchiveIntent a;
            if (w.size() != 4 || (w[1] != "gta3" && w[1] != "txd")) return bad("an archive other than gta3 and txd");
            a.which = w[1] == "gta3" ? GameArchive::Models : GameArchive::Textures;
            // Compare and the settling loop treat each entry as the whole plan for its archive; a
            // second entry would be judged against lengths the first may have changed.
            if (std::any_of(intent.archives.begin(), intent.archives.end(), [&](const auto& o) { return o.which == a.which; }))
                return bad("an archive named twice");
            // The old length must be a whole number of records, since Compare divides by
            // kRecordSize to find the first added one.
            if (!Number<std::int64_t>(w[2], 0, std::int64_t(kMaxDirectoryBytes), a.dirLength) ||
                a.dirLength % std::int64_t(kRecordSize) != 0 ||
                !Number<std::int64_t>(w[3], 0, std::int64_t(kMaxSectors) * kSectorSize, a.imgLength))
                return bad("a length out of bounds");
            intent.archives.push_back(a);
        } else if (w[0] == "append" || w[0] == "change") {
            if (intent.archives.empty()) return bad("a step before its archive");
            ArchiveIntent& a = intent.archives.back();
            if (w[0] == "append") {
                ArchiveIntent::Append ap;
                const auto name = w.size() == 3 ? Unhex(w[1]) : std::nullopt;
                if (!name || !GoodName(*name) || !Number<std::int32_t>(w[2], 1, kMaxSectors - 1, ap.sectors) ||
                    a.appends.size() >= kMaxIntentAppends)
                    return bad("an append that is not one the switch makes");
                ap.name = *name;
                a.appends.push_back(ap);
            } else {
                RecordChange c;
                // Only records that stood before the write can be changed: with three of them,
                // indexes 0 to 2. With none, 0 - 1 wraps round to the largest size_t and would let
                // any index pass, hence the test for dirLength == 0.
                if (w.size() != 4 || !Number<std::size_t>(w[1], 0, std::size_t(a.dirLength) / kRecordSize - 1, c.index) ||
                    a.dirLength == 0 || !Record(w[2], c.before) || !Record(w[3], c.after) ||
                    a.changes.size() >= kMaxIntentChanges)
                    return bad("a record change out of bounds");
                // Compare checks each change alone against the present bytes. With A to B and then
                // B to C for one record, a finished C would fail the first change. IntentOf joins
                // changes without looking for this, so it is caught here.
                if (std::any_of(a.changes.begin(), a.changes.end(), [&](const auto& o) { return o.index == c.index; }))
                    return bad("a record changed twice");
                a.changes.push_back(c);
            }
        } else {
            return bad("an unknown step");
        }
    }
    if (lineNo == 0) return bad("empty");
    if (intent.names.empty() || intent.archives.empty()) return bad("no names or no archives");
    return intent;
}

// What one archive holds now against what the write was to do to it.
struct Found {
    ArchiveFiles files;
    std::string records;  // the whole .dir
    std::int64_t imgLength = 0;
    bool appended = false;  // every append is in
};

// Changes nothing on disk. It accepts any stage the write could have been stopped at and refuses
// an archive that fits none of them, with the reason in `why`.
std::optional<Found> Compare(const GameFolder& game, const ArchiveIntent& a, std::string& why) {
    Found f;
    f.files = game.Archive(a.which);
    const std::string shown = ShownPath(f.files.dir);
    const platform::ReadResult r = platform::ReadRegularFile(f.files.dir, kMaxDirectoryBytes, f.records);
    f.imgLength = dirfile::LengthOf(f.files.img);
    if (r.status != platform::ReadResult::Ok || f.imgLength < 0) {
        why = "the archive " + shown + " or its data file cannot be read";
        return std::nullopt;
    }
    const std::int64_t length = static_cast<std::int64_t>(f.records.size());
    // With 10 old records and 2 appends, 10, 11 or 12 records are accepted, but only 12 count as
    // appended. The data file may have grown by any amount but not shrunk.
    const std::int64_t most = a.dirLength + std::int64_t(a.appends.size() * kRecordSize);
    if (length < a.dirLength || length > most || f.imgLength < a.imgLength) {
        why = "the archive " + shown + " has changed since (its length is " + std::to_string(length) + " bytes)";
        return std::nullopt;
    }
    const dir::View records(f.records);
    // Rounded up to a whole sector: old data of two and a half sectors makes sector 3 the first
    // that an added entry may use.
    const std::int64_t firstFree = (a.imgLength + kSectorSize - 1) / kSectorSize;
    const std::size_t start = std::size_t(a.dirLength) / kRecordSize;
    // The length check above keeps k below the number of appends, so a.appends[k] exists. Records
    // and appends are matched by position, in the order IntentOf listed them.
    for (std::size_t k = 0; start + k < records.Count(); ++k) {
        const dir::Record got = records[start + k];
        const ArchiveIntent::Append& want = a.appends[k];
        // An added record must also point past the old data and end inside the data file; the sum
        // is made in 64 bits so that large offsets cannot overflow.
        if (got.Name() != AppendedField(want.name) || got.size != want.sectors || got.offset < firstFree ||
            (std::int64_t(got.offset) + got.size) * kSectorSize > f.imgLength) {
            why = "the record " + std::to_string(start + k) + " of " + shown + " is not the one that was added";
            return std::nullopt;
        }
    }
    // The write may have stopped between two changes, so old and new records can stand side by
    // side; bytes that are neither came from elsewhere.
    for (const RecordChange& c : a.changes) {
        const std::string_view now(reinterpret_cast<const char*>(records.Raw(c.index)), kRecordSize);
        if (now != AsText(c.before) && now != AsText(c.after)) {
            why = "the record " + std::to_string(c.index) + " of " + shown + " has changed since";
            return std::nullopt;
        }
    }
    // Without appends `most` equals dirLength, so a write that only changes records counts as
    // appended and is finished, not taken back.
    f.appended = length == most;
    return f;
}

// Lists just the records that differ from the wanted side, so running it again after an
// interrupted repair picks up what is left.
std::vector<std::pair<std::size_t, dir::RecordBytes>> Writes(const std::vector<RecordChange>& changes,
                                                             const std::string& records, bool forward) {
    std::vector<std::pair<std::size_t, dir::RecordBytes>> out;
    for (const RecordChange& c : changes) {
        const dir::RecordBytes& want = forward ? c.after : c.before;
        if (std::string_view(records).substr(c.index * kRecordSize, kRecordSize) != AsText(want))
            out.emplace_back(c.index, want);
    }
    return out;
}

// Joins as "a", "a and b" or "a, b and c", with control characters escaped because the text goes
// into messages.
std::string NamesText(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + EscapedControls(names[i]);
    return out;
}

fs::path IntentFile(const fs::path& root) { return root / kIntentFileName; }

// A record left behind is only work for the next writer, never a failure.
void RemoveRecord(const fs::path& file) {
    // Errors are ignored. After a completed write a leftover note does no harm: the appends are
    // found in and Writes has nothing to list.
    std::error_code ec;
    fs::remove(file, ec);
    (void)platform::SyncFolder(file.parent_path());
}

// Every writer of a game in a process that can switch settles what a killed
// one left, whichever front end (or test) runs it; SettleCutShortWrites only
// chooses who hears of it.
[[maybe_unused]] const bool kSettlesOnLock = [] {
    // The bool serves only to have this run during static initialisation, before a lock is taken
    // in main.
    WriterLock::SetOnTaken([](const fs::path& folder) { return FinishUnfinishedWrite(folder); });
    return true;
}();

}  // namespace

// Must be called before the first write, as it measures the archives as they stand. Steps for the
// same archive are merged into one entry, with their appends kept in step order.
WriteIntent IntentOf(const std::vector<ArchiveStep>& steps) {
    WriteIntent intent;
    for (const ArchiveStep& s : steps) {
        auto a = std::find_if(intent.archives.begin(), intent.archives.end(), [&](const auto& o) { return o.which == s.which; });
        if (a == intent.archives.end()) {
            ArchiveIntent fresh;
            fresh.which = s.which;
            // A length below zero, which Compare takes as unreadable, is written with a minus sign
            // that Number refuses, so IntentRecord throws before anything is changed.
            fresh.dirLength = dirfile::LengthOf(s.archive->DirFile());
            fresh.imgLength = dirfile::LengthOf(s.archive->ImgFile());
            a = intent.archives.insert(intent.archives.end(), fresh);
        }
        // A step without a source adds no data and contributes only its record changes.
        if (!s.source.empty()) a->appends.push_back({s.name, SectorsFor(dirfile::LengthOf(s.source))});
        a->changes.insert(a->changes.end(), s.changes.begin(), s.changes.end());
        if (std::find(intent.names.begin(), intent.names.end(), s.name) == intent.names.end()) intent.names.push_back(s.name);
    }
    return intent;
}

// The layout must stay in step with ParseLines: heading, names, then each archive line followed by
// its own steps. An entry "ab" of 3 sectors becomes "append 6162 3".
std::string EncodeIntent(const WriteIntent& intent) {
    std::string body = std::string(kHeading) + "\nnames";
    for (const std::string& n : intent.names) body += " " + Hex(n);
    body += "\n";
    for (const ArchiveIntent& a : intent.archives) {
        body += "archive " + std::string(ArchiveWord(a.which)) + " " + std::to_string(a.dirLength) + " " +
                std::to_string(a.imgLength) + "\n";
        for (const auto& ap : a.appends) body += "append " + Hex(ap.name) + " " + std::to_string(ap.sectors) + "\n";
        for (const RecordChange& c : a.changes)
            body += "change " + std::to_string(c.index) + " " + Hex(AsText(c.before)) + " " + Hex(AsText(c.after)) + "\n";
    }
    return SealIntent(body);
}

// The body must end with a line end: ParseIntent wants "end " at the start of a line. The digest
// covers all that comes before it.
std::string SealIntent(std::string body) { return body + "end " + Digest(body) + "\n"; }

std::optional<WriteIntent> ParseIntent(std::string_view text, std::string& why) {
    if (text.size() > kMaxIntentBytes) {
        why = "it is larger than any record Kerbwright writes";
        return std::nullopt;
    }
    // Searched from the back because "append " contains "end " too. If the closing line was lost,
    // the match may fall inside such a word, and the test for a line end before it refuses the
    // note.
    const std::size_t end = text.rfind("end ");
    if (end == std::string_view::npos || (end > 0 && text[end - 1] != '\n') ||
        text.substr(end) != "end " + Digest(text.substr(0, end)) + "\n") {
        why = "it is cut short or was changed by hand";
        return std::nullopt;
    }
    return ParseLines(text.substr(0, end), why);
}

IntentRecord::IntentRecord(const GameFolder& game, const WriteIntent& intent) : file_(IntentFile(game.Root())) {
    const std::string text = EncodeIntent(intent);
    std::string why;
    // The text is read back before it is written, so a plan that FinishUnfinishedWrite could not
    // use later stops the switch now.
    if (!ParseIntent(text, why))
        throw Error("Kerbwright cannot note what the switch of " + NamesText(intent.names) +
                    " is about to do (" + why + "), so nothing was changed.");
    // Written whole under a work name and renamed into place, so a record
    // found is never torn. It passes no fault point of its own: the steps a
    // switch takes stay the archive's and the skins'.
    const fs::path work = file_.parent_path() / WorkFileName(kIntentFileName);
    try {
        WriteNewFile(work, text);
        std::error_code ec;
        fs::rename(work, file_, ec);
        // The rename itself must reach the disk before the archives change, or a power cut could
        // leave a half-made write with no note of it.
        if (!ec) ec = platform::SyncFolder(file_.parent_path());
        if (ec) throw Error("Could not rename " + PathText(work) + " to " + PathText(file_) + ": " + platform::Reason(ec) + ".");
    } catch (const Error& e) {
        std::error_code ec;
        fs::remove(work, ec);
        throw Error("Could not note what the switch is about to do in " + PathText(file_) + ", so nothing was changed: " +
                    e.what());
    }
}

// Runs when an exception unwinds the owner as well, so a note normally stays behind only when the
// process ends without unwinding.
IntentRecord::~IntentRecord() { RemoveRecord(file_); }

// Looks at the entry itself, so a link with no target still counts. An error while looking reads
// as no note.
bool HasUnfinishedWrite(const fs::path& gameRoot) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(IntentFile(gameRoot), ec));
}

// Returns an empty string when there was no note, otherwise a message for the user. The archives
// are all compared before the first is written, so a mismatch in the second leaves the first
// untouched.
std::string FinishUnfinishedWrite(const fs::path& gameRoot) {
    if (!HasUnfinishedWrite(gameRoot)) return {};
    const fs::path file = IntentFile(gameRoot);
    std::string why;
    std::optional<WriteIntent> intent;
    std::vector<Found> found;
    std::string text;
    const platform::ReadResult r = platform::ReadRegularFile(file, kMaxIntentBytes, text);
    const std::optional<GameFolder> game = GameFolder::Open(WithTrailingSep(PathText(gameRoot)));
    if (r.status == platform::ReadResult::TooLarge) why = "it is larger than any record Kerbwright writes";
    else if (r.status != platform::ReadResult::Ok) why = "it is not a file that can be read";
    else if (!game) why = "the folder is no longer a game folder";
    else intent = ParseIntent(text, why);
    if (intent)
        for (const ArchiveIntent& a : intent->archives) {
            auto f = Compare(*game, a, why);
            if (!f) {
                intent.reset();
                break;
            }
            found.push_back(std::move(*f));
        }
    if (!intent) {
        // Not acted on: a stranger's file, or archives another program changed since.
        const fs::path aside = gameRoot / FreeName(gameRoot, std::string(kIntentFileName) + ".bad");
        std::error_code ec;
        // If this fails the note stays under its own name, is found again next time, and the
        // message leaves out where it was kept.
        fs::rename(file, aside, ec);
        return "A note of an unfinished switch was found in " + ShownPath(file) + ", but " + why +
               ". Nothing was done with it" + (ec ? std::string() : "; it was kept as " + ShownPath(aside)) +
               ". If the game misbehaves, restore its entries (Restore all, or restore --all).";
    }
    // One choice for the whole switch: if gta3 has its appends but txd lacks one, both are taken
    // back, so the archives never end up on different sides.
    const bool finish = std::all_of(found.begin(), found.end(), [](const Found& f) { return f.appended; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        const ArchiveIntent& a = intent->archives[i];
        const Found& f = found[i];
        // Changed records lie below the old length, so the cuts that follow cannot touch them.
        dirfile::RewriteRecords(f.files.dir, Writes(a.changes, f.records, finish));
        if (finish) continue;
        // The added records go before the data they point at.
        if (std::int64_t(f.records.size()) > a.dirLength) dirfile::CutBack(f.files.dir, a.dirLength);
        if (f.imgLength > a.imgLength) dirfile::CutBack(f.files.img, a.imgLength);
    }
    // Last, so a stop before this point leaves the note for another try. That try makes the same
    // choice, since an archive short of its appends is still short after a partial undo.
    RemoveRecord(file);
    game->Refresh();
    const std::string names = NamesText(intent->names);
    return finish ? "The last switch of " + names + " was cut short; Kerbwright has finished it."
                  : "The last switch of " + names +
                        " was cut short; Kerbwright has taken it back, so the game loads what it loaded before.";
}

}  // namespace kerb
