/*
 * Checks how the model and head catalogues are read: first the name parser on bare strings, then
 * LoadModels and LoadHeads on folders built in a temporary directory, and last the data files in
 * the source tree. The fixture tests write entry folders first, load them, and then look at two
 * results together: the collection and the problem list. A fault in one entry is expected to show
 * as a problem beside the entries that did load, not as an exception. The tests on the shipped
 * data use no temporary folder; they read below KERB_SOURCE_DIR, so that tree must be present when
 * they run.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/dirrecord.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/catalogue.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace kerb;

namespace {

// ---------------------------------------------------------------- description name

struct NameCase {
    // Also serves as the test's name suffix in GoogleTest, so it must be unique in the list and
    // hold only letters, digits and underscores.
    const char* label;
    std::string content;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class DescriptionName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DescriptionName, FirstFieldByDelimitedRules) {
    EXPECT_EQ(ReadDescriptionName(GetParam().content), GetParam().expected);
}

// Taken together the cases fix these rules: blanks before the field are skipped, a bare field ends
// at the first comma or line end and loses its trailing blanks, and a quoted field keeps commas
// but still ends with the line when its quote is not closed. An empty first line gives an empty
// name; the second line is not tried. In the last case the space after \xe9 matters, since a hex
// escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionName,
    ::testing::Values(
        NameCase{"plain", "Cop", "Cop"},
        NameCase{"ends_at_comma", "Cop,ped model\r\n", "Cop"},
        NameCase{"comma_first", ",Cop\r\n", ""},
        NameCase{"quoted_keeps_commas", "\"Cop, the law\",ped model\r\n", "Cop, the law"},
        NameCase{"quoted_text_after_quote_ignored", "\"Cop\" junk,more\r\n", "Cop"},
        NameCase{"quoted_empty", "\"\",x\r\n", ""},
        NameCase{"quote_unclosed_ends_with_line", "\"Cop, open\r\nnext\"", "Cop, open"},
        NameCase{"empty_file", "", ""},
        NameCase{"empty_first_line_crlf", "\r\nCop\r\n", ""},
        NameCase{"empty_first_line_lf", "\nCop\n", ""},
        NameCase{"leading_blanks", "  \t Cop,x", "Cop"},
        NameCase{"leading_blanks_before_quote", "   \"Cop, x\"", "Cop, x"},
        NameCase{"blanks_before_comma", "Cop  ,x", "Cop"},
        NameCase{"inner_spaces_kept", "SWAT officer,x", "SWAT officer"},
        NameCase{"line_end_cr", "Cop\rsecond", "Cop"},
        NameCase{"line_end_lf", "Cop\nsecond", "Cop"},
        NameCase{"line_end_crlf", "Cop\r\nsecond", "Cop"},
        NameCase{"only_first_line", "\r\n\"Second, line\"", ""},
        NameCase{"eight_bit_bytes", "Caf\xe9 owner,x", "Caf\xe9 owner"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- temp catalogue

class Catalogue : public ::testing::Test {
protected:
    // Both roots exist from the start, because a missing root is itself a problem and would spoil
    // the tests that expect none. The installation is the folder above data, here the temporary
    // directory itself.
    void SetUp() override {
        root_ = dir_ / "data";
        fs::create_directories(root_ / "models");
        fs::create_directories(root_ / "heads");
        install_ = Installation(root_.parent_path());
    }
    // A catalogue folder with a description file (or none when `des` is null).
    fs::path Entry(const std::string& root, const std::string& id, const char* des,
                   const std::string& desName = "model.des") {
        fs::path folder = root_ / root / id;
        fs::create_directories(folder);
        // Null leaves the folder without a file, while "" writes an empty one; the loader treats
        // the two differently. Binary mode keeps CR LF as given on Windows too.
        if (des) std::ofstream(folder / desName, std::ios::binary) << des;
        return folder;
    }
    // Gives a new collection each time but reports into the fixture's problems_, so a test looks
    // at problems_ after this call.
    ModelCollection LoadedModels() {
        ModelCollection col;
        LoadModels(install_, col, problems_);
        return col;
    }

    // Declared first, so it is constructed before and destroyed after the members that hold paths
    // below it.
    kerb::testing::TempDir dir_{"kerb-catalogue"};
    fs::path root_;  // the installation's data folder
    Installation install_;
    Problems problems_;
};

// The folders are made out of order, so the order expected below cannot come from their creation.
// The stray file must be passed over without a problem.
TEST_F(Catalogue, EntriesInNameOrderWithExactListText) {
    Entry("models", "zeta", "\"Zeta, last\",ped model\r\n");
    Entry("models", "Alpha", "Alpha man\r\n");
    Entry("models", "mid", "  Middle one,x\r\n");
    std::ofstream(root_ / "models" / "stray.txt") << "not an entry";

    ModelCollection col = LoadedModels();
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);
    ASSERT_EQ(col.Count(), 3u);

    EXPECT_EQ(col.At(0).sId, "Alpha");
    EXPECT_EQ(col.At(1).sId, "mid");
    EXPECT_EQ(col.At(2).sId, "zeta");

    const clsModel& z = col.At(2);
    EXPECT_EQ(z.sName, "Zeta, last");
    // The list text is the name, three spaces and the folder's id in brackets. It doubles as the
    // collection's key.
    EXPECT_EQ(z.sFullName, "Zeta, last   [zeta]");
    EXPECT_EQ(col.KeyAt(2), z.sFullName);
    EXPECT_EQ(col.At(1).sFullName, "Middle one   [mid]");
    EXPECT_EQ(fs::path(z.sPath), root_ / "models" / "zeta" / "");
    EXPECT_EQ(z.sPath.native().back(), fs::path::preferred_separator);

    // The tabs find an entry again by its list text, in any letter case.
    ASSERT_NE(col.Find("alpha MAN   [alpha]"), nullptr);
    EXPECT_EQ(col.Find("alpha MAN   [alpha]")->sId, "Alpha");
}

// The id within the key keeps equal names apart; a key made of the name alone would clash here.
TEST_F(Catalogue, SameDisplayNameGivesTwoEntries) {
    Entry("models", "cop", "Cop\r\n");
    Entry("models", "cop2", "Cop\r\n");
    ModelCollection col = LoadedModels();
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);
    ASSERT_EQ(col.Count(), 2u);
    EXPECT_EQ(col.KeyAt(0), "Cop   [cop]");
    EXPECT_EQ(col.KeyAt(1), "Cop   [cop2]");
}

// An empty name is not a fault as long as the file exists: the entry stays, and its key is still
// unique through the id.
TEST_F(Catalogue, EmptyDescriptionGivesEmptyName) {
    Entry("models", "blank", "");
    Entry("models", "blankline", "\r\nSomething\r\n");
    ModelCollection col = LoadedModels();
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);
    ASSERT_EQ(col.Count(), 2u);
    EXPECT_EQ(col.At(0).sName, "");
    EXPECT_EQ(col.At(0).sFullName, "   [blank]");
    EXPECT_EQ(col.At(1).sFullName, "   [blankline]");
}

// Problems come in folder order, broken before odd, and name the path where the description was
// looked for even though no file is there.
TEST_F(Catalogue, FolderWithoutDescriptionIsReportedAndSkipped) {
    Entry("models", "army", "Soldier\r\n");
    Entry("models", "broken", nullptr);
    fs::path dirNamedLikeFile = Entry("models", "odd", nullptr);
    fs::create_directories(dirNamedLikeFile / "model.des");  // a folder is not a description file
    Entry("models", "swat", "SWAT officer\r\n");

    ModelCollection col = LoadedModels();
    ASSERT_EQ(col.Count(), 2u);
    EXPECT_EQ(col.At(0).sId, "army");
    EXPECT_EQ(col.At(1).sId, "swat");

    ASSERT_EQ(problems_.size(), 2u) << FormatProblems(problems_);
    EXPECT_EQ(fs::path(problems_[0].file), root_ / "models" / "broken" / "model.des");
    EXPECT_EQ(fs::path(problems_[1].file), root_ / "models" / "odd" / "model.des");
    EXPECT_NE(problems_[0].what.find("broken"), std::string::npos) << problems_[0].what;
}

TEST_F(Catalogue, DescriptionFoundWithoutRegardToCase) {
    Entry("models", "cop", "Cop\r\n", "MODEL.DES");
    Entry("models", "swat", "SWAT officer\r\n", "Model.Des");
    ModelCollection col = LoadedModels();
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);
    ASSERT_EQ(col.Count(), 2u);
    EXPECT_EQ(col.At(0).sName, "Cop");
    EXPECT_EQ(col.At(1).sName, "SWAT officer");
}

#ifndef _WIN32
// What counts is what a path leads to: a link to a regular file serves, while a dangling link or a
// pipe counts as missing. A pipe must not be opened for reading, as that would block with no
// writer and hang the test.
TEST_F(Catalogue, LinksPipesAndOversizedDescriptionsAsAFileIsExpected) {
    const fs::path models = root_ / "models";
    Entry("models", "army", "Soldier\r\n");
    // Entry runs while the arguments are evaluated, so the folder exists before the link is made
    // in it.
    fs::create_symlink(models / "army" / "model.des", Entry("models", "link", nullptr) / "model.des");
    fs::create_symlink(models / "nowhere", Entry("models", "dangling", nullptr) / "MODEL.DES");
    ASSERT_EQ(::mkfifo((Entry("models", "pipe", nullptr) / "model.des").c_str(), 0600), 0);
    // One byte over the limit, the smallest size that must be refused.
    Entry("models", "huge", std::string(kMaxTextFileBytes + 1, 'x').c_str());
    // The entry takes its id from the link's name, linked, and not from its target, army.
    fs::create_symlink(models / "army", models / "linked");  // an entry's folder through a link
    std::ofstream(models / "stray") << "a file among the folders";

    const ModelCollection col = LoadedModels();
    std::vector<std::string> ids;
    for (const auto& item : col) ids.push_back(item.value.sId + "=" + item.value.sName);
    EXPECT_EQ(ids, (std::vector<std::string>{"army=Soldier", "link=Soldier", "linked=Soldier"}));
    // In folder order. Only part of each text is compared, so the number of bytes in the message
    // for huge need not be spelled out.
    const struct {
        fs::path file;
        const char* says;
    } told[] = {
        {models / "dangling" / "MODEL.DES", "The description file is missing; the model dangling is left out."},
        {models / "huge" / "model.des", "bytes long, more than such a file can be"},
        {models / "pipe" / "model.des", "The description file is missing; the model pipe is left out."},
    };
    ASSERT_EQ(problems_.size(), std::size(told)) << FormatProblems(problems_);
    for (std::size_t i = 0; i < std::size(told); ++i) {
        EXPECT_EQ(fs::path(problems_[i].file), told[i].file);
        EXPECT_NE(problems_[i].what.find(told[i].says), std::string::npos) << problems_[i].what;
    }
}
#endif

// The missing root gives one problem for the root itself. Both loads share problems_, so a count
// of 1 also shows that the heads loaded without any.
TEST_F(Catalogue, MissingRootIsReportedNotThrown) {
    fs::remove_all(root_ / "models");
    Entry("heads", "rayh", "Ray (head)\r\n");
    ModelCollection models, heads;
    EXPECT_NO_THROW(LoadModels(install_, models, problems_));
    EXPECT_NO_THROW(LoadHeads(install_, heads, problems_));
    EXPECT_TRUE(models.Empty());
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_EQ(fs::path(problems_[0].file), root_ / "models");
    EXPECT_EQ(heads.Count(), 1u);
}

TEST_F(Catalogue, EmptyRootGivesNoEntriesAndNoProblems) {
    ModelCollection col = LoadedModels();
    EXPECT_TRUE(col.Empty());
    EXPECT_TRUE(problems_.empty());
}

// Entry is given the new spelling; with "models" it would make a second root on a file system that
// tells case apart.
TEST_F(Catalogue, RootSpelledInOtherCaseIsFound) {
    fs::rename(root_ / "models", root_ / "Models");
    Entry("Models", "cop", "Cop\r\n");
    ModelCollection col = LoadedModels();
    EXPECT_TRUE(problems_.empty()) << FormatProblems(problems_);
    EXPECT_EQ(col.Count(), 1u);
}

TEST_F(Catalogue, FoldersDifferingOnlyInCaseKeepTheFirst) {
    Entry("models", "cop", "Cop\r\n");
    fs::path second = root_ / "models" / "Cop";
    std::error_code ec;
    fs::create_directory(second, ec);
    // Both tests are needed: where case is ignored, create_directory finds the existing folder and
    // sets no error, so only equivalent shows that the two are one. The error is checked first
    // because equivalent throws on a path it cannot reach.
    if (ec || fs::equivalent(second, root_ / "models" / "cop"))
        GTEST_SKIP() << "the file system does not tell the two names apart";
    std::ofstream(second / "model.des", std::ios::binary) << "Cop\r\n";

    ModelCollection col = LoadedModels();
    // Keys are matched without regard to case, so "Cop   [Cop]" and "Cop   [cop]" clash and the
    // later folder is reported.
    ASSERT_EQ(col.Count(), 1u);
    ASSERT_EQ(problems_.size(), 1u);
    // Listed in name order with the exact spelling breaking the tie: "Cop" first.
    EXPECT_EQ(col.At(0).sId, "Cop");
    EXPECT_EQ(fs::path(problems_[0].file), root_ / "models" / "cop");
}

TEST_F(Catalogue, HeadsLoadFromTheirOwnRoot) {
    Entry("models", "cop", "Cop\r\n");
    Entry("heads", "rayh", "\"Ray (head)\",cut-scene head\r\n");
    ModelCollection heads;
    LoadHeads(install_, heads, problems_);
    EXPECT_TRUE(problems_.empty());
    ASSERT_EQ(heads.Count(), 1u);
    EXPECT_EQ(heads.At(0).sFullName, "Ray (head)   [rayh]");
    EXPECT_EQ(fs::path(heads.At(0).sPath), root_ / "heads" / "rayh" / "");
}

// ---------------------------------------------------------------- shipped data

const fs::path kData = fs::path(KERB_SOURCE_DIR) / "data";

TEST(ShippedData, CatalogueLoadsCompletely) {
    const Installation install(kData.parent_path());
    ModelCollection models, heads;
    Problems problems;
    LoadModels(install, models, problems);
    LoadHeads(install, heads, problems);
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    // Exact counts: adding or removing a folder in data means changing these numbers too.
    EXPECT_EQ(models.Count(), 92u);
    EXPECT_EQ(heads.Count(), 18u);
    EXPECT_TRUE(models.Has("Claude (player)   [player]"));
    EXPECT_TRUE(models.Has("Soldier   [army]"));

    for (const auto* col : {&models, &heads}) {
        for (const auto& item : *col) {
            const clsModel& m = item.value;
            SCOPED_TRACE(m.sId);
            EXPECT_FALSE(m.sName.empty());
            EXPECT_EQ(m.sId, ToLower(m.sId));  // as the game's records are matched: lower-case folders
            EXPECT_EQ(m.sName.find('.'), std::string::npos) << "no file names in display names";
            // One line, CR LF, nothing a reader could take for a second line.
            const std::string des = ReadFileBytes(fs::path(m.sPath) / "model.des");
            // Must stop the test here: on a shorter file size() - 2 would wrap round.
            ASSERT_GE(des.size(), 2u);
            EXPECT_EQ(des.substr(des.size() - 2), "\r\n");
            // The first CR or LF has to be the closing pair: in "Cop\r\n", 5 bytes long, it is
            // found at 3.
            EXPECT_EQ(des.find_first_of("\r\n"), des.size() - 2);
        }
    }
}

// The loader accepts equal names because the id tells them apart, so only this test keeps them out
// of the shipped data. Letter case is ignored, and the list starts afresh for each root, so a
// model and a head may share a name.
TEST(ShippedData, DisplayNamesAreUniqueWithinACatalogue) {
    for (const char* root : {"models", "heads"}) {
        std::vector<std::string> seen;
        for (const fs::path& folder : ListSubfolders(kData / root)) {
            std::string name = ToLower(ReadDescriptionName(ReadFileBytes(folder / "model.des")));
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name;
            seen.push_back(name);
        }
    }
}

// Splits a file at CR LF and checks its form on the way. It uses EXPECT throughout because ASSERT
// does not compile in a function that returns a value.
std::vector<std::string> CrLfLines(const fs::path& file) {
    const std::string bytes = ReadFileBytes(file);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << file;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass leaves start just after a line end. For "man\r\nplayer\r\n" the lines begin at 0
    // and 5 and start ends at 13, the file's size; text after the last line end would leave it
    // short.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size());
    // Catches a lone CR or LF as well as blanks. An empty line passes here but fails the caller's
    // comparison with the whole list.
    for (const auto& l : lines) EXPECT_EQ(l.find_first_of("\r\n \t"), std::string::npos) << file << ": " << l;
    return lines;
}

// Whole lists are compared, so order, letter case and number of names all count.
TEST(ShippedData, ListFilesHoldTheGamesNames) {
    const std::vector<std::string> walk = CrLfLines(kData / "WalkStyles.kwf");
    const std::vector<std::string> walkExpected = {
        "man", "player", "playerrocket", "player1armed", "player2armed", "playerBBBat", "shuffle",
        "oldman", "gang1", "gang2", "fatman", "oldfatman", "woman", "shopping", "busywoman",
        "sexywoman", "oldwoman", "fatwoman", "panicchunky", "playerback", "playerleft",
        "playerright", "rocketback", "rocketleft", "rocketright"};
    EXPECT_EQ(walk, walkExpected);

    const std::vector<std::string> threat = CrLfLines(kData / "threatavoid.kwf");
    const std::vector<std::string> threatExpected = {
        "PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4", "CIVMALE", "CIVFEMALE", "COP", "GANG1", "GANG2",
        "GANG3", "GANG4", "GANG5", "GANG6", "GANG7", "GANG8", "GANG9", "EMERGENCY", "FIREMAN",
        "CRIMINAL", "SPECIAL", "PROSTITUTE", "GUN", "COP_CAR", "FAST_CAR", "EXPLOSION", "DEADPEDS"};
    EXPECT_EQ(threat, threatExpected);
}

// A bitmap's header fields are little-endian 32-bit, as the directory's are.
std::uint32_t U32(const std::string& b, std::size_t at) {
    // Reads four bytes from at, so the caller must first make sure the string reaches that far.
    return static_cast<std::uint32_t>(dir::DecodeI32(reinterpret_cast<const unsigned char*>(b.data() + at)));
}

TEST(ShippedData, FallbackPictureIsA75By150TrueColourBitmap) {
    const std::string bmp = ReadFileBytes(kData / "preview.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte information header, which covers every
    // fixed offset read below.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 14), 40u);   // BITMAPINFOHEADER
    EXPECT_EQ(U32(bmp, 18), 75u);   // width
    EXPECT_EQ(U32(bmp, 22), 150u);  // height, bottom-up
    EXPECT_EQ(bmp[28], 24);         // bits per pixel
    EXPECT_EQ(U32(bmp, 30), 0u);    // uncompressed
    // Bitmap rows are padded to a multiple of four bytes: 75 x 3 = 225 is rounded up to 228.
    const std::size_t stride = (75 * 3 + 3) & ~3u;
    ASSERT_EQ(bmp.size(), U32(bmp, 10) + stride * 150);

    // Black ink on white, and some of each.
    std::size_t black = 0, white = 0;
    // Runs over the 225 colour bytes of each row and leaves out the 3 padding bytes, which would
    // otherwise be counted as ink.
    for (std::size_t row = 0; row < 150; ++row)
        for (std::size_t x = 0; x < 75 * 3; ++x) {
            // The cast is needed because char may be signed, and 255 would then read as -1.
            unsigned char v = static_cast<unsigned char>(bmp[U32(bmp, 10) + row * stride + x]);
            ASSERT_TRUE(v == 0 || v == 255);
            (v == 0 ? black : white)++;
        }
    // The counts are of colour bytes, three to a pixel, so 300 stands for 100 black pixels. With
    // 225 x 150 = 33750 bytes in all, the next check keeps black below 5625.
    EXPECT_GT(black, 300u);
    EXPECT_GT(white, black * 5);
}

}  // namespace
