// The IMG archive pair: reading the directory, renaming, extracting, appending.
#include "archive/archive.h"

#include <cstring>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/faults.h"
#include "fixture.h"
#include "support/archives.h"

namespace kerb {
namespace {

using namespace kerb::test;
using ::testing::HasSubstr;
using kerb::testing::AppendFile;
using kerb::testing::CheckCanAppendFile;
using kerb::testing::ExtractEntryTo;
using kerb::testing::ReadArchive;

// Gives each test a fresh temporary folder and an archive that has read nothing yet. A test writes
// raw bytes with Write, loads them with ReadArchive, and then compares both the bytes on disk and
// the entries in memory. The members are public because the lambdas in RefusedAppendsChangeNothing
// reach them through an ArchiveTest reference, which protected access would not allow.
class ArchiveTest : public ::testing::Test {
public:
    fs::path Dir() const { return tmp.path() / "models" / "gta3.dir"; }
    fs::path Img() const { return tmp.path() / "models" / "gta3.img"; }
    // The path shared by the pair, without an extension, as ReadArchive takes it.
    std::string Base() const { return (tmp.path() / "models" / "gta3").string(); }
    // Replaces both files whole. Entries already read stay as they were until the test calls
    // ReadArchive again.
    void Write(const std::string& dirBytes, const std::string& imgBytes) {
        WriteBytes(Dir(), dirBytes);
        WriteBytes(Img(), imgBytes);
    }
    // Sources go to a folder of their own beside models, so preparing one leaves the archive pair
    // alone.
    std::string Source(const std::string& name, const std::string& bytes) {
        fs::path p = tmp.path() / "src" / name;
        WriteBytes(p, bytes);
        return p.string();
    }
    TempFolder tmp;
    modArchive archive;
};

// --- ReadDirectory -----------------------------------------------------------

TEST_F(ArchiveTest, ReadsOneEntryPerWholeRecordKeyedByIndex) {
    // A partial last record is dropped without an error: 2 records and 31 torn bytes make 95 bytes
    // and still give 2 entries. The keys are positions counted from zero, written in decimal.
    struct Case {
        std::size_t records;
        std::size_t tornBytes;  // bytes of a partial last record
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{5, 0}, Case{2, 8}, Case{2, 16}, Case{2, 31}}) {
        std::string d;
        for (std::size_t i = 0; i < c.records; ++i) {
            std::string name = "e";
            name += std::to_string(i);
            d += Record(int(i), 1, name + ".dff");
        }
        d += std::string(c.tornBytes, 'x');
        // The image is empty although each record claims one sector, so reading the directory must
        // not check records against the image.
        Write(d, "");
        ReadArchive(archive, Base());
        SCOPED_TRACE("records " + std::to_string(c.records) + " + " + std::to_string(c.tornBytes));
        ASSERT_EQ(archive.colDirEntries().Count(), c.records);
        for (std::size_t i = 0; i < c.records; ++i) {
            const clsImgFile& e = archive.colDirEntries().Get(std::to_string(i));
            EXPECT_EQ(e.sId, std::to_string(i));
            EXPECT_EQ(e.lOffset, int(i));
        }
    }
}

// sName gives the name at the full width of the field, with the removed bytes made up by spaces at
// the end. The nine bytes of the second case lose one NUL and come back as eight characters and 16
// spaces.
TEST_F(ArchiveTest, ReadsFieldsLittleEndianAndNamesWithoutTheirNuls) {
    struct Case {
        std::string field;  // raw 24-byte name field (NUL-padded by Record)
        std::string name;   // sName as read
    };
    const Case cases[] = {
        {"cop.DFF", "cop.DFF"},
        {"ab\0cd.dff"s, "abcd.dff"},               // bytes after the first NUL are kept
        {"x\x10y.txd", "xy.txd"},                  // code 16 goes too
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},  // all 24 used, no terminator
        {"", ""},
    };
    std::string d;
    // The four bytes of 0x01020304 all differ, so a reader with the wrong byte order would give
    // 0x04030201 and be noticed.
    for (const auto& c : cases) d += Record(0x01020304, 0x7FFFFFFF, c.field);
    // Both fields are signed and negative values are read as they stand. It is extraction that
    // refuses them, as a later test shows.
    d += Record(-2, -1, "neg.dff");
    Write(d, "");
    ReadArchive(archive, Base());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& e = archive.colDirEntries().At(i);
        std::string padded = cases[i].name + std::string(24 - cases[i].name.size(), ' ');
        EXPECT_EQ(e.sName(), padded) << i;
        EXPECT_EQ(e.lOffset, 0x01020304);
        EXPECT_EQ(e.lSize, 0x7FFFFFFF);
    }
    // Position 5 is the negative record, which follows the five cases.
    EXPECT_EQ(archive.colDirEntries().At(5).lOffset, -2);
    EXPECT_EQ(archive.colDirEntries().At(5).lSize, -1);
}

