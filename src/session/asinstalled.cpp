/*
 * Records the game's files as the first run finds them and later puts the game back to that
 * record. RecordGameAsInstalled keeps whole copies of the two directories and the four text files,
 * but only a length and a digest of each archive, which ArchiveDigestsAhead may have worked out on
 * threads beforehand. In between, an AppendJournal around each write notes what was added to the
 * archives. ResetGame uses those notes to tell the tool's own bytes from foreign ones, then writes
 * the copies back, cuts the archives to their recorded lengths and checks the result. Recording
 * and resetting both hold the game's WriterLock throughout.
 */
#include "session/asinstalled.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "archive/dirfile.h"
#include "core/error.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/replacebatch.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/gamestate.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

constexpr const char* kRecordFile = "record.txt";
// The index into this list is shared with kArchiveWords, the Record arrays and the digests taken
// ahead. Index 1 must stay the textures archive, because the reset tests for it by number.
constexpr GameArchive kArchives[2] = {GameArchive::Models, GameArchive::Textures};
constexpr const char* kArchiveWords[2] = {"models", "textures"};
constexpr GameFile kCopied[6] = {GameFile::ModelsDir, GameFile::TexturesDir, GameFile::PedStats,
                                 GameFile::PedBehaviors, GameFile::PedGroups, GameFile::PedDefaults};

// Gives -1 when the file is missing or cannot be looked at; callers take any negative length as
// "no such archive" and skip its digest.
std::int64_t LengthOf(const fs::path& file) {
    const platform::FileStamp st = platform::StampOf(file);
    return st.status == platform::FileStamp::Ok ? static_cast<std::int64_t>(st.size) : -1;
}

// The digest of the bytes [from, to) of the file; throws when they cannot all
// be read, or when `stop` is set meanwhile (the digest is not wanted then).
std::uint64_t DigestOfRange(const fs::path& file, std::int64_t from, std::int64_t to,
                            const std::atomic<bool>* stop = nullptr) {
    const platform::RangeSource in(file);
    if (!in.IsOpen()) throw Error("Cannot read " + ShownPath(file) + ".");
    Digester d;
    // A piece small enough to be digested while it is still in the cache, and
    // no larger than the range: a switch's few appended records are not worth more.
    std::string buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(to - from, 1, 256 * 1024)), '\0');
    // Blocks is given whole multiples of 1024 bytes and Finish the rest. A range of 600,000 bytes
    // is read as two pieces of 262,144 and one of 75,712; of the last, 74,752 bytes (73 blocks) go
    // to Blocks and 960 to Finish. An empty range reads nothing and finishes with no bytes.
    std::int64_t at = from;
    while (true) {
        if (stop && *stop) throw Error("Reading " + ShownPath(file) + " was stopped.");
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - at, static_cast<std::int64_t>(buffer.size())));
        if (want > 0 && in.ReadAt(at, buffer.data(), static_cast<std::int64_t>(want)) != static_cast<std::int64_t>(want))
            throw Error("Cannot read " + ShownPath(file) + ": it is shorter than recorded.");
        at += static_cast<std::int64_t>(want);
        if (at < to) {
            d.Blocks(buffer.data(), want);
        } else {
            const std::size_t whole = want - want % 1024;
            d.Blocks(buffer.data(), whole);
            return d.Finish(buffer.data() + whole, want - whole);
        }
    }
}
std::uint64_t DigestOfFile(const fs::path& file) { return DigestOfRange(file, 0, LengthOf(file)); }
// The same digest of bytes in memory.
std::uint64_t DigestOfBytes(std::string_view bytes) {
    Digester d;
    // The same split at 1024 as in DigestOfRange: the digest stored for a copied file is taken
    // here, and the reset compares it with one read from the disk.
    const std::size_t whole = bytes.size() - bytes.size() % 1024;
    d.Blocks(bytes.data(), whole);
    return d.Finish(bytes.data() + whole, bytes.size() - whole);
}

