#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

using Record = std::array<unsigned char, kRecordSize>;

std::int32_t GetI32(const unsigned char* p) {
    std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void PutI32(unsigned char* p, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

// `name` must already be kNameSize bytes long.
Record MakeRecord(std::int32_t offset, std::int32_t size, const std::string& name) {
    Record r{};
    PutI32(r.data(), offset);
    PutI32(r.data() + 4, size);
    for (std::size_t i = 0; i < kNameSize && i < name.size(); ++i) r[8 + i] = static_cast<unsigned char>(name[i]);
    return r;
}

// Names come from the archive: show control characters so the message stays readable.
std::string Printable(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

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

std::string MissingOrLocked(const fs::path& p) {
    std::error_code ec;
    if (!fs::exists(p, ec)) return " does not exist.";
    return " could not be opened (is it locked by another program, or read-only?).";
}

void OpenForUpdate(std::fstream& f, const fs::path& p, const std::string& what) {
    // in|out opens an existing file without shortening it and never creates one.
    f.open(p, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) throw Error("Could not open the " + what + " " + PathText(p) + " for writing: it" + MissingOrLocked(p));
}

void CheckRecordBounds(const clsImgFile& e, const fs::path& dir) {
    if (e.lOffset < 0 || e.lSize < 0 || e.lOffset >= kMaxSectors || e.lSize >= kMaxSectors)
        throw Error("The record " + e.sId + " (\"" + Printable(TrimSpaces(e.sName())) + "\") of " + PathText(dir) +
                    " has an impossible offset or size (offset " + std::to_string(e.lOffset) + ", size " +
                    std::to_string(e.lSize) + " sectors); it was left alone.");
}

std::int32_t SectorsFor(std::int64_t bytes) {
    return static_cast<std::int32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

}  // namespace

void clsImgFile::SetName(const std::string& name) { sName_ = PaddedName(name); }
void clsImgFile::SetName(std::string&& name) {
    if (name.size() == kNameSize)
        sName_ = std::move(name);
    else
        sName_ = PaddedName(name);
}

void modArchive::ReadDirectory(const std::string& base) {
    colDirEntries_.Clear();
    entriesBuilt_ = true;  // empty until the records are in
    records_.clear();
    sArchiveBase_ = base;
    dirIsPartial_ = false;
    heldImg_.reset();
    dirFile_ = GamePath("", base + ".dir");
    imgFile_ = GamePath("", base + ".img");

    std::string bytes;
    const platform::ReadResult r = platform::ReadRegularFile(dirFile_, kMaxDirectoryBytes, bytes);
    switch (r.status) {
        case platform::ReadResult::Ok:
            break;
        case platform::ReadResult::Missing:
            throw Error("Could not open the archive directory " + PathText(dirFile_) + ": it does not exist.");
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

clsImgFile modArchive::RecordAt(std::size_t i) const {
    if (i >= RecordCount()) throw Error("No record " + std::to_string(i) + " in " + PathText(dirFile_) + ".");
    const unsigned char* r = records_.data() + i * kRecordSize;
    clsImgFile e;
    e.lOffset = GetI32(r);
    e.lSize = GetI32(r + 4);
    // The name without its NULs (and code 16), padded with spaces: built in one go.
    std::string name;
    name.reserve(kNameSize);
    for (std::size_t k = 8; k < kRecordSize; ++k)
        if (r[k] != 0 && r[k] != 0x10) name.push_back(static_cast<char>(r[k]));
    name.resize(kNameSize, ' ');
    e.SetName(std::move(name));
    e.sId = std::to_string(i);
    return e;
}

void modArchive::BuildEntries() const {
    if (entriesBuilt_) return;
    const std::size_t n = RecordCount();
    for (std::size_t i = 0; i < n; ++i) {
        clsImgFile e = RecordAt(i);
        std::string key = e.sId;
        colDirEntries_.Add(key, std::move(e));
    }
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

int modArchive::RenameEntry(const std::string& oldName, const std::string& newName) {
    const std::string wanted = ToUpper(oldName);
    return RenameWhere(
        [&](const unsigned char* raw, const clsImgFile* e) {
            return e ? NameMatches(e->sName(), wanted)
                     : NameMatches(std::string_view(reinterpret_cast<const char*>(raw + 8), kNameSize), wanted);
        },
        newName);
}

int modArchive::RenameGameVisible(const std::string& fileName, const std::string& newName) {
    const auto dot = fileName.find('.');
    const std::string stem = fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    return RenameWhere(
        [&](const unsigned char* raw, const clsImgFile*) {
            if (GetI32(raw + 4) == 0) return false;  // a record of no sectors is not live
            std::string_view field(reinterpret_cast<const char*>(raw + 8), kNameSize);
            field = field.substr(0, field.find('\0'));
            const auto d = field.find('.');
            if (d == std::string_view::npos) return false;
            const std::string_view rest = field.substr(d + 1);
            return EqualsNoCase(field.substr(0, d), stem) && (rest == ToLower(ext) || rest == ToUpper(ext));
        },
        newName);
}

template <class Match>
int modArchive::RenameWhere(const Match& match, const std::string& newName) {
    const std::string name = PaddedName(newName);
    const fs::path& dir = dirFile_;
    std::fstream f;
    int renamed = 0;
    const std::size_t n = records_.size() / kRecordSize;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* raw = records_.data() + i * kRecordSize;
        clsImgFile* e = entriesBuilt_ ? &colDirEntries_.At(i) : nullptr;
        if (!match(raw, e)) continue;
        const Record r = e ? MakeRecord(e->lOffset, e->lSize, name) : MakeRecord(GetI32(raw), GetI32(raw + 4), name);
        faults::Check("dir.rename", dir);
        if (!f.is_open()) OpenForUpdate(f, dir, "archive directory");
        f.seekp(static_cast<std::streamoff>(i * kRecordSize));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        f.flush();
        if (!f) throw Error("Could not rename the record " + std::to_string(i) + " of " + PathText(dir) + ": writing failed.");
        // Memory follows the file only once the record is on disk.
        std::copy(r.begin(), r.end(), raw);
        if (e) e->SetName(name);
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

bool IsSafeEntryFileName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        // Separators, drive letters and the characters Windows refuses in a name.
        switch (ch) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
    }
    // Device names that Windows opens whatever the extension ("nul.dff").
    std::string stem = ToUpper(name.substr(0, name.find('.')));
    static const char* devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : devices)
        if (stem == d) return false;
    if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
        stem[3] <= '9')
        return false;
    return true;
}

void modArchive::ExtractEntry(const clsImgFile& entry, const std::string& destFolder) {
    const std::string fileName = EntryFileName(entry);
    if (!IsSafeEntryFileName(fileName))
        throw Error("The record " + entry.sId + " of " + PathText(DirFile()) + " was not extracted: its name \"" +
                    Printable(fileName) + "\" would not make a file inside " + destFolder + ".");
    const fs::path dest = GamePath(destFolder, fileName);
    ExtractEntryInto(entry, dest.parent_path(), dest.filename().string());
}

void modArchive::ExtractEntryInto(const clsImgFile& entry, const fs::path& folder, const std::string& fileName,
                                  Write how) {
    if (!IsSafeEntryFileName(fileName) || !EqualsNoCase(fileName, EntryFileName(entry)))
        throw Error("The record " + entry.sId + " of " + PathText(DirFile()) + " was not extracted: its name \"" +
                    Printable(EntryFileName(entry)) + "\" would not make a file inside " + PathText(folder) + ".");
    CheckRecordBounds(entry, DirFile());

    const fs::path img = ImgFile();
    std::ifstream local;
    std::ifstream* in = &local;
    if (holdImg_) {
        if (!heldImg_) {
            heldImg_ = std::make_unique<std::ifstream>(img, std::ios::binary);
            if (!*heldImg_) {
                heldImg_.reset();
                throw Error("Could not open the archive " + PathText(img) + ": it" + MissingOrLocked(img));
            }
        }
        in = heldImg_.get();
    } else {
        local.open(img, std::ios::binary);
        if (!local) throw Error("Could not open the archive " + PathText(img) + ": it" + MissingOrLocked(img));
    }

    const std::size_t length = static_cast<std::size_t>(entry.lSize) * kSectorSize;
    if (buffer_.size() < length) buffer_.resize(length);  // grows only: no clearing per entry
    in->clear();
    in->seekg(static_cast<std::streamoff>(entry.lOffset) * kSectorSize);
    std::size_t got = 0;
    if (length > 0 && *in) {
        in->read(buffer_.data(), static_cast<std::streamsize>(length));
        got = static_cast<std::size_t>(in->gcount());
    }
    if (in->bad()) throw Error("Could not read the archive " + PathText(img) + ".");
    in->clear();
    // A ragged last sector reads as zeros; a whole sector missing means the
    // archive was cut short, and zeros would make a model the game cannot load.
    if (got + static_cast<std::size_t>(kSectorSize) <= length)
        throw Error("The record " + entry.sId + " (" + Printable(EntryFileName(entry)) + ") of " + PathText(DirFile()) +
                    " was not extracted: its data runs past the end of " + PathText(img) +
                    ", which seems cut short.");
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.begin() + static_cast<std::ptrdiff_t>(length), 0);  // a read past the end yields zeros

    const fs::path dest = folder / fileName;
    // A file that is already there is replaced through a work file renamed
    // over it, so a failure never costs the copy it had. A new file is created
    // in place (the first run writes hundreds), exclusively, and removed when
    // writing fails; one that turns out to be there after all is replaced.
    // A link in the catalogue is replaced itself, never written through.
    const std::string_view bytes(buffer_.data(), length);
    faults::Check("extract.write", dest);
    try {
        bool taken = how == Write::WholeOrNothing;
        if (how == Write::FindOut) {
            std::error_code ec;
            taken = fs::exists(fs::symlink_status(dest, ec));
        }
        if (!taken) WriteNewFile(dest, bytes, &taken, /*sync=*/false);
        if (taken) SafeReplaceFile(dest, bytes, Links::Replace);
    } catch (const Error& e) {
        throw Error("Could not extract " + PathText(dest) + ": " + e.what());
    }
}

namespace {
struct AppendPlan {
    std::int32_t offset = 0;  // first sector of the new entry
    std::int32_t size = 0;    // sectors
    std::int64_t pad = 0;     // zero bytes that first bring the .img to a whole sector
};

AppendPlan PlanAppend(const fs::path& src, std::int64_t srcLen, const fs::path& img, std::int64_t imgLen,
                      const fs::path& dir, std::int64_t dirLen, bool dirWasPartial) {
    if (srcLen < 0) throw Error("Could not open the file " + PathText(src) + ": it" + MissingOrLocked(src));
    if (srcLen == 0)
        throw Error("The file " + PathText(src) + " is empty; an empty file is not put into the archive " +
                    PathText(img) + ".");
    if (srcLen >= std::int64_t(kMaxSectors) * kSectorSize)
        throw Error("The file " + PathText(src) + " is 2 GiB or larger; the archive " + PathText(img) +
                    " cannot hold it.");
    if (dirLen < 0) throw Error("Could not open the archive directory " + PathText(dir) + ": it" + MissingOrLocked(dir));
    if (imgLen < 0) throw Error("Could not open the archive " + PathText(img) + ": it" + MissingOrLocked(img));
    if (dirWasPartial || dirLen % std::int64_t(kRecordSize) != 0)
        throw Error("The archive directory " + PathText(dir) + " is damaged: its length (" + std::to_string(dirLen) +
                    " bytes) is not a whole number of 32-byte records. Nothing was added to it.");
    AppendPlan p;
    std::int64_t offset = (imgLen + kSectorSize - 1) / kSectorSize;
    p.size = SectorsFor(srcLen);
    if (offset + p.size > kMaxSectors)
        throw Error("The archive " + PathText(img) + " would grow past 2 GiB; nothing was added to it.");
    p.offset = static_cast<std::int32_t>(offset);
    p.pad = offset * kSectorSize - imgLen;
    return p;
}
}  // namespace

void modArchive::CheckCanAppend(const std::string& sourceFile) const {
    const fs::path src = GamePath("", sourceFile), img = ImgFile(), dir = DirFile();
    PlanAppend(src, LengthOf(src), img, LengthOf(img), dir, LengthOf(dir), dirIsPartial_);
}

void modArchive::AppendEntry(const std::string& sourceFile, const std::string& entryName) {
    const fs::path src = GamePath("", sourceFile), img = ImgFile(), dir = DirFile();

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
    const Record r = MakeRecord(plan.offset, plan.size, SpacesToNulls(PaddedName(entryName)));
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
