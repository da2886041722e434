/*
 * Writes small sample games and archives into temporary folders and checks them byte by byte
 * against the layout, the shipped catalogue under data/ and fixed lists of names. Archive tests
 * read a .dir through ReadDir, use its sector offsets to cut the matching bytes out of the .img,
 * and compare those with EntryBytes. Text tests pass each data file through CrLfLines, which
 * checks the line ends while it splits, and then parse the fields by hand. The last fixture feeds
 * the same sample to the tool's own loaders and savers, so the hand-written checks and the real
 * readers have to agree. Tests that write do so below their own root_.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/dirrecord.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "samplegame.h"
#include "support/folders.h"
#include "support/tempdir.h"

using kerb::testing::Folders;

namespace fs = std::filesystem;
using namespace kerb;
using namespace kerb::sample;

namespace {

// Points into the source tree through a compile-time path, so the expectations come from the
// shipped catalogue and not from something the sample writer produced.
const fs::path kData = fs::path(KERB_SOURCE_DIR) / "data";

// Gives a test its own temporary folder. dir_ has to stay declared before root_, because members
// are initialised in declaration order and root_ is taken from dir_.path().
class TempFolder : public ::testing::Test {
protected:
    kerb::testing::TempDir dir_{"kerb-sample"};
    const fs::path root_ = dir_.path();
};

// A RenderWare chunk's fields are little-endian 32-bit, as the directory's are.
std::uint32_t U32(const std::string& b, std::size_t at) {
    // Reads four bytes from `at`, so the caller must make sure the string reaches at + 4. The
    // signed result is cast back to unsigned with the same bits, so it compares directly with
    // unsigned literals.
    return static_cast<std::uint32_t>(kerb::dir::DecodeI32(reinterpret_cast<const unsigned char*>(b.data() + at)));
}

// Offset and size count sectors of 2048 bytes, as in the .dir. The name is an owned string, so
// records stay valid after the file's bytes are gone.
struct DirRecord {
    std::uint32_t offset, size;
    std::string name;
};

// Reads every record of a .dir and checks the form of the names on the way. The checks are
// EXPECTs, so a malformed record is reported but still returned, and the calling test carries on
// with it.
std::vector<DirRecord> ReadDir(const fs::path& dir) {
    const std::string bytes = ReadFileBytes(dir);
    const kerb::dir::View records(bytes);
    EXPECT_FALSE(records.Partial());
    std::vector<DirRecord> out;
    for (std::size_t i = 0; i < records.Count(); ++i) {
        const kerb::dir::Record r = records[i];
        // The whole raw name field is examined, padding included: the first NUL ends the name and
        // only NULs may follow. Without a NUL, `nul` is npos, the second search finds nothing
        // either, and just the first check fails.
        const std::string field(r.Name());
        const auto nul = field.find('\0');
        EXPECT_NE(nul, std::string::npos) << "a name needs a NUL within its 24 bytes";
        EXPECT_EQ(field.find_first_not_of('\0', nul), std::string::npos) << "NUL-padded";
        out.push_back({static_cast<std::uint32_t>(r.offset), static_cast<std::uint32_t>(r.size), std::string(r.GameName())});
    }
    return out;
}

// The stem of a record the game would load as a model or a dictionary, else empty.
std::string GameStem(const std::string& name, const char* ext) {
    // Splits at the first dot, so "cop.DFF" gives "cop", while "a.b.dff" leaves "b.dff" as the
    // rest and is refused.
    const auto dot = name.find('.');
    if (dot == std::string::npos) return {};
    const std::string rest = name.substr(dot + 1);
    // The extension has to be all lower or all upper case: "dff" and "DFF" pass, "Dff" gives an
    // empty stem. The part before the dot may have any case and comes back in lower case.
    if (rest != ext && rest != ToUpper(ext)) return {};
    return ToLower(name.substr(0, dot));
}

// Sorted by name, so comparisons do not depend on the order in which the file system lists
// folders.
std::vector<std::string> SortedFolderNames(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& f : ListSubfolders(root)) names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the vector by value, so the caller's own order is left as it was.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Lines of a file written with CR LF only; checks the line ends on the way.
std::vector<std::string> CrLfLines(const fs::path& file) {
    // Empty input gives no lines and passes these checks, so callers that need content must ask
    // for it themselves.
    const std::string bytes = ReadFileBytes(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each CR LF closes a line and `start` moves past it. For "a\r\nb\r\n" the lines are "a" and
    // "b" and `start` ends at 6, the file size.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // Text after the last CR LF is never pushed: "a\r\nb" leaves `start` at 3 with a size of 4,
    // which fails here, and "b" is missing from the result.
    EXPECT_EQ(start, bytes.size()) << file << ": the last line must end with CR LF";
    for (const auto& l : lines) {
        // Splitting happens at the pair only, so a lone CR or LF stays inside a line and shows up
        // here: "a\nb\r\n" arrives as the single line "a\nb".
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << file << ": stray line end in " << l;
        EXPECT_LT(l.size(), 256u) << file;
    }
    // The limits, at most 255 characters a line and 16383 bytes a file, hold for everything read
    // through this helper, the shipped .kwf lists included.
    EXPECT_LT(bytes.size(), 16384u) << file;
    return lines;
}

// The size test must come first: with a suffix longer than `s` the unsigned subtraction would wrap
// round and substr would throw.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// A line of blanks alone counts as a comment too. Where blank lines are forbidden, a test has to
// check for them before it calls this.
bool IsComment(const std::string& line) { return TrimBlanks(line).empty() || TrimBlanks(line)[0] == '#'; }

// ---------------------------------------------------------------- catalogue ids

TEST(CatalogueIds, MatchTheShippedFolders) {
    EXPECT_EQ(CatalogueModelIds().size(), 92u);
    EXPECT_EQ(CatalogueHeadIds().size(), 18u);
    // Compared as sorted lists and not as sets, so a repeated id fails as surely as a missing or
    // surplus one.
    EXPECT_EQ(Sorted(CatalogueModelIds()), SortedFolderNames(kData / "models"));
    EXPECT_EQ(Sorted(CatalogueHeadIds()), SortedFolderNames(kData / "heads"));
}

// ---------------------------------------------------------------- entry bytes

TEST(EntryBytes, RenderWareHeadersExactLengthAndPerName) {
    // Lengths 0 and 5 are shorter than a single 12-byte chunk header, so the result must be cut in
    // the middle of a header and still have exactly the length asked for.
    for (std::size_t len : {0u, 5u, 40u, 47u, 100u, 4096u}) {
        EXPECT_EQ(EntryBytes("cop.DFF", len).size(), len);
        EXPECT_EQ(EntryBytes("COP.TXD", len).size(), len);
        EXPECT_EQ(EntryBytes("ped.ifp", len).size(), len);
    }
    const std::string dff = EntryBytes("cop.DFF", 3000);
    EXPECT_EQ(U32(dff, 0), 0x10u);      // Clump
    // A chunk header is 12 bytes (type, size, version) and its size field leaves the header itself
    // out: 3000 - 12 = 2988.
    EXPECT_EQ(U32(dff, 4), 3000u - 12);  // size of the rest
    EXPECT_EQ(U32(dff, 12), 0x01u);     // its struct

    const std::string txd = EntryBytes("COP.TXD", 3000);
    EXPECT_EQ(U32(txd, 0), 0x16u);  // Texture dictionary
    EXPECT_EQ(U32(txd, 4), 3000u - 12);
    EXPECT_EQ(U32(txd, 12), 0x01u);  // struct of 4 bytes: texture count, device
    EXPECT_EQ(U32(txd, 16), 4u);
    // The version is the third field of a header: byte 8 for the outer chunk, and 12 + 8 = 20 for
    // the struct that starts at byte 12.
    EXPECT_EQ(U32(txd, 8), U32(txd, 20));  // one version stamp per stream

    EXPECT_TRUE(EntryBytes("cop.DFF", 3000) == dff) << "deterministic";
    // The archives depend on this: txd.img lists its dictionaries in lower case, yet must hold the
    // same bytes as the mixed-case records of gta3.img.
    EXPECT_TRUE(EntryBytes("cop.dff", 3000) == dff) << "the game's spelling of a name does not change its bytes";
    EXPECT_FALSE(EntryBytes("swat.DFF", 3000) == dff);
    // The first 40 bytes are left out, so the two names have to make a difference further on in
    // the data, not just near the start.
    EXPECT_FALSE(EntryBytes("COP.TXD", 3000).substr(40) == EntryBytes("SWAT.TXD", 3000).substr(40));
}

// ---------------------------------------------------------------- the sample game

class SampleGame : public TempFolder {
protected:
    void Write(const Options& options = {}) { WriteSampleGame(root_, options); }
};

TEST_F(SampleGame, Gta3ArchiveHoldsEveryCatalogueIdDenselyPacked) {
    Write();
    const fs::path dir = root_ / "models" / "gta3.dir";
    const std::vector<DirRecord> records = ReadDir(dir);
    const std::string img = ReadFileBytes(root_ / "models" / "gta3.img");

    const std::vector<LayoutRecord> layout = SampleGta3Layout();
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(layout.size(), records.size()) << "what the builder says it wrote is what is on disk";

    std::set<std::string> dffs, txds, names;
    // The sector where the next record must begin. A record at offset 0 with size 2 sets it to 2,
    // so a gap or an overlap shows at the very next record.
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DirRecord& r = records[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.name, layout[i].name);
        EXPECT_EQ(r.offset, next) << "densely packed";
        EXPECT_GE(r.size, 1u);
        EXPECT_LE(r.size, 3u);
        EXPECT_EQ(std::int64_t(r.size), layout[i].size);
        next = r.offset + r.size;
        // Names are lowered before they are inserted, so "COP.TXD" and "cop.txd" would count as
        // the same name and fail.
        EXPECT_TRUE(names.insert(ToLower(r.name)).second) << "one record per name";
        if (auto s = GameStem(r.name, "dff"); !s.empty()) dffs.insert(s);
        if (auto s = GameStem(r.name, "txd"); !s.empty()) txds.insert(s);

        const std::size_t used = std::size_t(layout[i].bytes);
        // Stops the test before `used` can pass the end of the record's sectors, where the
        // subtraction for the padding would wrap. With 2 sectors and 3000 bytes used, 4096 - 3000
        // = 1096 zero bytes must follow.
        ASSERT_LE(used, std::size_t(r.size) * 2048);
        const std::string entry = img.substr(std::size_t(r.offset) * 2048, std::size_t(r.size) * 2048);
        // Comparing inside EXPECT_TRUE keeps a failure from printing kilobytes of binary data;
        // SCOPED_TRACE already names the record.
        EXPECT_TRUE(entry.substr(0, used) == EntryBytes(r.name, used)) << "the entry's bytes";
        EXPECT_TRUE(entry.substr(used) == std::string(entry.size() - used, '\0')) << "zero padding";
    }
    // After the loop `next` is the end of the last record, so the image may have neither missing
    // nor trailing sectors.
    EXPECT_EQ(img.size(), std::size_t(next) * 2048);

    // The stems were lowered by GameStem, so these lookups also require the catalogue ids to be in
    // lower case.
    for (const auto& id : CatalogueModelIds()) {
        EXPECT_TRUE(dffs.count(id)) << id << ".dff";
        EXPECT_TRUE(txds.count(id)) << id << ".txd";
    }
    for (const auto& id : CatalogueHeadIds()) {
        EXPECT_TRUE(dffs.count(id)) << id << ".dff";
        EXPECT_TRUE(txds.count(id)) << id << ".txd";
    }
    // The stock mixed spelling, and records the catalogue does not know.
    EXPECT_TRUE(names.count("cop.dff") && names.count("cop.txd"));
    // Looks for the exact spelling on disk. The set `names` is lowered and could not tell
    // "COP.TXD" from "cop.txd".
    auto has = [&](const std::string& exact) {
        return std::any_of(records.begin(), records.end(), [&](const DirRecord& r) { return r.name == exact; });
    };
    EXPECT_TRUE(has("COP.TXD"));
    EXPECT_TRUE(has("cop.DFF"));
    EXPECT_TRUE(has("asukah.dff"));
    EXPECT_TRUE(has("bus.dff"));
    EXPECT_TRUE(has("generic.col"));
    EXPECT_TRUE(has("ped.ifp"));
    // A .dff and a .txd for each id make 2 * (92 + 18) = 220 records; more than that means
    // unrelated records are present as well.
    EXPECT_GT(records.size(), 2 * (CatalogueModelIds().size() + CatalogueHeadIds().size()));
}

TEST_F(SampleGame, TxdArchiveHoldsEveryDictionaryInLowerCase) {
    Write();
    const std::vector<DirRecord> gta3 = ReadDir(root_ / "models" / "gta3.dir");
    const std::vector<DirRecord> txd = ReadDir(root_ / "models" / "txd.dir");
    const std::string gta3Img = ReadFileBytes(root_ / "models" / "gta3.img");
    const std::string txdImg = ReadFileBytes(root_ / "models" / "txd.img");

    // Holds pointers into `gta3`, which is const and outlives them, so the archive order is kept
    // without copying records.
    std::vector<const DirRecord*> dictionaries;
    for (const auto& r : gta3)
        if (EndsWithNoCase(r.name, ".txd")) dictionaries.push_back(&r);
    ASSERT_EQ(txd.size(), dictionaries.size());
    std::uint32_t next = 0;
    // Record i must be dictionary i of gta3, in the same order. The byte comparison covers whole
    // sectors, so a different size or different padding fails too.
    for (std::size_t i = 0; i < txd.size(); ++i) {
        SCOPED_TRACE(txd[i].name);
        EXPECT_EQ(txd[i].name, ToLower(dictionaries[i]->name));
        // 19 + 4 = 23 characters leave one byte of the 24-byte name field for the NUL.
        EXPECT_LE(txd[i].name.size(), 19u + 4u);
        EXPECT_EQ(txd[i].offset, next);
        next += txd[i].size;
        // The game copies the dictionaries: the same bytes as in gta3.img.
        EXPECT_TRUE(txdImg.substr(std::size_t(txd[i].offset) * 2048, std::size_t(txd[i].size) * 2048) ==
                    gta3Img.substr(std::size_t(dictionaries[i]->offset) * 2048,
                                   std::size_t(dictionaries[i]->size) * 2048));
    }
    EXPECT_EQ(txdImg.size(), std::size_t(next) * 2048);
}

TEST_F(SampleGame, OptionsLeaveOutWhatTheyName) {
    Write();
    EXPECT_TRUE(fs::is_regular_file(root_ / "gta3.exe"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "models" / "txd.img"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "models" / "generic" / "player.bmp"));
    EXPECT_EQ(ListFiles(root_ / "skins").size(), 2u);
    // "BM" is the signature that opens every Windows bitmap file.
    for (const auto& f : ListFiles(root_ / "skins")) EXPECT_EQ(ReadFileBytes(f).substr(0, 2), "BM");

    // A second folder, since the full sample just written to root_ already holds the files whose
    // absence is checked here.
    const fs::path bare = root_ / "bare";
    Options none;
    none.withTxdImg = false;
    none.withSkins = false;
    none.withPlayerBmp = false;
    WriteSampleGame(bare, none);
    EXPECT_TRUE(fs::is_regular_file(bare / "models" / "gta3.img"));
    EXPECT_FALSE(fs::exists(bare / "models" / "txd.img"));
    EXPECT_FALSE(fs::exists(bare / "models" / "txd.dir"));
    EXPECT_FALSE(fs::exists(bare / "skins"));
    EXPECT_FALSE(fs::exists(bare / "models" / "generic" / "player.bmp"));
    EXPECT_TRUE(fs::is_regular_file(bare / "data" / "ped.dat"));
}

TEST_F(SampleGame, PedStatsHas35RecordsInTheGamesOrder) {
    Write();
    const std::vector<std::string> lines = CrLfLines(root_ / "data" / "pedstats.dat");
    const std::vector<std::string> order = {
        "STAT_PLAYER", "STAT_COP", "STAT_MEDIC", "STAT_FIREMAN", "STAT_GANG1", "STAT_GANG2", "STAT_GANG3",
        "STAT_GANG4", "STAT_GANG5", "STAT_GANG6", "STAT_GANG7", "STAT_STREET_GUY", "STAT_SUIT_GUY",
        "STAT_SENSIBLE_GUY", "STAT_GEEK_GUY", "STAT_OLD_GUY", "STAT_TOUGH_GUY", "STAT_STREET_GIRL",
        "STAT_SUIT_GIRL", "STAT_SENSIBLE_GIRL", "STAT_GEEK_GIRL", "STAT_OLD_GIRL", "STAT_TOUGH_GIRL",
        "STAT_TRAMP_MALE", "STAT_TRAMP_FEMALE", "STAT_TOURIST", "STAT_PROSTITUTE", "STAT_CRIMINAL",
        "STAT_BUSKER", "STAT_TAXIDRIVER", "STAT_PSYCHO", "STAT_STEWARD", "STAT_SPORTSFAN", "STAT_SHOPPER",
        "STAT_OLDSHOPPER"};
    std::vector<std::string> names;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0][0], '#') << "a commented header";
    for (const auto& line : lines) {
        // Has to come before IsComment, which takes a blank line for a comment and would let it
        // pass unnoticed.
        ASSERT_FALSE(TrimBlanks(line).empty()) << "no blank lines in pedstats.dat";
        if (IsComment(line)) continue;
        const std::vector<std::string> f = SplitTokens(line, " \t");
        // An ASSERT, because the checks below index up to f[9].
        ASSERT_EQ(f.size(), 10u) << line;
        names.push_back(f[0]);
        for (int i : {1, 2, 7, 8}) EXPECT_NE(f[i].find('.'), std::string::npos) << "a real: " << line;
        // Digits alone rule out a sign, so together with the check below the last field lies
        // between 0 and 255.
        for (int i : {3, 4, 5, 6, 9}) EXPECT_EQ(f[i].find_first_not_of("0123456789"), std::string::npos) << line;
        EXPECT_LE(std::stoi(f[9]), 255);
    }
    // One comparison covers the count, the order and any repeated or misspelled name.
    EXPECT_EQ(names, order);
}

TEST_F(SampleGame, PedDatHas21BlocksOfHeadThreatAvoid) {
    Write();
    const std::vector<std::string> lines = CrLfLines(root_ / "data" / "ped.dat");
    const std::vector<std::string> types = {
        "PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "CIVMALE", "CIVFEMALE", "COP", "GANG1", "GANG2", "GANG3", "GANG4",
        "GANG5", "GANG6", "GANG7", "GANG8", "GANG9", "EMERGENCY", "FIREMAN", "CRIMINAL", "SPECIAL", "PROSTITUTE"};
    const std::vector<std::string> known = CrLfLines(kData / "threatavoid.kwf");
    std::vector<std::string> heads;
    int comments = 0;
    // One pass handles a comment or a whole block of three lines. A head at i = 1 has Threat at 2
    // and Avoid at 3; `i += 2` and the loop's own step then lead to 4. A comment inside a block
    // therefore fails the indent check.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i][0] == '#') {
            ++comments;
            continue;
        }
        // A head line: the name, a space, five reals.
        const std::vector<std::string> f = SplitTokens(lines[i], " ");
        ASSERT_EQ(f.size(), 6u) << lines[i];
        EXPECT_EQ(FirstField(lines[i]), f[0]);
        heads.push_back(f[0]);
        // Both following lines must exist before they are indexed; a head too near the end of the
        // file stops the test here.
        ASSERT_LT(i + 2, lines.size());
        const std::vector<std::string> threat = SplitTokens(lines[i + 1], " \t");
        const std::vector<std::string> avoid = SplitTokens(lines[i + 2], " \t");
        EXPECT_TRUE(lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t') << "indented";
        EXPECT_EQ(lines[i + 2][0], '\t');
        ASSERT_FALSE(threat.empty());
        ASSERT_FALSE(avoid.empty());
        EXPECT_EQ(threat[0], "Threat");
        EXPECT_EQ(avoid[0], "Avoid");
        // Starts at 1 to pass over the keyword. A line with the keyword alone is valid and means
        // an empty list.
        for (std::size_t k = 1; k < threat.size(); ++k)
            EXPECT_NE(std::find(known.begin(), known.end(), threat[k]), known.end()) << threat[k];
        for (std::size_t k = 1; k < avoid.size(); ++k)
            EXPECT_NE(std::find(known.begin(), known.end(), avoid[k]), known.end()) << avoid[k];
        i += 2;
    }
    EXPECT_EQ(heads, types);
    EXPECT_GE(comments, 1);
}

TEST_F(SampleGame, PedGroupsHas31GroupsOfEightDefaultPeds) {
    Write();
    const std::vector<std::string> lines = CrLfLines(root_ / "data" / "pedgrp.dat");
    const std::vector<std::string> expectedNames = {
        "default", "redlight", "redlight night", "little italy", "little italy night", "china town",
        "china town night", "docks", "docks night", "projects", "projects night", "industrial",
        "industrial night", "south area", "south area night", "stadium", "stadium night", "hospital",
        "hospital night", "construction site", "construction site night", "shopping", "shopping night",
        "university", "university night", "park", "park night", "airport", "airport night", "swanksville",
        "swanksville night"};
    const std::vector<std::string> models = CatalogueModelIds();
    std::vector<std::string> groups;
    for (const auto& line : lines) {
        if (line.empty() || line[0] == '#') continue;
        const auto hash = line.find("\t# ");
        // Must stop the test: npos + 3 would wrap to 2, and the group name would be cut from the
        // wrong place.
        ASSERT_NE(hash, std::string::npos) << line;
        // The marker is three characters long (tab, '#', blank), so + 3 lands on the name. The
        // rest of the line is taken whole because names such as "redlight night" contain blanks.
        groups.push_back(line.substr(hash + 3));
        const std::vector<std::string> peds = SplitTokens(line.substr(0, hash), ", \t");
        ASSERT_EQ(peds.size(), 8u) << line;
        EXPECT_NE(line.find(",\t"), std::string::npos) << "a comma and tabs between names";
        for (const auto& p : peds) {
            EXPECT_NE(std::find(models.begin(), models.end(), p), models.end()) << p;
            // Being in the catalogue is not enough: these four must not appear in any group.
            EXPECT_TRUE(p != "cop" && p != "swat" && p != "fbi" && p != "army") << p;
        }
    }
    EXPECT_EQ(groups, expectedNames);
}

TEST_F(SampleGame, DefaultIdeHas83PedLinesInItsPedsSection) {
    Write();
    const std::vector<std::string> lines = CrLfLines(root_ / "data" / "default.ide");
    std::vector<std::string> sections;
    // Empty between sections; otherwise the name of the open one. The first line outside a section
    // that is not a comment opens the next section, and "end" closes it.
    std::string current;
    std::vector<std::vector<std::string>> peds;
    int commentedPeds = 0;
    bool rangeHeader = false;
    for (const auto& line : lines) {
        // Comments are handled before the section logic, so they neither open a section nor count
        // as ped rows. Those inside peds that mention "busker" are counted apart from the 83 rows.
        if (line[0] == '#') {
            rangeHeader = rangeHeader || line.find("peds 0-89") != std::string::npos;
            if (current == "peds" && line.find("busker") != std::string::npos) ++commentedPeds;
            continue;
        }
        if (current.empty()) {
            current = line;
            sections.push_back(line);
            continue;
        }
        if (line == "end") {
            current.clear();
            continue;
        }
        if (current == "peds") peds.push_back(SplitTokens(line, ", "));
    }
    // A last section without its "end" would leave the name standing here.
    EXPECT_TRUE(current.empty()) << "every section is closed";
    EXPECT_EQ(sections, (std::vector<std::string>{"objs", "hier", "cars", "peds"}));
    EXPECT_TRUE(rangeHeader);
    EXPECT_EQ(commentedPeds, 4);

    ASSERT_EQ(peds.size(), 83u);
    const std::vector<std::string> walk = CrLfLines(kData / "WalkStyles.kwf");
    const std::vector<std::string> models = CatalogueModelIds();
    std::set<std::string> stats, types;
    // Stat names and ped types are gathered from the sample's own files, so the rows below are
    // tested against what the same run wrote. Head lines in ped.dat are the ones that start with
    // neither '#' nor an indent.
    for (const auto& line : CrLfLines(root_ / "data" / "pedstats.dat"))
        if (!IsComment(line)) stats.insert(SplitTokens(line, " ")[0]);
    for (const auto& line : CrLfLines(root_ / "data" / "ped.dat"))
        if (line[0] != '#' && line[0] != ' ' && line[0] != '\t') types.insert(SplitTokens(line, " ")[0]);
    ASSERT_EQ(stats.size(), 35u);
    ASSERT_EQ(types.size(), 21u);
    // The row index doubles as the expected id, so the rows must run from 0 to 82 in order without
    // a gap.
    for (std::size_t id = 0; id < peds.size(); ++id) {
        const auto& f = peds[id];
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0], std::to_string(id));
        EXPECT_EQ(f[1], f[2]) << "the texture dictionary has the model's name";
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(f[4].rfind("STAT_", 0), 0u);
        EXPECT_NE(std::find(walk.begin(), walk.end(), f[5]), walk.end()) << f[5];
        EXPECT_EQ(f[6].find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(stats.count(f[4])) << "a record of the sample's pedstats.dat: " << f[4];
        EXPECT_TRUE(types.count(f[3])) << "a ped type of the sample's ped.dat: " << f[3];
        // Row 0 ("null") and rows 26 to 29 are not looked up in the catalogue; the other 78 must
        // be.
        const bool special = id >= 26 && id <= 29;
        if (id > 0 && !special) {
            EXPECT_NE(std::find(models.begin(), models.end(), f[1]), models.end()) << f[1];
        }
    }
    EXPECT_EQ(peds[0][1], "null");
    EXPECT_EQ(peds[1][1], "cop");
    EXPECT_EQ(peds[26][1], "special01");
    EXPECT_EQ(peds[82][1], "cas_wom");
}

// ---------------------------------------------------------------- archives from a layout

TEST_F(TempFolder, WriteFullSizeArchiveFollowsTheTable) {
    fs::create_directories(root_);
    const fs::path tsv = root_ / "layout.tsv";
    // The stream is a temporary and closes at the end of this statement, so the table is complete
    // on disk before it is read. Sectors: radar00 takes 0 and 1, plaster none, cop 2, gap.dff 5,
    // and nothing claims 3 and 4.
    std::ofstream(tsv, std::ios::binary) << "# name\toffset\tsize\tbytes\tfolder\n"
                                            "radar00.txd\t0\t2\t3000\tradar\n"
                                            "plaster.dff\t2\t0\t0\tpeds\n"
                                            "cop.DFF\t2\t1\t2048\tpeds\n"
                                            "gap.dff\t5\t1\t100\tpeds\n";
    WriteFullSizeArchive(root_ / "big", tsv);
    const std::vector<DirRecord> dir = ReadDir(root_ / "big.dir");
    ASSERT_EQ(dir.size(), 4u);
    EXPECT_EQ(dir[1].name, "plaster.dff");
    // A record of size 0 keeps its directory entry and may share offset 2 with the next record
    // without counting as an overlap.
    EXPECT_EQ(dir[1].size, 0u);
    EXPECT_EQ(dir[3].offset, 5u);
    const std::string img = ReadFileBytes(root_ / "big.img");
    // The image ends with the last record: offset 5 + size 1 = 6 sectors, the unclaimed ones
    // included.
    ASSERT_EQ(img.size(), 6u * 2048);
    EXPECT_TRUE(img.substr(0, 3000) == EntryBytes("radar00.txd", 3000));
    EXPECT_TRUE(img.substr(3000, 4096 - 3000) == std::string(1096, '\0'));
    EXPECT_TRUE(img.substr(4096, 2048) == EntryBytes("cop.DFF", 2048));
    EXPECT_TRUE(img.substr(3 * 2048, 2 * 2048) == std::string(4096, '\0')) << "a gap is zeros";
    EXPECT_TRUE(img.substr(5 * 2048, 100) == EntryBytes("gap.dff", 100));
}

TEST_F(TempFolder, LayoutErrorsNameTheLine) {
    fs::create_directories(root_);
    const fs::path tsv = root_ / "layout.tsv";
    // The number in the message counts comment lines too: the header is 1, the good record 2 and
    // the bad offset 3.
    std::ofstream(tsv, std::ios::binary) << "# header\nok.dff\t0\t1\t10\tx\nbad.dff\tzero\t1\t10\tx\n";
    try {
        ReadLayout(tsv);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    // Opening the file again truncates it, so the earlier bad record is gone. Now both records
    // claim sector 0, and building the archive must throw.
    std::ofstream(tsv, std::ios::binary) << "a.dff\t0\t1\t10\tx\nb.dff\t0\t1\t10\tx\n";
    EXPECT_THROW(WriteFullSizeArchive(root_ / "overlap", tsv), Error);
}

TEST(Layout, StockTableReads3856Records) {
    const fs::path shared = SharedDataFolder();
    // The skip returns from the test, so nothing below runs with an empty path.
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
    const std::vector<LayoutRecord> layout = ReadLayout(shared / "gta3-img-layout.tsv");
    ASSERT_EQ(layout.size(), 3856u);
    std::int64_t next = 0;
    for (const auto& r : layout) {
        EXPECT_EQ(r.offset, next) << r.name;
        EXPECT_LE(r.name.size(), 23u);
        next = r.offset + r.size;
    }
    // Every catalogue id is in the stock archive, so a full-size game has them all.
    std::set<std::string> stems;
    // Holds whole names in lower case, extension included, which is why the lookups below append
    // ".dff" and ".txd".
    for (const auto& r : layout) stems.insert(ToLower(r.name));
    for (const auto& ids : {CatalogueModelIds(), CatalogueHeadIds()}) {
        for (const auto& id : ids) {
            EXPECT_TRUE(stems.count(id + ".dff")) << id;
            EXPECT_TRUE(stems.count(id + ".txd")) << id;
        }
    }
}

TEST_F(TempFolder, CopyInstallationCopiesTheCatalogue) {
    CopyInstallation(kData, root_ / "install");
    EXPECT_EQ(SortedFolderNames(root_ / "install" / "data" / "models"), SortedFolderNames(kData / "models"));
    EXPECT_EQ(SortedFolderNames(root_ / "install" / "data" / "heads"), SortedFolderNames(kData / "heads"));
    EXPECT_EQ(ReadFileBytes(root_ / "install" / "data" / "models" / "army" / "model.des"),
              ReadFileBytes(kData / "models" / "army" / "model.des"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "install" / "data" / "preview.bmp"));
}

}  // namespace

// ---------------------------------------------------------------- through the tool's readers

class SampleThroughTool : public TempFolder {
protected:
    // Writes a game and an installation side by side, as the loaders take both folders. Appending
    // "" gives the game path a trailing separator; the install path has none.
    void SetUp() override {
        TempFolder::SetUp();
        WriteSampleGame(root_ / "game");
        CopyInstallation(kData, root_ / "install");
        // The game's "Data" is spelled "data" by the sample.
        folders_ = Folders::For((root_ / "install").string(), (root_ / "game" / "").string());
    }
    std::string Bytes(const char* name) { return ReadFileBytes(root_ / "game" / "data" / name); }
    Folders folders_;
    // Shared by all four loads, so a single check afterwards covers whatever any of them reported.
    Problems problems_;
};

TEST_F(SampleThroughTool, LoadsWithoutProblemsAndSavesUnchanged) {
    PedStatCollection stats;
    TextCollection threatNames, groupPedNames, walkStyles;
    PedBehaviorCollection behaviors;
    PedGroupCollection groups;
    PedDefaultCollection defaults;
    LoadPedStats(folders_.game, stats, problems_);
    LoadPedBehaviors(folders_.install, folders_.game, threatNames, behaviors, problems_);
    LoadPedGroups(folders_.install, folders_.game, groupPedNames, groups, problems_);
    LoadPedDefaults(folders_.install, folders_.game, walkStyles, defaults, problems_);
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);

    EXPECT_EQ(stats.Count(), 35u);
    EXPECT_EQ(threatNames.Count(), 26u);
    EXPECT_EQ(behaviors.Count(), 16u);  // the 21 types but PLAYER1-4 and SPECIAL
    EXPECT_EQ(groups.Count(), 31u);
    EXPECT_EQ(groupPedNames.Count(), 92u - 18u);
    EXPECT_EQ(walkStyles.Count(), 25u);
    EXPECT_EQ(defaults.Count(), 82u);  // ids 1-82; 0 is the player's line
    for (const auto& g : groups)
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(groupPedNames.Has(g.value.sPeds[k])) << g.key;
    // The collections were loaded from separate files; each default must refer to a stat and a
    // walk style that the other loads really found.
    for (const auto& d : defaults) {
        EXPECT_TRUE(stats.Has(d.value.sStat)) << d.key;
        EXPECT_TRUE(walkStyles.Has(d.value.sAnim)) << d.key;
    }
    for (const auto& b : behaviors) {
        for (const auto& t : b.value.Threats) EXPECT_TRUE(threatNames.Has(t.key)) << b.key << ": " << t.key;
        for (const auto& a : b.value.Avoids) EXPECT_TRUE(threatNames.Has(a.key)) << b.key << ": " << a.key;
    }

    // Laid out as the tool writes them: a save without an edit changes no byte.
    const std::string ped = Bytes("ped.dat"), grp = Bytes("pedgrp.dat"), ide = Bytes("default.ide");
    // The saves write into the same game folder, so the old bytes had to be read into memory
    // first; read afterwards, the files would be compared with themselves. The stats are loaded
    // but not saved here.
    SavePedBehaviors(folders_.game, behaviors);
    SavePedGroups(folders_.game, groups);
    SavePedDefaults(folders_.game, defaults);
    EXPECT_TRUE(Bytes("ped.dat") == ped);
    EXPECT_TRUE(Bytes("pedgrp.dat") == grp);
    EXPECT_TRUE(Bytes("default.ide") == ide);
}