// Filled from the last digit and padded with zeros to 16, so 255 gives 00000000000000ff. Digests
// are stored and compared as this text; another form would make existing records and journals
// mismatch.
std::string Hex(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

// Worked out from the paths alone, with forward slashes, so that the record's lines can be joined
// to the game's root again at the reset.
std::string Relative(const GameFolder& game, const fs::path& p) {
    return p.lexically_relative(game.Root()).generic_string();
}

struct RecordedFile {
    std::string relative;
    std::int64_t length = -1;
    std::string digest;
    std::string copy;  // the copy's name in the record folder, when one was kept
};
struct Record {
    std::string root;
    // A length of -1 means the archive was not there when the record was made; the reset then has
    // nothing to cut it back to.
    std::int64_t archiveLength[2] = {-1, -1};
    std::string archiveDigest[2];
    std::vector<RecordedFile> files;
};

// The files of the skins folder, and player.bmp, as they are now.
std::vector<fs::path> PlayerFiles(const GameFolder& game) {
    std::vector<fs::path> out;
    const fs::path skins = game.Path(GameFile::Skins);
    std::error_code ec;
    if (FolderExists(skins))
        for (auto it = fs::recursive_directory_iterator(skins, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec)) out.push_back(it->path());
    // Directory iteration has no fixed order; sorting makes the record's lines come out the same
    // for the same files.
    std::sort(out.begin(), out.end());
    if (FileExists(game.Path(GameFile::PlayerPicture))) out.push_back(game.Path(GameFile::PlayerPicture));
    return out;
}

// The files the record copies, each read once: its path and bytes (those
// that are not there are left out).
std::vector<std::pair<fs::path, std::string>> ReadCopied(const GameFolder& game) {
    // The check for earlier changes, the digests and the copies all work on these bytes, so they
    // cannot disagree about what was in a file.
    std::vector<std::pair<fs::path, std::string>> out;
    for (GameFile f : kCopied)
        if (const fs::path p = game.Path(f); FileExists(p)) out.emplace_back(p, ReadFileBytes(p));
    return out;
}

// A reason the game is not as installed: the tool set something aside in it.
// `copied`: what ReadCopied read (the directories among it).
std::string ChangedByTool(const GameFolder& game, const std::vector<std::pair<fs::path, std::string>>& copied) {
    for (GameArchive a : kArchives) {
        const fs::path dir = game.Archive(a).dir;
        const auto it = std::find_if(copied.begin(), copied.end(), [&](const auto& c) { return c.first == dir; });
        if (it == copied.end()) continue;
        const std::string& bytes = it->second;
        // A directory is a row of 32-byte records, with the name in the 24 bytes from the eighth
        // on. The name ends at its first zero byte or fills all 24; a last piece shorter than 32
        // bytes is not looked at.
        for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
            std::string name(bytes.data() + at + 8, 24);
            name = FoldCase(TrimSpaces(name.substr(0, name.find('\0'))));  // the tool pads renamed records with blanks
            if (name.ends_with(".old"))
                return GameFileText(a == GameArchive::Models ? GameFile::ModelsDir : GameFile::TexturesDir) +
                       " holds records set aside as .old (" + EscapedControls(name) + ")";
        }
    }
    if (FolderExists(game.Path(GameFile::SkinsAside))) return "the skins folder has been set aside as skins.old";
    if (FileExists(fs::path(game.Path(GameFile::PlayerPicture).string() + ".old")))
        return "player.bmp has been set aside as player.bmp.old";
    return {};
}