// The paths kept must have the spelling found on disk. On a file system that tells case apart,
// models/gta3.dir would not name these files.
TEST_F(ArchiveTest, FindsTheDirectoryWhateverItsLetterCase) {
    WriteBytes(tmp.path() / "MODELS" / "GTA3.DIR", Record(0, 1, "cop.dff"));
    WriteBytes(tmp.path() / "MODELS" / "GTA3.IMG", std::string(2048, 'c'));
    WriteBytes(tmp.path() / "gta3.exe", "");
    archive.ReadDirectory(GameFolder::Open(tmp.path().string())->Archive(GameArchive::Models));
    ASSERT_EQ(archive.colDirEntries().Count(), 1u);
    EXPECT_EQ(archive.DirFile(), tmp.path() / "MODELS" / "GTA3.DIR");
    EXPECT_EQ(archive.ImgFile(), tmp.path() / "MODELS" / "GTA3.IMG");
}

// The message has to hold both the file and the reason, so that a user can tell which path was
// tried.
TEST_F(ArchiveTest, MissingDirectoryIsAnErrorNamingIt) {
    try {
        ReadArchive(archive, Base());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("gta3.dir"));
        EXPECT_THAT(e.what(), HasSubstr("does not exist"));
    }
}

// --- RenameEntry -------------------------------------------------------------

TEST_F(ArchiveTest, RenamesMatchingRecordsInPlacePaddedWithSpaces) {
    // The records on both sides would show a write at the wrong place. The middle record starts at
    // byte 32 and its name at byte 40, so just bytes 40 to 63 may change; offset 3 and size 4
    // stay. The new name is filled up with spaces, not with NULs as in the record it replaces.
    const std::string other = Record(9, 9, "other.txd");
    Write(other + Record(3, 4, "abcdefgh") + other, "");
    ReadArchive(archive, Base());
    ASSERT_EQ(archive.colDirEntries().At(1).sName(), "abcdefgh" + std::string(16, ' '));

    EXPECT_EQ(archive.RenameEntry("ABCDEFGH", "newname.old1"), 1);

    const std::string expected = other + I32(3) + I32(4) + "newname.old1" + std::string(12, ' ') + other;
    EXPECT_EQ(Bytes(Dir()), expected);
    EXPECT_EQ(archive.colDirEntries().At(1).sName(), "newname.old1" + std::string(12, ' '));
}

