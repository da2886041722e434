// An archive directory from outside, all in memory: parse it, plan a rename
// of one name in it (as a rename compares names, and as the game reads them),
// plan an append to it. The files these plans are written to are the unit
// tests' business; here only bytes are judged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/appendplan.h"
#include "archive/archive.h"
#include "archive/dirrecord.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

// Resizing cuts as well as fills, so the result is exactly kNameSize long even for a longer name.
std::string Padded(std::string s, char with) {
    s.resize(kNameSize, with);
    return s;
}

// The name as a rename compares it.
std::string MatchForm(const std::string& name) { return ToUpper(TrimSpaces(StripNulls(name))); }

// What the game reads a name field as, written out apart from the codec: the
// field up to its first NUL, cut at the first dot, the rest exactly one of
// four endings.
bool GameSees(const std::string& field, const std::string& stem, const std::string& ext) {
    const std::string name = field.substr(0, field.find('\0'));
    const auto dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string rest = name.substr(dot + 1);
    // The game loads only these two kinds; a record of any other ending is never its file.
    if (ToLower(ext) != "dff" && ToLower(ext) != "txd") return false;
    return ToUpper(name.substr(0, dot)) == ToUpper(stem) && (rest == ToLower(ext) || rest == ToUpper(ext));
}

std::string Bytes(const dir::RecordBytes& r) { return std::string(reinterpret_cast<const char*>(r.data()), r.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const unsigned pick = data[0];
    const std::int64_t imgLen = (data[1] & 7) * kSectorSize + (data[1] >> 3) * 37;
    const std::int64_t srcLen = data[2] * 29 + (data[3] & 1 ? 0 : 1) + (data[3] >> 1) * std::int64_t(kSectorSize) * 4099;
    const std::string dirBytes(reinterpret_cast<const char*>(data) + 4, size - 4);

    modArchive archive;
    archive.LoadDirectory(dirBytes, "gta3.dir", "gta3.img");

    // Every whole record is read as it stands, and encodes back to its bytes.
    const std::size_t records = dirBytes.size() / kRecordSize;
    const dir::View view(dirBytes);
    KERB_FUZZ_CHECK(view.Count() == records && view.Partial() == (dirBytes.size() % kRecordSize != 0),
                    std::to_string(records) + " records viewed as " + std::to_string(view.Count()));
    KERB_FUZZ_CHECK(archive.RecordCount() == records, std::to_string(archive.RecordCount()) + " records read");
    auto& entries = archive.colDirEntries();
    KERB_FUZZ_CHECK(entries.Count() == records, std::to_string(entries.Count()) + " entries");
    for (std::size_t i = 0; i < records; ++i) {
        const std::string raw = dirBytes.substr(i * kRecordSize, kRecordSize);
        const dir::Record r = view[i];
        KERB_FUZZ_CHECK(Bytes(dir::Encode(r)) == raw, "record " + std::to_string(i) + " " + Quote(raw));
        KERB_FUZZ_CHECK(dir::EncodeText(r.offset, r.size, r.Name()) == raw, "record " + std::to_string(i));
        const clsImgFile& e = entries.At(i);
        const std::string nameField = raw.substr(8);
        KERB_FUZZ_CHECK(e.sId == std::to_string(i) && entries.KeyAt(i) == e.sId, e.sId);
        KERB_FUZZ_CHECK(e.lOffset == r.offset && e.lSize == r.size, "record " + std::to_string(i));
        KERB_FUZZ_CHECK(e.sName() == Padded(StripNulls(nameField), ' '),
                        "record " + std::to_string(i) + " " + Quote(nameField) + " read as " + Quote(e.sName()));
        const dir::LoadedName g = dir::LoadedNameOf(r.Name());
        if (g.kind != dir::Kind::Ignored)
            KERB_FUZZ_CHECK(GameSees(nameField, std::string(g.stem), g.kind == dir::Kind::Model ? "dff" : "txd"),
                            Quote(nameField));
    }

    // A rename of one name that is there (or one that is not, for an empty
    // directory) changes exactly the matching names, nothing else.
    const std::string oldName = records ? TrimSpaces(StripNulls(entries.At(pick % records).sName())) : "cop.dff";
    const std::string newName = oldName + ".old";
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < records; ++i)
        if (MatchForm(entries.At(i).sName()) == ToUpper(oldName)) expected.push_back(i);
    const auto plan = archive.PlanRename(oldName, newName);
    KERB_FUZZ_CHECK(plan.size() == expected.size(),
                    Quote(oldName) + " renames " + std::to_string(plan.size()) + " of " + std::to_string(expected.size()));
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const auto& [i, bytes] = plan[k];
        KERB_FUZZ_CHECK(i == expected[k], "record " + std::to_string(i) + " renamed");
        KERB_FUZZ_CHECK(Bytes(bytes) == dirBytes.substr(i * kRecordSize, 8) + Padded(newName.substr(0, kNameSize), ' '),
                        Quote(Bytes(bytes)));
    }

    // The records the game would load under a file name: live, cut at the NUL.
    std::string fileName = records ? std::string(view.GameNameAt(pick % records)) : "cop.dff";
    if (fileName.find('.') == std::string::npos) fileName += ".dff";
    const auto dot = fileName.find('.');
    const auto visible = archive.PlanRenameGameVisible(fileName, fileName + ".old");
    std::size_t k = 0;
    for (std::size_t i = 0; i < records; ++i) {
        const bool live = view.SizeAt(i) != 0 && GameSees(dirBytes.substr(i * kRecordSize + 8, kNameSize),
                                                          fileName.substr(0, dot), fileName.substr(dot + 1));
        const bool planned = k < visible.size() && visible[k].first == i;
        KERB_FUZZ_CHECK(live == planned, Quote(fileName) + " against record " + std::to_string(i));
        k += planned;
    }
    KERB_FUZZ_CHECK(k == visible.size(), "renames past the end");

    // An append goes to the first whole sector past the data and covers the file.
    try {
        const AppendPlan p = PlanAppend("new.dff", srcLen, "gta3.img", imgLen, "gta3.dir",
                                        static_cast<std::int64_t>(dirBytes.size()), view.Partial());
        KERB_FUZZ_CHECK(!view.Partial() && srcLen > 0, "appended behind a partial record or an empty file");
        KERB_FUZZ_CHECK(std::int64_t(p.offset) * kSectorSize == imgLen + p.pad && p.pad >= 0 && p.pad < kSectorSize,
                        "offset " + std::to_string(p.offset) + " pad " + std::to_string(p.pad));
        KERB_FUZZ_CHECK(std::int64_t(p.size) * kSectorSize >= srcLen && std::int64_t(p.size - 1) * kSectorSize < srcLen,
                        "size " + std::to_string(p.size));
        KERB_FUZZ_CHECK(std::int64_t(p.offset) + p.size <= kMaxSectors, "past 2 GiB");
        const std::string entryName = (pick & 1) ? oldName : std::string("cop.dff");
        const std::string record = dir::EncodeText(p.offset, p.size, SpacesToNulls(Padded(entryName.substr(0, kNameSize), ' ')));
        modArchive again;
        again.LoadDirectory(dirBytes + record);
        KERB_FUZZ_CHECK(again.RecordCount() == records + 1 && again.RecordAt(records).lOffset == p.offset &&
                            again.RecordAt(records).lSize == p.size,
                        "re-read of the appended record");
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(view.Partial() || srcLen == 0 || srcLen >= std::int64_t(kMaxSectors) * kSectorSize ||
                            (imgLen + kSectorSize - 1) / kSectorSize + (srcLen + kSectorSize - 1) / kSectorSize > kMaxSectors,
                        std::string("append refused: ") + e.what());
    }
    return 0;
}
