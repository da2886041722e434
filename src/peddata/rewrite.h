#pragma once
// The one load and the one save of a game text file. Each file is described
// by a format (how its reader classifies a line, how a record is found, which
// fields of which lines hold it); the routines below do the rest for all four:
// the game-folder guard, "nothing loaded", the read at save time, the
// rewrite of only the fields the user changed, the read back, and the safe
// replace. A file in which nothing changed is not written.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gamelock.h"
#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/linefields.h"

namespace kerb {

// The four game text files and what their saves and loads say.
enum class DataFileId { PedStats, PedBehaviors, PedGroups, PedDefaults };
struct DataFileTexts {
    GameFile file;            // where it lies in the game folder
    const char* records;      // what it holds, for "No ... were loaded from"
    const char* kind;         // what one record is called
    const char* notReadBack;  // why a changed record cannot be written; "{}" stands for its name
    const char* cannotEdit;   // what loading cannot do without the file
};
const DataFileTexts& TextsOf(DataFileId file);

// "Could not save FILE: WHAT" and the closing line every refused save ends with.
Error SaveRefused(const std::filesystem::path& file, const std::string& what);
// The text with "{}" replaced by `name`.
std::string WithName(const char* text, const std::string& name);

// The records as a file's reader finds them, and what it reported on the way.
// A reader's Scan(text, out) calls, in line order, out.Add for each record,
// out.Problem for each problem and out.Refuse when the file's records cannot
// be told apart (then no record may be edited, and it adds none); out.Reserve
// when it knows how many records there may be. This one keeps it all, for a
// save; a load puts the records straight into its collection (ReadRecords).
template <class R>
struct Scanned {
    struct Found {
        std::size_t line;  // index of the record's first line
        R record;
    };
    std::vector<Found> records;
    std::vector<std::pair<std::size_t, std::string>> problems;  // line index, what
    // Not empty when the file's records cannot be told apart: none may be edited.
    std::string refusal;
    std::size_t refusalLine = 0;

    void Reserve(std::size_t n) { records.reserve(n); }
    void Add(std::size_t line, R&& record) { records.push_back({line, std::move(record)}); }
    void Problem(std::size_t line, std::string what) { problems.emplace_back(line, std::move(what)); }
    void Refuse(std::size_t line, std::string what) {
        if (!refusal.empty()) return;
        refusal = std::move(what);
        refusalLine = line;
    }
};

// A line of a record that a save may rewrite: the line `offset` lines after
// the record's first, its fields from `firstField` on; `fieldCount` of them,
// or 0 for a list of any length.
struct RecordLine {
    std::size_t offset, firstField, fieldCount;
};

// The file's bytes at save time. Throws kerb::Error naming the file when it is
// missing or cannot be read (nothing is created).
std::string ReadDataFileForSave(const std::filesystem::path& file);
// The one replace of a game text file by its new bytes.
void ReplaceDataFile(const std::filesystem::path& file, std::string_view bytes);
// The file's bytes for a load, after the first-run backup; a failed backup is
// reported. Nothing (and the reason reported) when the file cannot be read.
std::optional<std::string> ReadDataFileForLoad(const std::optional<GameFolder>& game, DataFileId file,
                                               Problems& problems);
std::filesystem::path DataFilePath(const GameFolder& game, DataFileId file);
// For a file that is not loaded: reports it as the load would when it is not
// there at all; nothing is read.
void ReportIfMissing(const std::optional<GameFolder>& game, DataFileId file, Problems& problems);

// Reads the records of a file's bytes into `into` (which keeps any it holds)
// and reports what the reader found wrong, each problem once, under `file`.
namespace rewrite_detail {
// A load's end of a reader: each record goes into the collection as it is
// found, so no second copy of every record is made and touched.
template <class Format>
struct LoadInto {
    using R = typename Format::Record;
    const Format& format;
    KeyedCollection<R>& into;
    Problems& problems;
    const std::string& file;