// The record's text; `copied` (ReadCopied) becomes the copies, by the names
// the record gives them.
std::string RecordText(const GameFolder& game, std::vector<std::pair<fs::path, std::string>>& copied,
                       ArchiveDigestsAhead* ahead, std::vector<std::pair<std::string, std::string>>& copies) {
    std::string text = "game\t" + PathText(game.Root()) + "\n";
    for (int i = 0; i < 2; ++i) {
        const fs::path img = game.Archive(kArchives[i]).img;
        // Waits for the thread that reads this archive. Its digest is used only if it was taken
        // from the very path recorded here; otherwise the archive is read now.
        const ArchiveDigestsAhead::Digest* taken = ahead ? ahead->Take(i) : nullptr;
        std::int64_t n;
        std::string digest;
        if (taken && taken->img == img) {
            n = taken->length;
            digest = n >= 0 ? Hex(taken->digest) : "-";
        } else {
            n = LengthOf(img);
            digest = n >= 0 ? Hex(DigestOfFile(img)) : "-";
        }
        text += std::string("archive\t") + kArchiveWords[i] + "\t" + std::to_string(n) + "\t" + digest + "\n";
    }
    for (std::size_t i = 0; i < copied.size(); ++i) {
        // The number counts the files found, not their places in kCopied: if the ped stats file is
        // missing, the ped behaviours become copy-2. The line written here is what ties a copy to
        // its path.
        const std::string copy = "copy-" + std::to_string(i);
        const std::string& bytes = copied[i].second;
        text += "file\t" + Relative(game, copied[i].first) + "\t" + std::to_string(bytes.size()) + "\t" +
                Hex(DigestOfBytes(bytes)) + "\t" + copy + "\n";
        // Must come after the size and the digest above are taken, since the move leaves the bytes
        // in `copied` unusable.
        copies.emplace_back(copy, std::move(copied[i].second));
    }
    // The player's files get "-" in place of a copy name. The reset brings them back by renaming
    // what was set aside, and uses these lines only to check them.
    for (const fs::path& p : PlayerFiles(game))
        text += "file\t" + Relative(game, p) + "\t" + std::to_string(LengthOf(p)) + "\t" + Hex(DigestOfFile(p)) +
                "\t-\n";
    return text;
}

Record ReadRecord(const fs::path& folder) {
    Record r;
    const std::string text = ReadFileBytes(folder / kRecordFile);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::vector<std::string> f;
        std::size_t s = start;
        // Running up to and including `end` gives one field more than there are tabs, so even an
        // empty line yields one empty field and f[0] below exists. A last line without a newline
        // is read as well, because `end` is then the size of the text.
        while (s <= end) {
            const auto tab = std::min(text.find('\t', s), end);
            f.push_back(text.substr(s, tab - s));
            s = tab + 1;
        }
        start = end + 1;
        if (f[0] == "game" && f.size() >= 2) r.root = f[1];
        if (f[0] == "archive" && f.size() >= 4) {
            const int i = f[1] == kArchiveWords[0] ? 0 : 1;
            r.archiveLength[i] = std::stoll(f[2]);
            r.archiveDigest[i] = f[3];
        }
        if (f[0] == "file" && f.size() >= 5) r.files.push_back({f[1], std::stoll(f[2]), f[3], f[4] == "-" ? "" : f[4]});
    }
    return r;
}

fs::path RecordFolder(const Installation& install) { return install.DataFolder() / kRecordFolderName; }
fs::path JournalFile(const Installation& install) { return install.DataFolder() / kJournalFileName; }

// ---------------------------------------------------------------- the way back

// The records of the directory whose data lie at or past byte `from`.
std::vector<std::string> RecordsFrom(const fs::path& dir, std::int64_t from, const std::string& img) {
    std::vector<std::string> out;
    const std::string bytes = FileExists(dir) ? ReadFileBytes(dir) : std::string();
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, bytes.data() + at, 4);
        std::string name(bytes.data() + at + 8, 24);
        name = TrimSpaces(name.substr(0, name.find('\0')));
        // The offset counts sectors of 2048 bytes: 100 means byte 204,800. It is widened before
        // the multiplication, as the product outgrows 32 bits once the archive reaches 4 GiB.
        if (static_cast<std::int64_t>(offset) * 2048 >= from) out.push_back(img + ": " + EscapedControls(name));
    }
    // Keeps the answer from being empty: the caller has found bytes it cannot account for, and the
    // reset must ask about them even when no record points there.
    if (out.empty()) out.push_back(img + ": bytes past the recorded length that no record names");
    return out;
}

