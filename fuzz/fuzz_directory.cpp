// An archive directory from outside: read it, rename one name in it, append a
// file to the archive, read it again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "core/text.h"
#include "core/textfile.h"
#include "fuzz_support.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

// Reads four bytes from the highest down, so 01 02 00 00 gives 513. The cast to unsigned char
// stops bytes from 0x80 up from being sign-extended, and FF FF FF FF comes out as -1. The caller
// must make sure that four bytes exist at this position.
std::int32_t Le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return static_cast<std::int32_t>(v);
}

// Resizing cuts as well as fills, so the result is exactly kNameSize long even for a longer name.
std::string Padded(std::string s, char with) {
    s.resize(kNameSize, with);
    return s;
}

// The name as a rename compares it.
std::string MatchForm(const std::string& name) { return ToUpper(TrimSpaces(StripNulls(name))); }

// Rounds up: 0 bytes need no sector, 1 byte needs one, and kSectorSize + 1 bytes need two.
std::int64_t Sectors(std::int64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes steer the test and the rest is the directory as it stands, which may be
    // empty or end in a partial record.
    if (size < 2) return 0;
    const unsigned pick = data[0];
    const unsigned imgShape = data[1];
    const std::string dir(reinterpret_cast<const char*>(data) + 2, size - 2);

    const auto folder = Scratch() / "archive";
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "gta3").string();
    const auto dirFile = folder / "gta3.dir";
    const auto imgFile = folder / "gta3.img";
    const auto srcFile = folder / "new.dff";
    // A few sectors, sometimes with a ragged end.
    std::string img(static_cast<std::size_t>((imgShape & 7) * kSectorSize + (imgShape >> 3) * 37), '\0');
    // The low three bits of imgShape give whole sectors and the rest adds steps of 37 bytes, so 10
    // means two sectors and 37 bytes, and 0 an empty file. The varying pattern makes moved or
    // overwritten bytes show up in the final comparison.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<char>(i * 131 + 7);
    // The added 1 means the source is never empty; its size runs from 1 to 7396 bytes.
    std::string src(static_cast<std::size_t>(pick * 29 + 1), '\0');
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(0xA5 ^ i);
    WriteBytes(dirFile, dir);
    WriteBytes(imgFile, img);
    WriteBytes(srcFile, src);

    modArchive archive;
    try {
        // The directory may be refused, but then the message has to name the file.
        archive.ReadDirectory(base);
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(std::string(e.what()).find("gta3.dir") != std::string::npos, e.what());
        return 0;
    }

    // Every whole record is read as it stands.
    const std::size_t records = dir.size() / kRecordSize;
    // This is a reference to the archive's own collection, not a copy, so the last loop compares
    // the names as they stand after the rename.
    auto& entries = archive.colDirEntries();
    KERB_FUZZ_CHECK(entries.Count() == records,
                    std::to_string(records) + " records read as " + std::to_string(entries.Count()));
    for (std::size_t i = 0; i < records; ++i) {
        const clsImgFile& e = entries.At(i);
        // A record is the offset in four bytes, the size in four bytes, then the name field.
        const std::string nameField = dir.substr(i * kRecordSize + 8, kNameSize);
        // The key is the record's position counted from 0, so records with equal names remain
        // separate entries.
        KERB_FUZZ_CHECK(e.sId == std::to_string(i) && entries.KeyAt(i) == e.sId, e.sId);
        KERB_FUZZ_CHECK(e.lOffset == Le32(dir, i * kRecordSize) && e.lSize == Le32(dir, i * kRecordSize + 4),
                        "record " + std::to_string(i));
        KERB_FUZZ_CHECK(e.sName() == Padded(StripNulls(nameField), ' '),
                        "record " + std::to_string(i) + " " + Quote(nameField) + " read as " + Quote(e.sName()));
    }

    // Rename one name that is there (or one that is not, for an empty directory).
    const std::string oldName = records ? TrimSpaces(StripNulls(entries.At(pick % records).sName())) : "cop.dff";
    const std::string newName = oldName + ".old";
    std::size_t expected = 0;
    // Several records can carry the same name and the rename must reach them all. They are counted
    // beforehand, while the entries still hold the old names.
    for (std::size_t i = 0; i < records; ++i) expected += MatchForm(entries.At(i).sName()) == ToUpper(oldName);
    // Starts out equal to the input, so it is still the right expectation for the append checks if
    // the rename is refused.
    std::string dirAfterRename = dir;
    try {
        const int renamed = archive.RenameEntry(oldName, newName);
        KERB_FUZZ_CHECK(static_cast<std::size_t>(renamed) == expected,
                        Quote(oldName) + " renamed " + std::to_string(renamed) + " of " + std::to_string(expected));
        for (std::size_t i = 0; i < records; ++i) {
            if (MatchForm(dir.substr(i * kRecordSize + 8, kNameSize)) != ToUpper(oldName)) continue;
            // Only the name field is replaced; the eight bytes before it stay. A new name that the
            // added ".old" makes too long is cut to the field, and a shorter one is filled with
            // blanks.
            dirAfterRename.replace(i * kRecordSize + 8, kNameSize, Padded(newName.substr(0, kNameSize), ' '));
        }
        KERB_FUZZ_CHECK(ReadFileBytes(dirFile) == dirAfterRename,
                        "a rename of " + Quote(oldName) + " changed more than the matching names");
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(ReadFileBytes(dirFile) == dir, std::string("a refused rename changed the directory: ") + e.what());
    }

    // Append: every earlier record and every earlier byte of the data stays.
    const std::string entryName = (pick & 1) ? oldName : std::string("cop.dff");
    bool appended = true;
    try {
        // A refusal is allowed, but it must leave both files as they were, so that no record
        // points at data that was not written.
        archive.AppendEntry(srcFile.string(), entryName);
    } catch (const Error& e) {
        appended = false;
        KERB_FUZZ_CHECK(ReadFileBytes(dirFile) == dirAfterRename, std::string("refused append changed the directory: ") + e.what());
        KERB_FUZZ_CHECK(ReadFileBytes(imgFile) == img, std::string("refused append changed the data file: ") + e.what());
    }
    if (!appended) return 0;
    // Behind a partial record the new one would not start on a record boundary and would be read
    // back shifted.
    KERB_FUZZ_CHECK(dir.size() % kRecordSize == 0, "appended behind a partial record");

    const std::string dirNow = ReadFileBytes(dirFile);
    const std::string imgNow = ReadFileBytes(imgFile);
    KERB_FUZZ_CHECK(dirNow.size() == dirAfterRename.size() + kRecordSize && dirNow.starts_with(dirAfterRename),
                    "an append changed earlier directory records");
    // New data starts at the first sector boundary at or after the old end: two sectors and 37
    // bytes put it at sector 3. Offset and size are both stored in sectors, not bytes.
    const std::int64_t offset = Sectors(static_cast<std::int64_t>(img.size()));
    const std::int64_t sectors = Sectors(static_cast<std::int64_t>(src.size()));
    const std::size_t at = dirAfterRename.size();
    KERB_FUZZ_CHECK(Le32(dirNow, at) == offset && Le32(dirNow, at + 4) == sectors,
                    "new record at " + std::to_string(Le32(dirNow, at)) + " size " + std::to_string(Le32(dirNow, at + 4)));
    // Unlike a rename, which leaves blanks in the field, an append passes the padded name through
    // SpacesToNulls.
    KERB_FUZZ_CHECK(dirNow.substr(at + 8) == SpacesToNulls(Padded(entryName.substr(0, kNameSize), ' ')),
                    Quote(dirNow.substr(at + 8)));
    // Built in file order: the old bytes, zeros up to the sector boundary, the source, then zeros
    // to the end of its last sector.
    std::string imgExpected = img;
    imgExpected.resize(static_cast<std::size_t>(offset * kSectorSize), '\0');
    imgExpected += src;
    imgExpected.resize(static_cast<std::size_t>((offset + sectors) * kSectorSize), '\0');
    KERB_FUZZ_CHECK(imgNow == imgExpected, "data file is " + std::to_string(imgNow.size()) + " bytes, expected " +
                                               std::to_string(imgExpected.size()));

    // Read again: the earlier entries as they were after the rename, then the new one.
    modArchive again;
    // A new object has to take everything from the disk, so this compares the files with what the
    // first archive holds in memory.
    again.ReadDirectory(base);
    KERB_FUZZ_CHECK(again.colDirEntries().Count() == records + 1, "re-read count");
    // The loop stops before the appended record, whose bytes were checked above.
    for (std::size_t i = 0; i < records; ++i) {
        const clsImgFile& a = entries.At(i);
        const clsImgFile& b = again.colDirEntries().At(i);
        KERB_FUZZ_CHECK(a.sName() == b.sName() && a.lOffset == b.lOffset && a.lSize == b.lSize,
                        "record " + std::to_string(i) + " " + Quote(a.sName()) + " re-read as " + Quote(b.sName()));
    }
    return 0;
}