    void Reserve(std::size_t n) { into.Reserve(into.Count() + n); }
    void Add(std::size_t, R&& record) {
        std::string key = format.Key(record);
        into.Add(std::move(key), std::move(record));
    }
    void Problem(std::size_t line, std::string what) {
        problems.push_back({file, static_cast<int>(line + 1), std::move(what)});
    }
    void Refuse(std::size_t line, const std::string& what) {
        problems.push_back({file, static_cast<int>(line + 1), what + "."});
    }
};
}  // namespace rewrite_detail

template <class Format>
void ReadRecords(const Format& format, std::string bytes, const std::string& file,
                 KeyedCollection<typename Format::Record>& into, Problems& problems) {
    const TextLines text(std::move(bytes));
    rewrite_detail::LoadInto<Format> out{format, into, problems, file};
    format.Scan(text, out);
}

// Loads the records of the file into `into`, as ReadRecords reads them.
template <class Format>
void LoadRecords(const Format& format, const std::optional<GameFolder>& game,
                 KeyedCollection<typename Format::Record>& into, Problems& problems) {
    auto bytes = ReadDataFileForLoad(game, format.id, problems);
    if (!bytes) return;
    ReadRecords(format, std::move(*bytes), PathText(DataFilePath(*game, format.id)), into, problems);
}

// What a save writes: every record as `held` holds it (its fields that differ
// from the file), or one record the user edited, whose fields that differ from
// `baseline` (what the tool last read or wrote of it) are written while the
// others keep what the file holds now, so that an edit made elsewhere since
// is kept.
template <class R>
struct SaveRequest {
    const KeyedCollection<R>* held = nullptr;
    std::string key;
    const R* baseline = nullptr;
    const R* edited = nullptr;
};

namespace rewrite_detail {
template <class Format, class R>
const R* EditedFor(const Format& format, const SaveRequest<R>& request, const R& onDisk) {
    const std::string& key = format.Key(onDisk);
    if (request.held) {
        const R* held = request.held->Find(key);
        return held && format.SameRecord(onDisk, *held) ? held : nullptr;
    }
    return EqualsNoCase(key, request.key) && format.SameRecord(onDisk, *request.baseline) ? request.edited : nullptr;
}

// A line of a record a save changed: what its fields must read back as.
struct Expected {
    std::size_t record, slot;
    std::vector<std::string> fields;
};

// A save's read-back of the bytes it would write, checked record by record
// as the reader finds them, against the records the file had: none is kept
// but the edited one, so a large file is not held twice over.
template <class Format>
struct ReadBack {
    using R = typename Format::Record;
    ReadBack(const Format& format, const Scanned<R>& disk, const std::vector<Expected>& expected,
             std::optional<std::size_t> editedAt)
        : format(format), disk(disk), expected(expected), editedAt(editedAt) {}
    const Format& format;
    const Scanned<R>& disk;
    const std::vector<Expected>& expected;
    std::optional<std::size_t> editedAt;

    std::size_t count = 0;
    bool refused = false;
    std::optional<std::size_t> misplaced;  // the first record whose line or key differs
    std::optional<std::size_t> misread;    // the first expected record whose fields differ
    std::optional<R> edited;