// Where the chain of the tool's own appends (the journal's lines) that starts
// at the recorded length ends, each checked against the bytes now there.
std::int64_t KnownEnd(const std::string& journal, const char* word, std::int64_t from, const fs::path& img,
                      std::int64_t now) {
    // With a recorded length of 4096 and lines for 4096 to 8192 and 8192 to 10240, the chain ends
    // at 10240; if the archive is 12288 long, its last 2048 bytes are foreign. The journal is
    // searched from the top after each step, so the order of its lines does not matter.
    std::int64_t pos = from;
    for (bool moved = true; moved && pos < now;) {
        moved = false;
        std::size_t start = 0;
        while (start < journal.size()) {
            const auto end = std::min(journal.find('\n', start), journal.size());
            const std::vector<std::string> f = SplitTokens(journal.substr(start, end - start), "\t");
            start = end + 1;
            if (f.size() != 4 || f[0] != word) continue;
            const std::int64_t a = std::stoll(f[1]), b = std::stoll(f[2]);
            // A line counts only if it starts where the chain stands, ends within the file and its
            // bytes still have the noted digest. Refusing b <= a makes each step move forward,
            // which is what ends the outer loop.
            if (a != pos || b > now || b <= a || Hex(DigestOfRange(img, a, b)) != f[3]) continue;
            pos = b;
            moved = true;
            break;
        }
    }
    return pos;
}

// The game rebuilt txd.img: its directory names, in lower case, the texture
// dictionaries of gta3's live records and no others.
bool GameRebuiltCache(const GameFolder& game) {
    auto names = [](const fs::path& dir, bool lowerOnly) {
        std::set<std::string> out;
        const std::string bytes = FileExists(dir) ? ReadFileBytes(dir) : std::string();
        for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            std::string name(bytes.data() + at + 8, 24);
            name = name.substr(0, name.find('\0'));
            // Records of size zero hold no data and are left out, as are names not ending in .txd;
            // records renamed to .old drop out that way too.
            if (size == 0 || FoldCase(name).size() < 4 || !FoldCase(name).ends_with(".txd")) continue;
            // One name with a capital is enough to say the game did not write this directory. The
            // set returned holds a name that cannot end in .txd, so it equals no set made from
            // gta3's directory.
            if (lowerOnly && name != ToLower(name)) return std::set<std::string>{"\n"};
            out.insert(FoldCase(name));
        }
        return out;
    };
    const auto cache = names(game.Archive(GameArchive::Textures).dir, true);
    // An empty or missing cache directory is not taken as rebuilt, even when gta3's directory
    // names no texture dictionaries either.
    return !cache.empty() && cache == names(game.Archive(GameArchive::Models).dir, false);
}

// Renames the file to its first free ".old" name; that name, or empty when
// there was no file.
std::string SetAside(const fs::path& file) {
    if (!FileExists(file)) return {};
    fs::path aside = file.string() + ".old";
    // An earlier set-aside file is not overwritten: txd.img becomes txd.img.old, then
    // txd.img.old2, then txd.img.old3.
    for (int n = 2; AnythingExists(aside); ++n) aside = file.string() + ".old" + std::to_string(n);
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) throw Error("Could not rename " + ShownPath(file) + " to " + ShownPath(aside) + ": " + ec.message() + ".");
    return aside.filename().string();
}

void PutBackAside(const fs::path& thing) {
    const fs::path aside = thing.string() + ".old";
    std::error_code ec;
    // Does nothing when the thing is in its place, so a skins folder or picture made since is not
    // replaced, and nothing when there is no .old to bring back.
    if (!AnythingExists(thing) && AnythingExists(aside)) fs::rename(aside, thing, ec);
    if (ec) throw Error("Could not rename " + ShownPath(aside) + " to " + ShownPath(thing) + ": " + ec.message() + ".");
}

bool Matches(const fs::path& file, std::int64_t length, const std::string& digest) {
    // The length is compared first, so a file of another size is not read at all.
    return LengthOf(file) == length && Hex(DigestOfRange(file, 0, length)) == digest;
}

}  // namespace

