#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "archive/appendplan.h"
#include "archive/dirfile.h"
#include "archive/messages.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

using archive_text::CannotOpen;

namespace {

std::string PaddedName(const std::string& name) {
    std::string s = name.substr(0, std::min(name.size(), kNameSize));
    s.resize(kNameSize, ' ');
    return s;
}

using dirfile::LengthOf;

void CheckRecordBounds(std::int32_t offset, std::int32_t size, const std::string& id, const std::string& name,
                       const fs::path& dir) {
    if (offset < 0 || size < 0 || offset >= kMaxSectors || size >= kMaxSectors)
        throw Error("The record " + id + " (\"" + EscapedControls(name) + "\") of " + PathText(dir) +
                    " has an impossible offset or size (offset " + std::to_string(offset) + ", size " +
                    std::to_string(size) + " sectors); it was left alone.");
}

}  // namespace

void clsImgFile::SetName(const std::string& name) { sName_ = PaddedName(name); }
void clsImgFile::SetName(std::string&& name) {
    if (name.size() == kNameSize)
        sName_ = std::move(name);
    else
        sName_ = PaddedName(name);
}

modArchive::modArchive() = default;
modArchive::~modArchive() = default;
modArchive::modArchive(modArchive&&) noexcept = default;
modArchive& modArchive::operator=(modArchive&&) noexcept = default;

modArchive::KeepDataFileOpen::~KeepDataFileOpen() {
    archive_.holdImg_ = false;
    archive_.heldImg_.reset();
}

void modArchive::ReadDirectory(const ArchiveFiles& files) {
    colDirEntries_.Clear();
    entriesBuilt_ = true;  // empty until the records are in
    records_.clear();
    dirIsPartial_ = false;
    heldImg_.reset();
    dirFile_ = files.dir;
    imgFile_ = files.img;
    sArchiveBase_ = PathText(fs::path(dirFile_).replace_extension());

    std::string bytes;
    const platform::ReadResult r = platform::ReadRegularFile(dirFile_, kMaxDirectoryBytes, bytes);
    switch (r.status) {
        case platform::ReadResult::Ok:
            break;
        case platform::ReadResult::Missing:
            throw Error(CannotOpen("archive directory", dirFile_));
        case platform::ReadResult::NotRegular:
            throw Error("The archive directory " + PathText(dirFile_) +
                        " is not a file (a folder, a pipe or a device); it was not read.");
        case platform::ReadResult::TooLarge:
            throw Error("The archive directory " + PathText(dirFile_) + " is " + std::to_string(r.size) +
                        " bytes long: more records than a 2 GiB archive can hold. It was not read.");
        case platform::ReadResult::Failed:
            throw Error("Could not read the archive directory " + PathText(dirFile_) + ": " + platform::Reason(r.ec) + ".");
    }
    // A torn last record is not a record: only whole ones are read.
    dirIsPartial_ = bytes.size() % kRecordSize != 0;
    records_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / kRecordSize * kRecordSize));
    entriesBuilt_ = records_.empty();
}

void modArchive::LoadDirectory(std::string_view dirBytes, const fs::path& dirFile, const fs::path& imgFile) {
    colDirEntries_.Clear();
    heldImg_.reset();
    dirFile_ = dirFile;
    imgFile_ = imgFile;
    sArchiveBase_.clear();
    const dir::View view(dirBytes);
    dirIsPartial_ = view.Partial();
    records_.assign(reinterpret_cast<const unsigned char*>(dirBytes.data()),
                    reinterpret_cast<const unsigned char*>(dirBytes.data()) + view.Count() * kRecordSize);
    entriesBuilt_ = records_.empty();
}

clsImgFile modArchive::RecordAt(std::size_t i) const {
    if (i >= RecordCount()) throw Error("No record " + std::to_string(i) + " in " + PathText(dirFile_) + ".");
    const dir::View records = Records();
    // The name without its NULs (and code 16), padded with spaces: built in one go.
    std::string name;
    name.reserve(kNameSize);
    for (char c : records.NameAt(i))
        if (c != '\0' && c != '\x10') name.push_back(c);
    name.resize(kNameSize, ' ');
    return clsImgFile(records.SizeAt(i), records.OffsetAt(i), std::to_string(i), std::move(name));
}

