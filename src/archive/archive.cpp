#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "archive/appendplan.h"
#include "archive/messages.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

using archive_text::CannotOpen;
using archive_text::CannotOpenForWriting;
using archive_text::MissingOrLocked;

namespace {

std::string PaddedName(const std::string& name) {
    std::string s = name.substr(0, std::min(name.size(), kNameSize));
    s.resize(kNameSize, ' ');
    return s;
}

// Length of a file, or -1 when it is not an ordinary file.
std::int64_t LengthOf(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return -1;
    auto n = fs::file_size(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

void OpenForUpdate(std::fstream& f, const fs::path& p, const std::string& what) {
    // in|out opens an existing file without shortening it and never creates one.
    f.open(p, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) throw Error(CannotOpenForWriting(what, p));
}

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

void modArchive::ReadDirectory(const std::string& base) {
    ReadDirectory(ArchiveFiles{ResolveCase(fs::path(base + ".dir")), ResolveCase(fs::path(base + ".img"))});
    sArchiveBase_ = base;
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
std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanWhere(const Match& match,
                                                                           const std::string& newName) const {
    const std::string name = PaddedName(newName);
    const dir::View records = Records();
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
    const std::string wanted = ToUpper(oldName);
    return PlanWhere([&](const dir::View& r, std::size_t i) { return NameMatches(r.NameAt(i), wanted); }, newName);
}

std::vector<std::pair<std::size_t, dir::RecordBytes>> modArchive::PlanRenameGameVisible(
    const std::string& fileName, const std::string& newName) const {
    const auto dot = fileName.find('.');
    const std::string stem = fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    const std::string lower = ToLower(ext), upper = ToUpper(ext);
    return PlanWhere(
        [&](const dir::View& r, std::size_t i) {
            if (r.SizeAt(i) == 0) return false;  // a record of no sectors is not live
            // The game ends a name at its first NUL and its stem at the first dot.
            std::string_view field = r.NameAt(i);
            field = field.substr(0, field.find('\0'));
            const auto d = field.find('.');
            if (d == std::string_view::npos) return false;
            const std::string_view rest = field.substr(d + 1);
            return EqualsNoCase(field.substr(0, d), stem) && (rest == lower || rest == upper);
        },
        newName);
}

int modArchive::RenameEntry(const std::string& oldName, const std::string& newName) {
    return WriteRenames(PlanRename(oldName, newName));
}

int modArchive::RenameGameVisible(const std::string& fileName, const std::string& newName) {
    return WriteRenames(PlanRenameGameVisible(fileName, newName));
}

int modArchive::WriteRenames(const std::vector<std::pair<std::size_t, dir::RecordBytes>>& renames) {
    const fs::path& dir = dirFile_;
    std::fstream f;
    int renamed = 0;
    for (const auto& [i, r] : renames) {
        faults::Check("dir.rename", dir);
        if (!f.is_open()) OpenForUpdate(f, dir, "archive directory");
        f.seekp(static_cast<std::streamoff>(i * kRecordSize));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        f.flush();
        if (!f) throw Error("Could not rename the record " + std::to_string(i) + " of " + PathText(dir) + ": writing failed.");
        // Memory follows the file only once the record is on disk.
        std::copy(r.begin(), r.end(), records_.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
        if (entriesBuilt_) colDirEntries_.At(i).SetName(std::string(reinterpret_cast<const char*>(r.data()) + dir::kNameAt, kNameSize));
        ++renamed;
    }
    if (f.is_open()) {
        f.close();
        if (!f) throw Error("Could not close the archive directory " + PathText(dir) + " after renaming.");
        if (auto ec = platform::SyncFile(dir))
            throw Error("Could not flush the renamed records of " + PathText(dir) + " to the disk: " +
                        platform::Reason(ec) + ".");
    }
    return renamed;
}

std::string EntryFileName(const clsImgFile& entry) {
    const std::string& n = entry.sName();
    return n.substr(0, n.find(' '));
}

void modArchive::ExtractEntry(const clsImgFile& entry, const std::string& destFolder) {
    const std::string fileName = EntryFileName(entry);
    if (!IsSafeEntryFileName(fileName))
        throw Error("The record " + entry.sId + " of " + PathText(DirFile()) + " was not extracted: its name \"" +
                    EscapedControls(fileName) + "\" would not make a file inside " + destFolder + ".");
    const fs::path dest = ResolveCase(fs::path(destFolder) / fileName);
    ExtractEntryInto(entry, dest.parent_path(), dest.filename().string());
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

void modArchive::CheckCanAppend(const std::string& sourceFile) const {
    CheckCanAppendFound(ResolveCase(fs::path(sourceFile)));
}

void modArchive::CheckCanAppendFound(const fs::path& src) const {
    const fs::path img = ImgFile(), dir = DirFile();
    RequireNotHeldOpen(img, "archive");
    RequireNotHeldOpen(dir, "archive directory");
    PlanAppend(src, LengthOf(src), img, LengthOf(img), dir, LengthOf(dir), dirIsPartial_);
}

void modArchive::AppendEntry(const std::string& sourceFile, const std::string& entryName) {
    AppendFound(ResolveCase(fs::path(sourceFile)), entryName);
}

void modArchive::AppendFound(const fs::path& src, const std::string& entryName) {
    const fs::path img = ImgFile(), dir = DirFile();

    std::int64_t srcLen = LengthOf(src);
    std::ifstream in;
    if (srcLen >= 0) {
        in.open(src, std::ios::binary);
        if (!in) srcLen = -1;
    }
    // Both archive files are opened before either is written, so a file that
    // cannot be opened stops the append with nothing changed.
    std::fstream imgFile, dirFile;
    if (LengthOf(img) >= 0) OpenForUpdate(imgFile, img, "archive");
    if (LengthOf(dir) >= 0) OpenForUpdate(dirFile, dir, "archive directory");
    const AppendPlan plan = PlanAppend(src, srcLen, img, LengthOf(img), dir, LengthOf(dir), dirIsPartial_);

    // Padding, then the file, then zeros to the end of its last sector.
    const std::size_t total = static_cast<std::size_t>(plan.pad) + static_cast<std::size_t>(plan.size) * kSectorSize;
    buffer_.assign(total, 0);
    in.read(buffer_.data() + plan.pad, static_cast<std::streamsize>(srcLen));
    if (in.gcount() != srcLen) throw Error("Could not read the file " + PathText(src) + ".");
    in.close();

    const std::int64_t imgLen = LengthOf(img), dirLen = LengthOf(dir);
    faults::Check("img.append", img);
    imgFile.seekp(static_cast<std::streamoff>(imgLen));
    imgFile.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    imgFile.close();
    // A write cut short is taken back, so the archives keep their old lengths.
    auto cutBack = [](const fs::path& file, std::int64_t length) {
        std::error_code ec;
        fs::resize_file(file, static_cast<std::uintmax_t>(length), ec);
    };
    if (!imgFile) {
        cutBack(img, imgLen);
        throw Error("Could not add " + PathText(src) + " to the archive " + PathText(img) +
                    ": writing failed (is the disk full?).");
    }
    // The data is on the disk before a record points at it, even across a power cut.
    if (auto ec = platform::SyncFile(img)) {
        cutBack(img, imgLen);
        throw Error("Could not add " + PathText(src) + " to the archive " + PathText(img) +
                    ": it could not be flushed to the disk: " + platform::Reason(ec) + ".");
    }

    faults::Check("dir.append", dir);
    const dir::RecordBytes r = dir::Encode(dir::Make(plan.offset, plan.size, SpacesToNulls(PaddedName(entryName))));
    dirFile.seekp(static_cast<std::streamoff>(dirLen));
    dirFile.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    dirFile.close();
    if (!dirFile) {
        // A torn last record is one the game would read as garbage.
        cutBack(dir, dirLen);
        throw Error("Could not add the record " + entryName + " to the archive directory " + PathText(dir) +
                    ": writing failed (is the disk full?).");
    }
    // And the new record is on the disk before the old ones are renamed.
    if (auto ec = platform::SyncFile(dir)) {
        cutBack(dir, dirLen);
        throw Error("Could not add the record " + entryName + " to the archive directory " + PathText(dir) +
                    ": it could not be flushed to the disk: " + platform::Reason(ec) + ".");
    }
}

void modArchive::CheckCanWrite() const {
    for (const auto& [file, what] : {std::pair{ImgFile(), "archive"}, std::pair{DirFile(), "archive directory"}}) {
        std::fstream f;
        OpenForUpdate(f, file, what);
    }
}

}  // namespace kerb