// Each case has one record, so RenameEntry must return 1 or 0. When nothing matches, the file must
// stay the same byte for byte, padding included.
TEST_F(ArchiveTest, RenameMatchesTheWholeNameWithoutRegardToCase) {
    struct Case {
        std::string field;    // raw name field of the one record
        std::string oldName;  // looked for
        bool renamed;
    };
    const Case cases[] = {
        {"COP.TXD", "cop.txd", true},
        {"cop.txd", "COP.TXD", true},
        {"cop.txd", "cop", false},              // the whole name, not a prefix
        {"cop.txd.old", "cop.txd", false},
        {"cop.txd", " cop.txd", false},         // spaces are ignored on the record's side only
        {"ab\0cd.dff"s, "ab", false},           // bytes after a NUL are part of the name
        {"ab\0cd.dff"s, "abcd.dff", true},
        {" \0 cop.txd \0"s, "cop.txd", true},   // NULs go before the spaces are trimmed
        {"cop.txd", "cop.txd ", false},
        {"cop.txd x", "cop.txd", false},
        {"co p.txd", "CO P.TXD", true},
        {"", "", true},                          // an empty name equals the empty name
        {"cop.txd", "", false},
    };
    // Both with the directory's collection built and without it.
    for (bool built : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.oldName + (built ? " (built)" : ""));
            Write(Record(1, 2, c.field), "");
            const std::string before = Bytes(Dir());
            ReadArchive(archive, Base());
            // In the first pass the test does not touch colDirEntries until the rename is done; in
            // the second it asks for it beforehand. The result must not depend on that order.
            if (built) {
                ASSERT_EQ(archive.colDirEntries().Count(), 1u);
            }
            EXPECT_EQ(archive.RenameEntry(c.oldName, "x.old"), c.renamed ? 1 : 0);
            // A renamed record keeps offset 1 and size 2, and its name field is the 5 letters of
            // x.old and 19 spaces.
            const std::string expected = c.renamed ? I32(1) + I32(2) + "x.old" + std::string(19, ' ') : before;
            EXPECT_EQ(Bytes(Dir()), expected);
            // Memory must follow the file. An unrenamed entry is compared after its NULs and outer
            // spaces are removed, since sName carries padding that the raw field does not.
            EXPECT_EQ(TrimSpaces(archive.colDirEntries().At(0).sName()), c.renamed ? "x.old" : TrimSpaces(StripNulls(c.field)));
        }
    }
}

TEST_F(ArchiveTest, RenamesEveryRecordOfTheNameAndCutsLongNames) {
    Write(Record(0, 1, "cop.dff") + Record(1, 1, "army.dff") + Record(2, 1, "COP.DFF"), "");
    ReadArchive(archive, Base());
    const std::string longName = "a-name-longer-than-24-characters.dff.old";
    EXPECT_EQ(archive.RenameEntry("cop.dff", longName), 2);
    const std::string cut = longName.substr(0, 24);
    EXPECT_EQ(Bytes(Dir()), I32(0) + I32(1) + cut + Record(1, 1, "army.dff") + I32(2) + I32(1) + cut);
}

TEST_F(ArchiveTest, RenameNeverShortensOrCreatesFiles) {
    // A record past the ones read (a torn tail) must survive a rename.
    Write(Record(0, 1, "cop.dff") + "tail", "");
    ReadArchive(archive, Base());
    archive.RenameEntry("cop.dff", "cop.dff.old");
    EXPECT_EQ(Bytes(Dir()), I32(0) + I32(1) + "cop.dff.old" + std::string(13, ' ') + "tail");

    // The entry in memory is called cop.dff.old by now, so the name is found and the rename gets
    // as far as the file. A missing directory must then raise an error and not be created anew.
    fs::remove(Dir());
    EXPECT_THROW(archive.RenameEntry("cop.dff.old", "y"), Error);
    EXPECT_FALSE(fs::exists(Dir()));
}

// Entries in memory may change once the write has succeeded and no sooner. Otherwise a retry would
// look for cop.dff, find cop.dff.old in memory and change nothing, while the file still held the
// old name.
TEST_F(ArchiveTest, FailedRenameLeavesFileAndMemoryAsTheyWere) {
    Write(Record(0, 1, "cop.dff"), "");
    ReadArchive(archive, Base());
    // Throws at the point named dir.rename and lets other points pass; the hook is held to the end
    // of the test.
    faults::ScopedHook hook([](std::string_view point, const fs::path&) {
        if (point == "dir.rename") throw Error("injected");
    });
    EXPECT_THROW(archive.RenameEntry("cop.dff", "cop.dff.old"), Error);
    EXPECT_EQ(Bytes(Dir()), Record(0, 1, "cop.dff"));
    EXPECT_EQ(TrimSpaces(archive.colDirEntries().At(0).sName()), "cop.dff");
}

// --- ExtractEntry ------------------------------------------------------------