void modArchive::BuildEntries() const {
    if (entriesBuilt_) return;
    // Each key is the record's own position, so no two are alike.
    colDirEntries_.AddEach(RecordCount(), [this](std::size_t i) {
        clsImgFile e = RecordAt(i);
        std::string key = e.sId;
        return KeyedCollection<clsImgFile>::Item{std::move(key), std::move(e)};
    });
    entriesBuilt_ = true;
}

KeyedCollection<clsImgFile>& modArchive::colDirEntries() {
    BuildEntries();
    return colDirEntries_;
}
const KeyedCollection<clsImgFile>& modArchive::colDirEntries() const {
    BuildEntries();
    return colDirEntries_;
}

namespace {
// The name compare of a rename, without building texts: `field` with its NULs
// (and code 16) dropped and surrounding spaces trimmed, against `wanted` in
// upper case, letter case ignored. Most records differ at their first letter.
bool NameMatches(std::string_view field, std::string_view wanted) {
    // The record's side is trimmed, so a wanted name with outer spaces matches nothing.
    if (!wanted.empty() && (wanted.front() == ' ' || wanted.back() == ' ')) return false;
    std::size_t w = 0;
    bool started = false;
    for (char c : field) {
        if (c == '\0' || c == '\x10') continue;
        if (!started && c == ' ') continue;  // leading spaces
        started = true;
        if (w < wanted.size()) {
            if (AsciiUpper(c) != wanted[w]) return false;
            ++w;
        } else if (c != ' ') {
            return false;  // more than the wanted name, other than trailing spaces
        }
    }
    return w == wanted.size();
}
}  // namespace

template <class Match>
std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanWhere(const dir::View& records, const Match& match,
                                                                           const std::string& newName) {
    const std::string name = PaddedName(newName);
    std::vector<std::pair<std::size_t, dir::RecordBytes>> out;
    for (std::size_t i = 0; i < records.Count(); ++i) {
        if (!match(records, i)) continue;
        // Offset and size are written back unchanged; the name stands padded with spaces.
        out.emplace_back(i, dir::Encode(dir::Make(records.OffsetAt(i), records.SizeAt(i), name, ' ')));
    }
    return out;
}

std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanRename(const std::string& oldName,
                                                                           const std::string& newName) const {
    return PlanRenameIn(Records(), oldName, newName);
}

std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanRenameGameVisible(
    const std::string& fileName, const std::string& newName) const {
    return PlanRenameGameVisibleIn(Records(), fileName, newName);
}