    void Reserve(std::size_t) {}
    void Problem(std::size_t, std::string) {}
    void Refuse(std::size_t, std::string) { refused = true; }
    void Add(std::size_t line, R&& record) {
        const std::size_t n = count++;
        if (n >= disk.records.size()) return;
        const auto& was = disk.records[n];
        if (!misplaced && (line != was.line || format.Key(record) != format.Key(was.record))) misplaced = n;
        for (; next_ < expected.size() && expected[next_].record == n; ++next_) {
            if (misread) continue;
            format.Fields(record, expected[next_].slot, got_);
            if (got_ != expected[next_].fields) misread = n;
        }
        if (editedAt == n) edited = std::move(record);
    }

private:
    std::size_t next_ = 0;
    std::vector<std::string> got_;
};
}  // namespace rewrite_detail

// What a save makes of a file's bytes: the bytes to write (nothing when no
// byte changes) and, for one edit, the record as the file then holds it.
template <class R>
struct Rewritten {
    std::optional<std::string> bytes;
    std::optional<R> record;
};

// The rewrite of a save, in memory. Throws kerb::Error naming `file` when its
// records cannot be told apart or when a changed record would not read back
// as meant.
template <class Format>
Rewritten<typename Format::Record> RewriteRecords(const Format& format, std::string bytesBefore,
                                                  const std::filesystem::path& file,
                                                  const SaveRequest<typename Format::Record>& request) {
    using R = typename Format::Record;
    const TextLines before(std::move(bytesBefore));
    Scanned<R> disk;
    format.Scan(before, disk);
    if (!disk.refusal.empty()) throw SaveRefused(file, disk.refusal + ".");

    std::vector<rewrite_detail::Expected> expected;
    std::vector<std::pair<std::size_t, std::string>> changed;  // line index, new content; in line order
    std::optional<std::size_t> editedAt;
    std::vector<FieldSpan> spans;
    std::vector<std::string> old, want, base, merged;
    for (std::size_t n = 0; n < disk.records.size(); ++n) {
        const auto& found = disk.records[n];
        const R* edited = rewrite_detail::EditedFor(format, request, found.record);
        if (!edited) continue;
        if (!request.held) editedAt = n;
        const R* baseline = request.held ? nullptr : request.baseline;
        for (std::size_t s = 0; s < format.Lines().size(); ++s) {
            const RecordLine& where = format.Lines()[s];
            format.Fields(found.record, s, old);
            format.Fields(*edited, s, want);
            if (baseline)
                format.Fields(*baseline, s, base);
            else
                base = old;
            if (want == base) continue;
            const std::size_t at = found.line + where.offset;
            const std::string_view line = before.Line(at);
            const std::size_t limit = where.fieldCount ? where.firstField + where.fieldCount : std::size_t(-1);
            const std::size_t contentEnd = SplitFields(line, format.rules, spans, limit);
            std::vector<std::string> after;
            if (where.fieldCount == 0) {
                merged = want;
                after = want;
            } else {
                merged.assign(want.size(), std::string());
                after = old;
                for (std::size_t k = 0; k < want.size(); ++k) {
                    if (want[k] != base[k]) {
                        if (auto why = format.RefuseValue(*edited, s, k, want[k])) throw SaveRefused(file, *why + ".");
                        merged[k] = want[k];
                        after[k] = want[k];
                    } else {
                        // An unchanged field keeps its bytes ("007" stays "007").
                        merged[k] = std::string(spans[where.firstField + k].In(line));
                    }
                }
            }
            std::string rewritten = ReplaceFields(line, spans, contentEnd, where.firstField, merged);
            if (rewritten != line) changed.emplace_back(at, std::move(rewritten));
            expected.push_back({n, s, std::move(after)});
        }
    }
    if (!request.held && !editedAt)
        throw SaveRefused(file, std::string("the ") + TextsOf(format.id).kind + " " + request.key +
                                    " is no longer in it (was it changed by another program?).");
    Rewritten<R> result;
    if (changed.empty()) {
        if (editedAt) result.record = std::move(disk.records[*editedAt].record);
        return result;
    }

    std::string bytes;
    bytes.reserve(before.bytes.size() + 64 * changed.size());
    std::size_t copied = 0;  // bytes of `before` written so far
    for (const auto& [at, content] : changed) {
        const LineSpan& l = before.lines[at];
        bytes.append(before.bytes, copied, l.begin - copied);
        bytes += content;
        copied = l.end;  // the line end follows as it was
    }
    bytes.append(before.bytes, copied, std::string::npos);

    // Read back: the same records in the same places, the changed ones as meant.
    const TextLines after(std::move(bytes));
    rewrite_detail::ReadBack<Format> back{format, disk, expected, editedAt};
    format.Scan(after, back);
    auto refuse = [&](std::size_t record) {
        return SaveRefused(file, WithName(TextsOf(format.id).notReadBack,
                                          format.Key(disk.records[record].record)) + ".");
    };
    if (back.refused || back.count != disk.records.size()) throw refuse(expected.empty() ? 0 : expected.front().record);
    if (back.misplaced) throw refuse(expected.empty() ? *back.misplaced : expected.front().record);
    if (back.misread) throw refuse(*back.misread);
    if (editedAt) result.record = std::move(*back.edited);
    result.bytes = std::move(after.bytes);
    return result;
}

// The save: the file read, rewritten, replaced when a byte changed. Throws
// kerb::Error naming the file when it cannot be read or written, or when
// RewriteRecords refuses; the file then stays as it was.
template <class Format>
std::optional<typename Format::Record> SaveRecords(const Format& format, const std::filesystem::path& file,
                                                   const SaveRequest<typename Format::Record>& request) {
    auto result = RewriteRecords(format, ReadDataFileForSave(file), file, request);
    if (result.bytes) ReplaceDataFile(file, *result.bytes);
    return std::move(result.record);
}

// What a save of every record as held, or of one edit, refuses before the
// file is read.
template <class Format>
SaveRequest<typename Format::Record> HeldRequest(const Format& format, const std::filesystem::path& file,
                                                 const KeyedCollection<typename Format::Record>& held) {
    if (held.Empty())
        throw Error(std::string("No ") + TextsOf(format.id).records + " were loaded from " + PathText(file) +
                    ", so it is not rewritten.");
    SaveRequest<typename Format::Record> request;
    request.held = &held;
    return request;
}
template <class Format>
SaveRequest<typename Format::Record> EditRequest(const Format& format, const std::filesystem::path& file,
                                                 const KeyedCollection<typename Format::Record>& held,
                                                 const std::string& key, const typename Format::Record& edited) {
    const typename Format::Record* record = held.Find(key);
    if (!record) throw SaveRefused(file, std::string("there is no ") + TextsOf(format.id).kind + " " + key + ".");
    SaveRequest<typename Format::Record> request;
    request.key = format.Key(*record);
    request.baseline = record;
    request.edited = &edited;
    return request;
}

// The two saves on bytes in memory, `file` naming them in messages: the bytes
// a save would write, or nothing when it would write nothing. An edit updates
// `held` as SaveEdit does.
template <class Format>
std::optional<std::string> RewriteHeld(const Format& format, std::string bytes, const std::filesystem::path& file,
                                       const KeyedCollection<typename Format::Record>& held) {
    return RewriteRecords(format, std::move(bytes), file, HeldRequest(format, file, held)).bytes;
}
template <class Format>
std::optional<std::string> RewriteEdit(const Format& format, std::string bytes, const std::filesystem::path& file,
                                       KeyedCollection<typename Format::Record>& held, const std::string& key,
                                       const typename Format::Record& edited) {
    auto result = RewriteRecords(format, std::move(bytes), file, EditRequest(format, file, held, key, edited));
    if (result.record) *held.Find(key) = std::move(*result.record);
    return std::move(result.bytes);
}

// The guard and "nothing loaded" before a save of every record as held.
template <class Format>
void SaveHeld(const Format& format, const std::optional<GameFolder>& game,
              const KeyedCollection<typename Format::Record>& held) {
    if (!game) return;
    // One writer per game, from the fresh read of the file to its replacement.
    const WriterLock lock(game->Root());
    const std::filesystem::path file = DataFilePath(*game, format.id);
    SaveRecords(format, file, HeldRequest(format, file, held));
}

// The save of one record the user edited; on success `held` holds the record
// as the file now holds it, on failure what it held before.
template <class Format>
void SaveEdit(const Format& format, const std::optional<GameFolder>& game,
              KeyedCollection<typename Format::Record>& held, const std::string& key,
              const typename Format::Record& edited) {
    if (!game) return;
    // One writer per game, from the fresh read of the file to its replacement.
    const WriterLock lock(game->Root());
    const std::filesystem::path file = DataFilePath(*game, format.id);
    if (auto now = SaveRecords(format, file, EditRequest(format, file, held, key, edited))) *held.Find(key) = std::move(*now);
}

}  // namespace kerb