TEST_F(ArchiveTest, ExtractsWholeSectorsUnderTheUnpaddedName) {
    // The sector of 'p' in front makes sure that the record's offset is counted in sectors: offset
    // 1 is byte 2048. The image has 4 sectors, so the second record, sectors 3 and 4, has its
    // first sector present and its last one wholly past the end.
    const std::string data = Content("army", 3 * 2048);
    Write(Record(1, 3, "Army.DFF") + Record(3, 2, "past.txd"), std::string(2048, 'p') + data);
    ReadArchive(archive, Base());
    fs::path dest = tmp.path() / "cat" / "army";
    fs::create_directories(dest);

    ExtractEntryTo(archive, archive.colDirEntries().At(0), dest);
    EXPECT_EQ(Bytes(dest / "Army.DFF"), data);
    EXPECT_EQ(fs::file_size(dest / "Army.DFF"), 6144u);

    // A whole sector missing past the end of the .img: the archive is cut
    // short, and a file of zeros would be a model the game cannot load.
    try {
        ExtractEntryTo(archive, archive.colDirEntries().At(1), dest);
        ADD_FAILURE() << "extracted a record whose data is missing";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("gta3.img"));
    }
    // One file in the folder means that the refused extraction left nothing behind, not even the
    // sector it could have read.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

// Differs from the test above in that the last sector has begun. Of 2148 bytes, 100 lie in the
// second sector, and the other 1948 are filled with zeros instead of raising an error.
TEST_F(ArchiveTest, ARaggedLastSectorReadsAsZeros) {
    const std::string data = Content("cop", 2048 + 100);
    Write(Record(0, 2, "cop.dff"), data);  // the .img ends 100 bytes into the second sector
    ReadArchive(archive, Base());
    fs::path dest = tmp.path() / "cop";
    fs::create_directories(dest);
    ExtractEntryTo(archive, archive.colDirEntries().At(0), dest);
    EXPECT_EQ(Bytes(dest / "cop.dff"), data + std::string(2048 - 100, '\0'));
}

// The record says COP.TXD and the folder holds cop.txd. The new data must land in the existing
// file; a count of 1 shows that no second file came up beside it where the file system tells case
// apart.
TEST_F(ArchiveTest, ExtractReplacesTheFileUnderItsExistingSpelling) {
    Write(Record(0, 1, "COP.TXD"), std::string(2048, 'n'));
    fs::path dest = tmp.path() / "cop";
    WriteBytes(dest / "cop.txd", "old");
    ReadArchive(archive, Base());
    ExtractEntryTo(archive, archive.colDirEntries().At(0), dest);
    EXPECT_EQ(Bytes(dest / "cop.txd"), std::string(2048, 'n'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

// These records can be read into the directory without an error; each is refused when it is
// extracted. Names are refused for path separators, a drive colon, a control code, a device name
// or being empty, and records for a negative or too large offset or size.
TEST_F(ArchiveTest, RefusesNamesThatLeaveTheFolderOrImpossibleRecords) {
    struct Case {
        std::string field;
        std::int32_t offset, size;
    };
    const Case cases[] = {
        {"../evil.dff", 0, 1},   {"..\\evil.dff", 0, 1}, {"sub/evil.dff", 0, 1}, {"C:evil.dff", 0, 1},
        {"ev\x01il.dff", 0, 1},  {"..", 0, 1},           {"nul.dff", 0, 1},      {"", 0, 1},
        {" lead.dff", 0, 1},     // the name up to its first space is empty
        {"neg.dff", -1, 1},      {"neg.dff", 0, -1},     {"big.dff", 0, kMaxSectors},
        {"far.dff", kMaxSectors, 1},
    };
    std::string d;
    for (const auto& c : cases) d += Record(c.offset, c.size, c.field);
    // Sector 0 exists, so a record with offset 0 and size 1 has its data and can be refused for
    // its name alone.
    Write(d, std::string(2048, 'z'));
    // Two levels deep, so that a file written through ../ would land in cat, still inside the
    // temporary folder where the scan below finds it.
    fs::path dest = tmp.path() / "cat" / "inner";
    fs::create_directories(dest);
    ReadArchive(archive, Base());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(ExtractEntryTo(archive, archive.colDirEntries().At(i), dest), Error);
    }
    // Nothing was written anywhere: the temporary folder holds only what the test made.
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("models", "gta3.dir", "gta3.img", "cat", "inner"));
}

// Windows device names are refused in any case of letters and with an extension as well, such as
// aux.txd and COM1.dff. The part before the dot must match in full: con1 and com0 are not device
// names and pass. A single space inside a name is accepted, while two dots in a row are refused
// even in the middle.
TEST(EntryNames, SafeNamesAreAcceptedAndOthersRefused) {
    for (const char* ok : {"cop.dff", "COP.TXD", "s_guard.dff", "MICKYh.TXD", "a b", "con1.dff", "com0.dff"})
        EXPECT_TRUE(IsSafeEntryFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a..b", "a/b", "a\\b", "C:x", "a:b", "x\ty", "x\x7f", "CON", "aux.txd",
                            "COM1.dff", "lpt9.txd", "a*b", "a?b", "a|b"})
        EXPECT_FALSE(IsSafeEntryFileName(bad)) << bad;
}