ArchiveDigestsAhead::ArchiveDigestsAhead(const Installation& install, const GameFolder& game) {
    // With a record already there, RecordGameAsInstalled returns before it needs a digest, so
    // reading the archives would be wasted.
    if (FolderExists(RecordFolder(install))) return;
    for (int i = 0; i < 2; ++i) digests_[i].img = game.Archive(kArchives[i]).img;
    // One thread for each archive: the digest is a chain through the bytes,
    // so one archive's cannot be split. Where a thread cannot be had, the
    // record takes that digest itself.
    for (int i = 0; i < 2; ++i)
        started_[i] = workers_[i].TryPost([this, i] {
            Digest& d = digests_[i];
            d.length = LengthOf(d.img);
            if (d.length >= 0) d.digest = DigestOfRange(d.img, 0, d.length, &stop_);
        });
}

ArchiveDigestsAhead::~ArchiveDigestsAhead() {
    // Raised before the workers are stopped, so that a digest under way gives up at its next piece
    // of at most 256 KiB instead of reading the archive to its end. The posted work uses this
    // object's members and must be over before they go.
    stop_ = true;
    for (workers::Worker& w : workers_) w.Stop();
}

// Null tells the caller to take the digest itself. The result belongs to this object and lasts
// only as long as it does.
const ArchiveDigestsAhead::Digest* ArchiveDigestsAhead::Take(int archive) {
    if (!started_[archive]) return nullptr;
    workers_[archive].Wait();
    return &digests_[archive];
}

RecordOutcome RecordGameAsInstalled(const Installation& install, const GameFolder& game, ArchiveDigestsAhead* ahead) {
    const WriterLock lock(game.Root());
    RecordOutcome out;
    const fs::path folder = RecordFolder(install);
    // An existing record is not replaced: by now the game may have been changed, and a new record
    // would take that state for the installed one.
    if (FolderExists(folder)) {
        out.text = "The game as installed was recorded before: that record is kept.";
        return out;
    }
    std::vector<std::pair<fs::path, std::string>> copied = ReadCopied(game);
    if (const std::string why = ChangedByTool(game, copied); !why.empty()) {
        out.text = "The game was not recorded as installed: it has been changed by this tool before (" + why +
                   "), so \"Put the game back as it was\" cannot be offered for it.";
        return out;
    }
    std::vector<std::pair<std::string, std::string>> copies;
    const std::string text = RecordText(game, copied, ahead, copies);
    // Written whole under a work name, then renamed into place.
    const fs::path work = install.DataFolder() / (std::string(".") + kRecordFolderName + ".new");
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!fs::create_directory(work, ec) || ec)
        throw Error("Could not create the folder " + ShownPath(work) + ": " + ec.message() + ".");
    try {
        // Each file through a work file, their flushes shared (replacebatch.h):
        // every one whole on the disk before the folder is renamed into place.
        ReplaceBatch files;
        for (const auto& [name, bytes] : copies) files.Add(work / name, bytes);
        files.Add(work / kRecordFile, text);
        if (const auto failed = files.Commit(); !failed.empty()) throw Error(failed.front().message);
        // The whole record appears under its final name in this one step. The other functions ask
        // only whether that folder exists, so a half-written one must not stand there.
        fs::rename(work, folder, ec);
        if (ec) throw Error("Could not rename " + ShownPath(work) + " to " + ShownPath(folder) + ": " + ec.message() + ".");
    } catch (...) {
        fs::remove_all(work, ec);
        throw;
    }
    // Journal lines from before this record do not belong to its chain. The error is ignored, as
    // there is usually no journal yet.
    fs::remove(JournalFile(install), ec);
    out.recorded = true;
    out.text = "The game as installed was recorded in " + ShownPath(folder) + ".";
    return out;
}