namespace {
char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanRenameIn(const dir::View& records,
                                                                              const std::string& oldName,
                                                                              const std::string& newName) {
    const std::string wanted = ToUpper(oldName);
    const char first = wanted.empty() ? '\0' : wanted[0];
    return PlanWhere(records, [&](const dir::View& r, std::size_t i) {
        const std::string_view field = r.NameAt(i);
        // A first byte that is neither skipped nor the wanted name's settles it
        // (a switch asks this of every record).
        const char c = field[0];
        if (first != '\0' && c != '\0' && c != '\x10' && c != ' ' && UpperOf(c) != first) return false;
        return NameMatches(field, wanted);
    }, newName);
}

std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanRenameGameVisibleIn(
    const dir::View& records, const std::string& fileName, const std::string& newName) {
    const dir::LoadedName file = dir::FileAsked(fileName);
    const char first = file.stem.empty() ? '\0' : UpperOf(file.stem[0]);
    return PlanWhere(records, [&](const dir::View& r, std::size_t i) {
        // The stem starts the field: another first letter settles it.
        if (first != '\0' && UpperOf(r.NameAt(i)[0]) != first) return false;
        return dir::TakenFor(r, i, file);
    }, newName);
}

std::vector<RecordChange> modArchive::PlanSetAside(const std::string& live) const {
    // Both renames planned on the directory as it is, without a copy of it as
    // the first leaves it: what the second finds there it finds here too, and
    // the records the first renames it may find here as well, planned with
    // the same bytes (their offset and size kept, the same new name).
    const dir::View records = Records();
    std::vector<RecordChange> out;
    auto apply = [&](const std::vector<std::pair<std::size_t, dir::RecordBytes>>& plan) {
        for (const auto& [i, r] : plan) {
            auto found = std::find_if(out.begin(), out.end(), [i = i](const RecordChange& c) { return c.index == i; });
            if (found == out.end()) {
                RecordChange c;
                c.index = i;
                std::copy_n(records.Raw(i), kRecordSize, c.before.begin());
                found = out.insert(out.end(), c);
            }
            found->after = r;
        }
    };
    apply(PlanRenameIn(records, live, live + ".old"));
    apply(PlanRenameGameVisibleIn(records, live, live + ".old"));
    return out;
}

void modArchive::WriteChanges(const std::vector<RecordChange>& changes) {
    std::vector<std::pair<std::size_t, dir::RecordBytes>> writes;
    for (const RecordChange& c : changes) writes.emplace_back(c.index, c.after);
    WriteRenames(writes);
}

int modArchive::RenameEntry(const std::string& oldName, const std::string& newName) {
    return WriteRenames(PlanRename(oldName, newName));
}

int modArchive::RenameGameVisible(const std::string& fileName, const std::string& newName) {
    return WriteRenames(PlanRenameGameVisible(fileName, newName));
}

int modArchive::WriteRenames(const std::vector<std::pair<std::size_t, dir::RecordBytes>>& renames) {
    // Memory follows the file only once each record is on disk.
    return dirfile::RewriteRecords(dirFile_, renames, [this](std::size_t i, const dir::RecordBytes& r) {
        std::copy(r.begin(), r.end(), records_.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
        if (entriesBuilt_)
            colDirEntries_.At(i).SetName(std::string(reinterpret_cast<const char*>(r.data()) + dir::kNameAt, kNameSize));
    });
}

std::string EntryFileName(const clsImgFile& entry) {
    const std::string& n = entry.sName();
    return n.substr(0, n.find(' '));
}

void modArchive::ExtractEntryInto(const clsImgFile& entry, const fs::path& folder, const std::string& fileName,
                                  Write how) {
    if (!IsSafeEntryFileName(fileName) || !EqualsNoCase(fileName, EntryFileName(entry)))
        throw Error("The record " + entry.sId + " of " + PathText(DirFile()) + " was not extracted: its name \"" +
                    EscapedControls(EntryFileName(entry)) + "\" would not make a file inside " + PathText(folder) + ".");
    CheckRecordBounds(entry.lOffset, entry.lSize, entry.sId, TrimSpaces(entry.sName()), DirFile());
    CopyOut(entry.lOffset, entry.lSize, entry.sId, EntryFileName(entry), folder, nullptr, fileName, how);
}

void modArchive::ExtractRecordInto(std::size_t index, const fs::path& folder, const std::string& fileName, Write how) {
    ExtractRecord(index, folder, nullptr, fileName, how);
}

void modArchive::ExtractRecordInto(std::size_t index, const platform::OpenFolder& folder, const std::string& fileName,
                                   Write how) {
    ExtractRecord(index, folder.Path(), &folder, fileName, how);
}

void modArchive::ExtractRecord(std::size_t index, const fs::path& folder, const platform::OpenFolder* held,
                               const std::string& fileName, Write how) {
    const dir::View records = Records();
    if (index >= records.Count()) throw Error("No record " + std::to_string(index) + " in " + PathText(dirFile_) + ".");
    const dir::Record r = records[index];
    const std::string id = std::to_string(index);
    const std::string name(r.GameName());
    if (!IsSafeEntryFileName(fileName) || !EqualsNoCase(fileName, name))
        throw Error("The record " + id + " of " + PathText(DirFile()) + " was not extracted: its name \"" +
                    EscapedControls(name) + "\" would not make a file inside " + PathText(folder) + ".");
    CheckRecordBounds(r.offset, r.size, id, name, DirFile());
    CopyOut(r.offset, r.size, id, name, folder, held, fileName, how);
}

const platform::RangeSource& modArchive::DataFile(std::unique_ptr<platform::RangeSource>& local) {
    std::unique_ptr<platform::RangeSource>& slot = holdImg_ ? heldImg_ : local;
    if (!slot) {
        auto opened = std::make_unique<platform::RangeSource>(imgFile_);
        if (!opened->IsOpen()) throw Error(CannotOpen("archive", imgFile_));
        slot = std::move(opened);
    }
    return *slot;
}

void modArchive::CopyOut(std::int32_t offset, std::int32_t size, const std::string& id, const std::string& shownName,
                         const fs::path& folder, const platform::OpenFolder* held, const std::string& fileName,
                         Write how) {
    const fs::path& img = imgFile_;
    std::unique_ptr<platform::RangeSource> local;
    const platform::RangeSource& data = DataFile(local);

    const std::int64_t start = static_cast<std::int64_t>(offset) * kSectorSize;
    const std::int64_t length = static_cast<std::int64_t>(size) * kSectorSize;
    // A ragged last sector reads as zeros; a whole sector missing means the
    // archive was cut short, and zeros would make a model the game cannot load.
    const std::int64_t got = std::max<std::int64_t>(0, std::min(length, data.Size() - start));
    if (got + kSectorSize <= length)
        throw Error("The record " + id + " (" + EscapedControls(shownName) + ") of " + PathText(DirFile()) +
                    " was not extracted: its data runs past the end of " + PathText(img) + ", which seems cut short.");

    // A new file in a folder held open goes by its name alone: the first run
    // makes hundreds, and building each one's path costs more than the checks.
    const bool byName = held && how == Write::NewFile && !faults::Active();
    fs::path dest = byName ? fs::path() : folder / fileName;
    std::error_code ec;
    // A link in the catalogue counts as a file there: it is replaced itself,
    // never written through.
    bool replacing = how == Write::WholeOrNothing || (how == Write::FindOut && fs::exists(fs::symlink_status(dest, ec)));
    if (!byName) faults::Check("extract.write", dest);
    if (!replacing) {
        // A new file is created in place (the first run writes hundreds),
        // exclusively, and removed when writing fails. It is not synced here:
        // the caller syncs what it wrote before it relies on it.
        std::error_code why;
        const auto result = held ? held->CopyRangeToNewFile(data, start, length, fileName, &why)
                                 : platform::CopyRangeToNewFile(data, start, length, dest, platform::CopyWay::Fastest, &why);
        if (result == platform::CopyResult::Done) return;
        if (dest.empty()) dest = folder / fileName;
        if (result == platform::CopyResult::Taken) {
            replacing = true;  // there after all: replaced whole, as any file already there
        } else {
            fs::remove(dest, ec);
            switch (result) {
                case platform::CopyResult::CannotCreate:
                    throw Error("Could not extract " + PathText(dest) + ": Could not create " + PathText(dest) + ": " +
                                platform::Reason(why) + ".");
                case platform::CopyResult::CannotRead:
                    throw Error("Could not read the archive " + PathText(img) + ".");
                default:
                    throw Error("Could not extract " + PathText(dest) + ": Could not write " + PathText(dest) + ": " +
                                platform::Reason(why) + ".");
            }
        }
    }
    // A file that is already there is replaced whole or not at all, so a
    // failure never costs the copy it had.
    if (buffer_.size() < static_cast<std::size_t>(length)) buffer_.resize(static_cast<std::size_t>(length));
    const std::int64_t read = got > 0 ? data.ReadAt(start, buffer_.data(), got) : 0;
    if (read != got) throw Error("Could not read the archive " + PathText(img) + ".");
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.begin() + static_cast<std::ptrdiff_t>(length), 0);
    try {
        WriteWholeOrNothing(dest, std::string_view(buffer_.data(), static_cast<std::size_t>(length)), Links::Replace);
    } catch (const Error& e) {
        throw Error("Could not extract " + PathText(dest) + ": " + e.what());
    }
}

void modArchive::CheckCanAppendFound(const fs::path& src) const {
    const fs::path img = ImgFile(), dir = DirFile();
    RequireNotHeldOpen(img, "archive");
    RequireNotHeldOpen(dir, "archive directory");
    PlanAppend(src, LengthOf(src), img, LengthOf(img), dir, LengthOf(dir), dirIsPartial_);
}

void modArchive::AppendFound(const fs::path& src, const std::string& entryName) {
    const fs::path img = ImgFile(), dir = DirFile();

    std::int64_t srcLen = LengthOf(src);
    std::ifstream in;
    if (srcLen >= 0) {
        in.open(src, std::ios::binary);
        if (!in) srcLen = -1;
    }
    dirfile::Appender appender(img, dir);
    const AppendPlan plan = PlanAppend(src, srcLen, img, LengthOf(img), dir, LengthOf(dir), dirIsPartial_);

    // Padding, then the file, then zeros to the end of its last sector.
    const std::size_t total = static_cast<std::size_t>(plan.pad) + static_cast<std::size_t>(plan.size) * kSectorSize;
    buffer_.assign(total, 0);
    in.read(buffer_.data() + plan.pad, static_cast<std::streamsize>(srcLen));
    if (in.gcount() != srcLen) throw Error("Could not read the file " + PathText(src) + ".");
    in.close();

    const dir::RecordBytes r = dir::Encode(dir::Make(plan.offset, plan.size, SpacesToNulls(PaddedName(entryName))));
    appender.Write(src, std::string_view(buffer_.data(), buffer_.size()), LengthOf(img), r, LengthOf(dir), entryName);
}

void modArchive::CheckCanWrite() const {
    dirfile::CheckWritable(ImgFile(), "archive");
    dirfile::CheckWritable(DirFile(), "archive directory");
}

std::optional<std::size_t> modArchive::LoadedRecord(const std::string& fileName) const {
    const dir::LoadedName file = dir::FileAsked(fileName);
    const dir::View records = Records();
    for (std::size_t i = 0; i < records.Count(); ++i)
        if (dir::TakenFor(records, i, file)) return i;
    return std::nullopt;
}

bool modArchive::RecordHolds(std::size_t index, const fs::path& file) {
    const dir::View records = Records();
    const std::int32_t offset = records.OffsetAt(index), size = records.SizeAt(index);
    if (offset < 0 || size <= 0 || offset >= kMaxSectors || size >= kMaxSectors) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(CannotOpen("file", file));
    std::error_code ec;
    const auto length = fs::file_size(file, ec);
    if (ec) throw Error(CannotOpen("file", file));
    if ((static_cast<std::int64_t>(length) + kSectorSize - 1) / kSectorSize != size) return false;
    std::unique_ptr<platform::RangeSource> local;
    const platform::RangeSource& data = DataFile(local);
    // A piece at a time, both sides padded with zeros to the record's length.
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<char> ours(kPiece), theirs(kPiece);
    std::int64_t at = static_cast<std::int64_t>(offset) * kSectorSize;
    for (std::int64_t left = static_cast<std::int64_t>(size) * kSectorSize; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kPiece));
        const std::int64_t got = data.ReadAt(at, theirs.data(), static_cast<std::int64_t>(n));
        if (got < 0) throw Error("Could not read the archive " + PathText(imgFile_) + ".");
        std::fill(theirs.begin() + got, theirs.begin() + static_cast<std::ptrdiff_t>(n), '\0');
        in.read(ours.data(), static_cast<std::streamsize>(n));
        if (in.bad()) throw Error("Could not read " + PathText(file) + ".");
        std::fill(ours.begin() + in.gcount(), ours.begin() + static_cast<std::ptrdiff_t>(n), '\0');
        if (in.eof()) in.clear(std::ios::eofbit);
        if (!std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(n), theirs.begin())) return false;
        at += static_cast<std::int64_t>(n);
        left -= static_cast<std::int64_t>(n);
    }
    return true;
}

}  // namespace kerb