// With an error at extract.write, the earlier cop.dff must keep its content, so the old file may
// not be cut or replaced before the new data is complete. The count of 1 also rules out a leftover
// temporary file.
TEST_F(ArchiveTest, FailedExtractionLeavesNoPartialFile) {
    Write(Record(0, 1, "cop.dff"), std::string(2048, 'c'));
    fs::path dest = tmp.path() / "cop";
    WriteBytes(dest / "cop.dff", "previous");
    ReadArchive(archive, Base());
    faults::ScopedHook hook([](std::string_view point, const fs::path&) {
        if (point == "extract.write") throw Error("injected");
    });
    EXPECT_THROW(ExtractEntryTo(archive, archive.colDirEntries().At(0), dest), Error);
    EXPECT_EQ(Bytes(dest / "cop.dff"), "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

// --- AppendEntry -------------------------------------------------------------

TEST_F(ArchiveTest, AppendsWholeZeroFilledSectorsAndANulPaddedRecord) {
    // Sizes are rounded up to whole sectors: 4097 bytes take 3, while 2048 take exactly 1 with no
    // extra sector of zeros.
    struct Case {
        std::size_t length;
        std::int32_t sectors;
    };
    for (Case c : {Case{1, 1}, Case{2048, 1}, Case{4096, 2}, Case{4097, 3}}) {
        SCOPED_TRACE(c.length);
        const std::string oldImg = std::string(3 * 2048, 'o');
        const std::string oldDir = Record(0, 3, "old.dff");
        Write(oldDir, oldImg);
        const std::string data = Content("src", c.length);
        ReadArchive(archive, Base());
        // The record takes the name given here, cop.dff, and not that of the source file,
        // army.dff.
        AppendFile(archive, Source("army.dff", data), "cop.dff");

        std::string img = Bytes(Img());
        ASSERT_EQ(img.size(), oldImg.size() + std::size_t(c.sectors) * 2048);
        EXPECT_EQ(img.substr(0, oldImg.size()), oldImg);
        EXPECT_EQ(img.substr(oldImg.size(), c.length), data);
        EXPECT_EQ(img.substr(oldImg.size() + c.length), std::string(img.size() - oldImg.size() - c.length, '\0'));
        // The old image has 3 sectors, so the new record's offset is 3. The 7 letters of the name
        // are followed by 17 NULs, whereas a rename fills up with spaces.
        EXPECT_EQ(Bytes(Dir()), oldDir + I32(3) + I32(c.sectors) + "cop.dff" + std::string(17, '\0'));
        EXPECT_EQ(archive.colDirEntries().Count(), 1u);  // memory is not told about the new record
    }
}

// Starting from an empty pair, the one-byte source takes sector 0 the first time and sector 1 the
// second. A name of 24 bytes or more fills the field and leaves no terminator.
TEST_F(ArchiveTest, SpacesInAnAppendedNameBecomeNulsAndLongNamesAreCut) {
    Write("", "");
    ReadArchive(archive, Base());
    const std::string src = Source("f", "x");
    AppendFile(archive, src, "a b.dff");
    AppendFile(archive, src, "abcdefghijklmnopqrstuvwxyz.dff");
    EXPECT_EQ(Bytes(Dir()), Record(0, 1, "a\0b.dff"s) + I32(1) + I32(1) + "abcdefghijklmnopqrstuvwx");
}

// After the append the file has two records called cop.dff and memory has one. A rename works from
// memory, so it changes position 0 and leaves the appended record its name. This is what lets a
// caller append a replacement and then rename the entry it replaces. Once the directory is read
// again, the appended record is the one left with that name, so the count is 1 again.
TEST_F(ArchiveTest, AnAppendedEntryIsNotRenamedUntilTheDirectoryIsReadAgain) {
    Write(Record(0, 1, "cop.dff"), std::string(2048, 'g'));
    ReadArchive(archive, Base());
    AppendFile(archive, Source("army.dff", "army"), "cop.dff");
    EXPECT_EQ(archive.RenameEntry("cop.dff", "cop.dff.old"), 1);
    EXPECT_EQ(Bytes(Dir()), I32(0) + I32(1) + "cop.dff.old" + std::string(13, ' ') + Record(1, 1, "cop.dff"));

    ReadArchive(archive, Base());
    EXPECT_EQ(archive.RenameEntry("cop.dff", "cop.dff.old"), 1);
}

TEST_F(ArchiveTest, PadsAnImgThatDoesNotEndOnASector) {
    // 3000 bytes: the new entry must start at sector 2, where its record points.
    Write(Record(0, 2, "old.dff"), std::string(3000, 'o'));
    ReadArchive(archive, Base());
    AppendFile(archive, Source("n", "new"), "new.dff");
    const std::string img = Bytes(Img());
    // 1096 zeros bring 3000 bytes to 4096, which is two whole sectors. Without them the data would
    // start at byte 3000 while its record pointed at 4096.
    EXPECT_EQ(img, std::string(3000, 'o') + std::string(1096, '\0') + gameview::SectorPadded("new"));
    EXPECT_EQ(Bytes(Dir()).substr(32), Record(2, 1, "new.dff"));
}

// Each case starts from the same good pair, spoils one thing and is tried twice: first with the
// check alone, then with the append itself. Both must raise an error naming the file at fault, so
// a caller may run the check ahead of other work and the append still holds if the check was left
// out.
TEST_F(ArchiveTest, RefusedAppendsChangeNothing) {
    struct Case {
        const char* what;
        std::function<std::string(ArchiveTest&)> prepare;  // returns the source to append
        const char* named;                                 // a text the message must hold
    };
    const Case cases[] = {
        {"empty source", [](ArchiveTest& t) { return t.Source("empty.dff", ""); }, "empty.dff"},
        {"missing source", [](ArchiveTest& t) { return (t.tmp.path() / "none.dff").string(); }, "none.dff"},
        {"torn directory",
         [](ArchiveTest& t) {
             // Here the directory is read again after it is torn, so the archive has seen the bad
             // length. The next case leaves that out.
             WriteBytes(t.Dir(), Record(0, 1, "cop.dff") + "torn");
             ReadArchive(t.archive, t.Base());
             return t.Source("a.dff", "a");
         },
         "gta3.dir"},
        {"directory torn after reading",
         [](ArchiveTest& t) {
             // The archive read a whole directory and the file was torn afterwards. The refusal
             // must therefore come from looking at the file again when appending, not from what
             // was remembered.
             WriteBytes(t.Dir(), Record(0, 1, "cop.dff") + "torn");
             return t.Source("a.dff", "a");
         },
         "gta3.dir"},
        {"missing img",
         [](ArchiveTest& t) {
             fs::remove(t.Img());
             return t.Source("a.dff", "a");
         },
         "gta3.img"},
        {"missing dir",
         [](ArchiveTest& t) {
             fs::remove(t.Dir());
             return t.Source("a.dff", "a");
         },
         "gta3.dir"},
        {"source of 2 GiB",
         [](ArchiveTest& t) {
             std::string s = t.Source("huge.dff", "");
             fs::resize_file(s, std::uintmax_t(kMaxSectors) * 2048);  // sparse
             return s;
         },
         "huge.dff"},
        {"archive that would pass 2 GiB",
         [](ArchiveTest& t) {
             // 2049 bytes need 2 sectors, and with kMaxSectors - 1 in the image already the sum is
             // kMaxSectors + 1. The source is small, so it is the image that the message names.
             fs::resize_file(t.Img(), std::uintmax_t(kMaxSectors - 1) * 2048);
             return t.Source("a.dff", std::string(2049, 'a'));
         },
         "gta3.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Record(0, 1, "cop.dff"), std::string(2048, 'g'));
        ReadArchive(archive, Base());
        const std::string source = c.prepare(*this);
        // Taken after prepare, which may itself delete or resize a file; the comparison is with
        // the state the append met.
        const bool hadImg = fs::exists(Img()), hadDir = fs::exists(Dir());
        const std::uintmax_t imgLen = hadImg ? fs::file_size(Img()) : 0;
        const std::string dir = hadDir ? Bytes(Dir()) : "";
        try {
            CheckCanAppendFile(archive, source);
            // ADD_FAILURE does not leave the test, so the append is still tried when the check
            // lets a case through.
            ADD_FAILURE() << "CheckCanAppend accepted it";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.named));
        }
        try {
            AppendFile(archive, source, "cop.dff");
            ADD_FAILURE() << "AppendEntry accepted it";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.named));
        }
        EXPECT_EQ(fs::exists(Img()), hadImg);
        EXPECT_EQ(fs::exists(Dir()), hadDir);
        if (hadImg) {
            // Compares the length and not the content, as the image can be close to 2 GiB here.
            EXPECT_EQ(fs::file_size(Img()), imgLen);
        }
        if (hadDir) {
            EXPECT_EQ(Bytes(Dir()), dir);
        }
        // Drops the length of the image as soon as the checks are done, since the last case leaves
        // one of nearly 2 GiB.
        if (fs::exists(Img())) fs::resize_file(Img(), 0);
    }
}