// Must be made before the archives are written to and destroyed afterwards, since it learns of an
// append only from the two lengths. Without a record journal_ stays empty and the destructor does
// nothing.
AppendJournal::AppendJournal(const Installation& install, const GameFolder& game) {
    if (!FolderExists(RecordFolder(install))) return;
    journal_ = JournalFile(install);
    for (int i = 0; i < 2; ++i) {
        imgs_[i] = game.Archive(kArchives[i]).img;
        lengths_[i] = LengthOf(imgs_[i]);
    }
}

AppendJournal::~AppendJournal() {
    if (journal_.empty()) return;
    // A destructor must not let an exception out. If a line is lost here, the chain in KnownEnd
    // stops at that append, and the reset lists what follows as foreign and asks before dropping
    // it.
    try {
        std::string lines;
        for (int i = 0; i < 2; ++i) {
            const std::int64_t now = LengthOf(imgs_[i]);
            // Only growth is noted: from 8192 to 12288 bytes the line holds both lengths and the
            // digest of the 4096 new bytes. An archive that was missing at the start, or is no
            // longer than before, gets no line.
            if (lengths_[i] < 0 || now <= lengths_[i]) continue;
            lines += std::string(kArchiveWords[i]) + "\t" + std::to_string(lengths_[i]) + "\t" + std::to_string(now) +
                     "\t" + Hex(DigestOfRange(imgs_[i], lengths_[i], now)) + "\n";
        }
        if (lines.empty()) return;
        const std::string before = FileExists(journal_) ? ReadFileBytes(journal_) : std::string();
        WriteWholeOrNothing(journal_, before + lines);
    } catch (...) {
    }
}

namespace {

// What stops the reset, or the records it would drop: checked before anything changes.
struct ResetCheck {
    // Set when txd.img is to be renamed out of the way instead of being cut back; its directory is
    // then neither written nor checked.
    bool cacheAside = false;
    std::vector<std::string> foreign;
};

ResetCheck CheckArchives(const Installation& install, const GameFolder& game, const Record& r) {
    ResetCheck c;
    const fs::path journalFile = JournalFile(install);
    const std::string journal = FileExists(journalFile) ? ReadFileBytes(journalFile) : std::string();
    for (int i = 0; i < 2; ++i) {
        const ArchiveFiles files = game.Archive(kArchives[i]);
        const std::int64_t now = LengthOf(files.img), rec = r.archiveLength[i];
        // Only the recorded first part is compared; the archive may be longer, as the tool's
        // appends leave that part untouched.
        const bool same = rec >= 0 && now >= rec && Hex(DigestOfRange(files.img, 0, rec)) == r.archiveDigest[i];
        // The textures archive may differ where the models archive may not, because the game can
        // build it again. It must exist now, and either the record had none or its directory must
        // show the game's own rebuild.
        if (i == 1 && !same && now >= 0 && (rec < 0 || GameRebuiltCache(game))) {
            c.cacheAside = true;
            continue;
        }
        if (rec < 0) continue;
        if (!same)
            throw Error("The archive " + ShownPath(files.img) + " has been changed by another program since the first "
                        "run recorded it: its first " + std::to_string(rec) + " bytes are not as recorded, so it "
                        "cannot be put back. Nothing was changed.");
        // Whatever lies between the end of the known chain and the end of the file was put there
        // by something other than the noted appends.
        const std::int64_t known = KnownEnd(journal, kArchiveWords[i], rec, files.img, now);
        if (known < now)
            for (const std::string& f : RecordsFrom(files.dir, known, files.img.filename().string()))
                c.foreign.push_back(f);
    }
    return c;
}

// Every recorded file against its digest; the ones that differ.
std::vector<std::string> Differing(const GameFolder& game, const Record& r, bool cacheAside) {
    std::vector<std::string> out;
    const std::string txdDir = Relative(game, game.Archive(GameArchive::Textures).dir);
    for (const RecordedFile& f : r.files) {
        // The directory was set aside together with txd.img, so its absence is expected and not a
        // difference.
        if (cacheAside && FoldCase(f.relative) == FoldCase(txdDir)) continue;
        if (!Matches(game.Root() / f.relative, f.length, f.digest)) out.push_back(EscapedControls(f.relative));
    }
    for (int i = 0; i < 2; ++i) {
        if (r.archiveLength[i] < 0 || (i == 1 && cacheAside)) continue;
        const fs::path img = game.Archive(kArchives[i]).img;
        if (!Matches(img, r.archiveLength[i], r.archiveDigest[i])) out.push_back(Relative(game, img));
    }
    return out;
}

}  // namespace

