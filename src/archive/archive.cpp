#include "archive/archive.h"

#include <array>
#include <cstring>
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

fs::path modArchive::DirFile() const { return GamePath("", sArchiveBase_ + ".dir"); }
fs::path modArchive::ImgFile() const { return GamePath("", sArchiveBase_ + ".img"); }

void modArchive::ReadDirectory(const std::string& base) {
    colDirEntries_.Clear();
    sArchiveBase_ = base;
    dirIsPartial_ = false;
    heldImg_.reset();

    const fs::path dir = DirFile();
    std::ifstream in(dir, std::ios::binary);
    if (!in) throw Error("Could not open the archive directory " + PathText(dir) + ": it" + MissingOrLocked(dir));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("Could not read the archive directory " + PathText(dir) + ".");

    // A torn last record is not a record: only whole ones are read.
    dirIsPartial_ = bytes.size() % kRecordSize != 0;
    const std::size_t n = bytes.size() / kRecordSize;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* r = bytes.data() + i * kRecordSize;
        clsImgFile e;
        e.lOffset = GetI32(r);
        e.lSize = GetI32(r + 4);
        e.SetName(StripNulls(std::string_view(reinterpret_cast<const char*>(r + 8), kNameSize)));
        e.sId = std::to_string(i);
        std::string key = e.sId;
        colDirEntries_.Add(key, std::move(e));
    }
}

int modArchive::RenameEntry(const std::string& oldName, const std::string& newName) {
    const std::string wanted = ToUpper(oldName);
    const fs::path dir = DirFile();
    std::fstream f;
    int renamed = 0;
    for (auto& item : colDirEntries_) {
        clsImgFile& e = item.value;
        if (ToUpper(TrimSpaces(StripNulls(e.sName()))) != wanted) continue;
        clsImgFile next = e;
        next.SetName(newName);
        faults::Check("dir.rename", dir);
        if (!f.is_open()) OpenForUpdate(f, dir, "archive directory");
        const Record r = MakeRecord(next.lOffset, next.lSize, next.sName());
        f.seekp(static_cast<std::streamoff>(std::stoll(e.sId)) * static_cast<std::streamoff>(kRecordSize));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        f.flush();
        if (!f) throw Error("Could not rename the record " + e.sId + " of " + PathText(dir) + ": writing failed.");
        e = next;  // memory follows the file only once the record is on disk
        ++renamed;
    }
    if (f.is_open()) {
        f.close();
        if (!f) throw Error("Could not close the archive directory " + PathText(dir) + " after renaming.");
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
        if (std::strchr("/\\:*?\"<>|", ch) != nullptr) return false;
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
    buffer_.assign(length, 0);  // a read past the end yields zeros
    in->clear();
    in->seekg(static_cast<std::streamoff>(entry.lOffset) * kSectorSize);
    if (length > 0 && *in) in->read(buffer_.data(), static_cast<std::streamsize>(length));
    if (in->bad()) throw Error("Could not read the archive " + PathText(img) + ".");
    in->clear();

    const fs::path dest = GamePath(destFolder, fileName);
    // Written beside the destination and renamed over it, so a catalogue file
    // is either whole or absent.
    const fs::path work = dest.parent_path() / ("TEMP" + dest.filename().string());
    faults::Check("extract.write", dest);
    try {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        if (!out) throw Error("Could not create " + PathText(work) + ".");
        out.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        out.close();
        if (!out) throw Error("Could not write " + PathText(work) + " (is the disk full?).");
        platform::ReplaceByRename(work, dest);
    } catch (const Error& e) {
        std::error_code ec;
        fs::remove(work, ec);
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
    if (!imgFile) throw Error("Could not add " + PathText(src) + " to the archive " + PathText(img) +
                              ": writing failed (is the disk full?).");

    faults::Check("dir.append", dir);
    const Record r = MakeRecord(plan.offset, plan.size, SpacesToNulls(PaddedName(entryName)));
    dirFile.seekp(static_cast<std::streamoff>(dirLen));
    dirFile.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    dirFile.close();
    if (!dirFile) throw Error("Could not add the record " + entryName + " to the archive directory " +
                              PathText(dir) + ": writing failed (is the disk full?).");
}

}  // namespace kerb