// The record is what makes appended data part of the archive. If writing it fails, spare sectors
// in the image do no harm because no record names them, but a torn directory would make later
// appends be refused.
TEST_F(ArchiveTest, AFailedRecordWriteKeepsTheDirectoryWhole) {
    Write(Record(0, 1, "cop.dff"), std::string(2048, 'g'));
    ReadArchive(archive, Base());
    faults::ScopedHook hook([](std::string_view point, const fs::path& file) {
        if (point == "dir.append") throw Error("Could not write " + file.string());
    });
    EXPECT_THROW(AppendFile(archive, Source("a.dff", "a"), "cop.dff"), Error);
    EXPECT_EQ(Bytes(Dir()), Record(0, 1, "cop.dff"));
    // The data may have grown by whole sectors; the next append still points true.
    EXPECT_EQ(fs::file_size(Img()) % 2048, 0u);
}

// The game holds a record's ending to "dff"/"DFF" (or "txd"/"TXD"), but the
// file asked for is its own name: whatever the case of the ending asked, the
// same records answer.
TEST(LoadedRecord, TheEndingAskedForIsReadInAnyCaseAndTheRecordsInTheirOwn) {
    // Builds a 32-byte record by hand: offset, sector count, then the name from byte 8. The name
    // may have at most 24 bytes, or the copy would run past the string.
    auto record = [](const std::string& name, std::uint32_t sectors) {
        std::string r(32, '\0');
        const std::uint32_t offset = 1;
        std::memcpy(r.data(), &offset, 4);
        std::memcpy(r.data() + 4, &sectors, 4);
        std::memcpy(r.data() + 8, name.data(), name.size());
        return r;
    };
    modArchive a;
    // Loaded from bytes, without files. For cop.dff the answer is position 3: record 1 has the
    // name but zero sectors, and record 2 has an ending in mixed case, which is neither dff nor
    // DFF. Record 0 is an ending with nothing before it and still answers to .dFF.
    a.LoadDirectory(record(".DFF", 1) + record("cop.dff", 0) + record("COP.dFf", 1) + record("cop.DFF", 1) +
                    record("cop.txd", 1));
    const struct {
        const char* asked;
        // Position of the record that answers, or empty when none does, as with the ending col or
        // no ending.
        std::optional<std::size_t> loaded;
    } cases[] = {{"cop.dff", 3}, {"cop.DfF", 3}, {"COP.DFF", 3}, {".dFF", 0}, {"cop.TXD", 4}, {"cop.col", {}}, {"cop", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(a.LoadedRecord(c.asked), c.loaded) << c.asked;
        // The plan holds the one record that LoadedRecord gives, or nothing, whereas RenameEntry
        // changes each record of the name.
        const auto plan = a.PlanRenameGameVisible(c.asked, std::string(c.asked) + ".old");
        // Stops the test on a wrong size, so plan[0] below is read just when it exists.
        ASSERT_EQ(plan.size(), c.loaded ? 1u : 0u) << c.asked;
        if (c.loaded) EXPECT_EQ(plan[0].first, *c.loaded) << c.asked;
    }
}

}  // namespace
}  // namespace kerb