ResetOutcome ResetGame(const Installation& install, const GameFolder& game, bool force) {
    const WriterLock lock(game.Root());
    const fs::path folder = RecordFolder(install);
    if (!FolderExists(folder))
        throw Error("There is no record of the game as installed: the first run recorded none. Nothing was changed.");
    const Record r = ReadRecord(folder);
    std::error_code ec;
    // Compares the folders themselves and not their spelling, so another way of writing the same
    // path passes. A recorded folder that is gone gives false and ends in the error.
    if (!fs::equivalent(fs::path(r.root), game.Root(), ec))
        throw Error("The record of the game as installed is of the game in " + EscapedControls(r.root) +
                    ", not of this one. Nothing was changed.");
    ResetOutcome out;
    const ResetCheck check = CheckArchives(install, game, r);
    // Nothing has been written up to here, so the caller can show the list and call again with
    // `force`; that call makes all the checks afresh.
    if (!check.foreign.empty() && !force) {
        out.foreign = check.foreign;
        out.text = "These records were not written by this tool and would be lost:";
        for (const std::string& f : check.foreign) out.text += "\r\n     " + f;
        return out;
    }

    // The directories first: they then name only what the cut leaves.
    const std::string txdDir = Relative(game, game.Archive(GameArchive::Textures).dir);
    for (const RecordedFile& f : r.files) {
        if (f.copy.empty() || (check.cacheAside && FoldCase(f.relative) == FoldCase(txdDir))) continue;
        // If the reset breaks off between this and the cut, the archives merely hold bytes no
        // record names, and it can be run again. Cutting first could leave records that point past
        // the end of an archive.
        WriteWholeOrNothing(game.Root() / f.relative, ReadFileBytes(folder / f.copy));
    }
    for (int i = 0; i < 2; ++i) {
        if (r.archiveLength[i] < 0 || (i == 1 && check.cacheAside)) continue;
        const fs::path img = game.Archive(kArchives[i]).img;
        // Exact: the tool only ever appends to an archive.
        if (LengthOf(img) > r.archiveLength[i]) dirfile::CutBack(img, r.archiveLength[i]);
    }
    std::string cache;
    if (check.cacheAside) {
        const ArchiveFiles t = game.Archive(GameArchive::Textures);
        cache = "The game had rebuilt txd.img since: it was set aside";
        // Files that are not there give an empty name and are left out of the message.
        for (const fs::path& f : {t.img, t.dir, game.Resolve("data\\CAPS.DAT")})
            if (const std::string aside = SetAside(f); !aside.empty()) cache += " (" + aside + ")";
        cache += " with txd.dir and CAPS.DAT, so the game builds its cache from the stock gta3.img at its next start.";
    }
    PutBackAside(game.Path(GameFile::Skins));
    PutBackAside(game.Path(GameFile::PlayerPicture));
    game.Refresh();
    // The archives are back at their recorded lengths, so the old lines describe bytes that are
    // gone; the next append starts a new chain from there.
    fs::remove(JournalFile(install), ec);

    // Success is judged by reading the files back, not by the writes having gone through, so a
    // skins file changed since the record also shows up here.
    const std::vector<std::string> differing = Differing(game, r, check.cacheAside);
    out.done = differing.empty();
    out.text = "The game was put back as the first run recorded it.";
    if (!cache.empty()) out.text += "\r\n\r\n" + cache;
    if (differing.empty()) {
        out.text += "\r\n\r\nEvery file of the game matches the record.";
    } else {
        out.text += "\r\n\r\nThese files do not match the record:";
        for (const std::string& f : differing) out.text += "\r\n     " + f;
    }
    return out;
}

}  // namespace kerb
