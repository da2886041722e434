// Own models from a downloaded pack: .zip, .7z, .rar and .tar.gz read in
// memory, the files told by their content, and hostile packs refused whole
// with nothing written anywhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/paths.h"
#include "core/textfile.h"
#include "packwriter.h"
#include "rwwriter.h"
#include "samplegame/samplegame.h"
#include "session/operations.h"
#include "session/pack.h"
#include "support/extracted.h"
#include "support/sessiongame.h"

namespace fs = std::filesystem;
using namespace kerb;
using ::testing::HasSubstr;

namespace {

// Builds a model of one white quad whose material names the texture. The texture name is the one
// thing that varies, so two calls with different names give different bytes.
std::string Dff(const char* texture) {
    rwtest::ClumpSpec clump;
    clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, texture, ""})};
    return rwtest::WriteModel({clump});
}
// Makes a 4x4 dictionary: 16 pixels of 4 bytes, 64 bytes in all. The red value marks a dictionary,
// so a later byte comparison tells one from another even when the texture name is the same.
std::string Txd(const char* texture, std::uint8_t red) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {red, 40, 40, 255});
    return rwtest::WriteTextureDictionary({rwtest::EncodeTexture(texture, rw::kFormat8888, 4, 4, px)});
}

// Two peds and a read-me, as packs come: folders, mixed case, and one model
// and dictionary whose names do not say what they are.
std::vector<packtest::Entry> TwoPeds() {
    // The order matters: the tests expect TallCop as model 0 and soldier as model 1. The folder
    // entry stands first so that the RAR case can erase it without moving the models. The last
    // field of an entry is true for a link, as the hostile packs use it.
    return {{"Tall Cop/", "", false},
            {"Tall Cop/TallCop.DFF", Dff("body"), false},
            {"Tall Cop/tallcop.txd", Txd("body", 220), false},
            {"extra/soldier.bin", Dff("camo"), false},
            {"extra/soldier.tex", Txd("camo", 90), false},
            {"extra/notes.dff", "not a model at all", false},
            {"ReadMe.txt", "Put the cop in the game.\r\nHave fun.\r\n", false}};
}

class Packs : public kerb::testing::SessionGame<Packs> {
public:
    static constexpr const char* kFolder = "kerb-packs";
    void SetUp() override {
        kerb::testing::SessionGame<Packs>::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // test the next line would go on with a folder that may not be ready.
        if (HasFatalFailure()) return;
        // Packs lie three folders down so that a climbing name still lands inside the snapshot:
        // "../../x" taken from dl/deep/deeper is dl/x, under dir_, where a stray file would be
        // noticed.
        fs::create_directories(dir_ / "dl" / "deep" / "deeper");
    }
    // Every file under the test's folder, with its bytes.
    std::map<std::string, std::string> Everything() const {
        // An ordered map keyed by path makes two snapshots comparable with ==, whatever order the
        // directory walk gives. Folders are left out, so an empty one does not count as a
        // difference.
        std::map<std::string, std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.is_regular_file()) all[e.path().string()] = ReadFileBytes(e.path());
        return all;
    }
    // Inside the fixture this name hides the type of the same name, which is why the tests write
    // kerb::Pack in full.
    fs::path Pack(const std::string& name) const { return dir_ / "dl" / "deep" / "deeper" / name; }

    RecordingPrompter prompter;
};

// One run of the format tests. The name goes to the archive writer as the format, picks the RAR
// branch and becomes the test's suffix; the file is what the pack is called on disk.
struct Format {
    const char* name;
    const char* file;
};

class EachFormat : public Packs, public ::testing::WithParamInterface<Format> {};

// Follows one pack the whole way: recognised, read, models paired with dictionaries, one model
// checked and then installed for two targets. The expectations are shared by the four formats, so
// a reader that changed the entry order or the names would fail here.
TEST_P(EachFormat, ModelsAreFoundByContentPairedAndInstalled) {
    const fs::path file = Pack(GetParam().file);
    auto entries = TwoPeds();
    if (std::string(GetParam().name) == "rar") entries.erase(entries.begin());  // no folder entries in RAR
    if (std::string(GetParam().name) == "rar") packtest::WriteRar4(file, entries);
    else packtest::WriteArchive(file, GetParam().name, entries);
    ASSERT_TRUE(IsPackFile(file));

    const kerb::Pack pack = ReadPack(file);
    // Two, although three entries could pass for models by name or place: soldier.bin counts for
    // its content, and notes.dff does not, for it holds plain text.
    ASSERT_EQ(pack.models.size(), 2u);
    EXPECT_EQ(pack.models[0].name, "Tall Cop/TallCop.DFF");
    EXPECT_EQ(pack.models[1].name, "extra/soldier.bin");
    ASSERT_EQ(pack.textures.size(), 2u);
    ASSERT_EQ(pack.readmes.size(), 1u);
    EXPECT_EQ(pack.readmes[0].bytes, "Put the cop in the game.\r\nHave fun.\r\n");
    // The pairs share folder and stem with case ignored, so TallCop.DFF gets tallcop.txd, and the
    // odd extension .tex does not matter.
    EXPECT_EQ(TexturesFor(pack, pack.models[0])->name, "Tall Cop/tallcop.txd");
    EXPECT_EQ(TexturesFor(pack, pack.models[1])->name, "extra/soldier.tex");
    // A model is found without its folder, with or without the extension and in any case. The
    // result is an index into pack.models, or -1 when no model matches, as for the text file
    // notes.dff.
    EXPECT_EQ(FindPackModel(pack, "soldier"), 1);
    EXPECT_EQ(FindPackModel(pack, "TALLCOP.dff"), 0);
    EXPECT_EQ(FindPackModel(pack, "notes"), -1);

    const OwnFileCheck check = CheckPackModelFor(state, pack, 1);
    EXPECT_FALSE(fs::exists(state.ownLibrary));  // the work folder went with the check, and the library made for it
    ASSERT_FALSE(check.Refused()) << check.Describe();
    EXPECT_EQ(DefaultOwnName(check.dffFile), "soldier");
    // The library folder is already gone at this point, so the installed bytes cannot come from
    // the check's work folder. The name is left empty, and the entry is expected under the default
    // name, soldier.
    const OwnInstallResult r = InstallOwn(state, "", check, {Model("cop"), Model("swat")}, false, prompter);
    ASSERT_TRUE(r.Complete()) << r.targets.Describe("Installed", "Not installed");
    // A second check leaves the library as the install left it: one entry.
    CheckPackModelFor(state, pack, 0);
    // The listing includes names that begin with a dot, so a work folder left behind by the second
    // check would show up beside soldier.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(state.ownLibrary)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"soldier"});
    const EntryFilePaths files = Installation::EntryFiles(r.entry);
    // Byte equality shows that the entry holds the soldier's own pair: red 90 and "camo", not the
    // cop's 220 and "body".
    EXPECT_EQ(ReadFileBytes(files.dff), Dff("camo"));
    EXPECT_EQ(ReadFileBytes(files.txd), Txd("camo", 90));
}

// GoogleTest allows no dot in a parameter's name, so tar.gz becomes targz. One side of the
// comparison is a std::string, which compares the text and not the pointers.
INSTANTIATE_TEST_SUITE_P(Packs, EachFormat,
                         ::testing::Values(Format{"zip", "Peds Pack.zip"}, Format{"7zip", "peds.7z"},
                                           Format{"rar", "peds.rar"}, Format{"tar.gz", "peds.tar.gz"}),
                         [](const auto& info) { return std::string(info.param.name == std::string("tar.gz") ? "targz" : info.param.name); });

TEST_F(Packs, AModelWithoutItsDictionaryIsRefusedByTheCheckNamingTheEntry) {
    // Two dictionaries lie beside the model and neither is called a, so nothing says which one
    // belongs to it. Reading the pack still succeeds; the refusal comes from the check.
    packtest::WriteArchive(Pack("half.zip"), "zip",
                           {{"a.dff", Dff("body"), false}, {"x.txd", Txd("body", 1), false}, {"y.txd", Txd("body", 2), false}});
    const kerb::Pack pack = ReadPack(Pack("half.zip"));
    const OwnFileCheck check = CheckPackModelFor(state, pack, 0);
    ASSERT_TRUE(check.Refused());
    EXPECT_THAT(check.Describe(), HasSubstr("none of the name of a.dff"));
}

TEST_F(Packs, ADamagedModelIsRefusedInTheWordsOfTheLooseFilesCheckNamingThePack) {
    std::string broken = Dff("body");
    // Forty bytes still let the reader list the entry as model 0, but the model inside is cut
    // short, so it is the check that has to find the damage.
    broken.resize(40);
    packtest::WriteArchive(Pack("broken.zip"), "zip", {{"cop.dff", broken, false}, {"cop.txd", Txd("body", 1), false}});
    const OwnFileCheck check = CheckPackModelFor(state, ReadPack(Pack("broken.zip")), 0);
    ASSERT_TRUE(check.Refused());
    EXPECT_THAT(check.Describe(), HasSubstr("broken.zip > cop.dff cannot be installed"));
    // The user knows the pack and the entry, so the message must name those and show no path with
    // this prefix.
    EXPECT_THAT(check.Describe(), ::testing::Not(HasSubstr("kerbwright-pack-")));
}

// Each hostile shape refuses the whole pack; nothing is written anywhere,
// neither beside the pack nor above it, and the game is as it was.
TEST_F(Packs, HostilePacksAreRefusedWholeAndNothingIsWritten) {
    // The pack's file name doubles as the label of a failure. Writing is a function because the
    // shapes need different writers: ordinary archives, RAR, a tar that declares a false size, and
    // one with very many entries.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        const char* says;
    };
    const std::string model = Dff("body");
    // The sizes are far past the bounds: 10 GiB declared against 256 MiB, and 1000000 entries
    // against 10000. The lambdas hold the model by reference, so it must outlive this list.
    const std::vector<Case> cases = {
        {"dotdot.zip", [&](const fs::path& f) { packtest::WriteArchive(f, "zip", {{"../../x", model, false}}); },
         "names a folder above its own"},
        {"backslash.7z", [&](const fs::path& f) { packtest::WriteArchive(f, "7zip", {{"peds\\..\\..\\x.dff", model, false}}); },
         "names a folder above its own"},
        {"absolute.zip", [&](const fs::path& f) { packtest::WriteArchive(f, "zip", {{"/tmp/kerb-x.dff", model, false}}); },
         "has an absolute name"},
        {"drive.tar", [&](const fs::path& f) { packtest::WriteArchive(f, "tar", {{"C:/x.dff", model, false}}); },
         "names a drive"},
        {"link.zip", [&](const fs::path& f) {
             // A sound dictionary comes before the link, so refusing the pack whole also means
             // giving up an entry that was good.
             packtest::WriteArchive(f, "zip", {{"cop.txd", Txd("body", 1), false}, {"cop.dff", "/etc/passwd", true}});
         }, "is a link"},
        {"link.rar", [&](const fs::path& f) { packtest::WriteRar4(f, {{"cop.dff", "../../../etc/passwd", true}}); },
         "is a link"},
        {"control.zip", [&](const fs::path& f) { packtest::WriteArchive(f, "zip", {{"a\x1b[2Jb.dff", model, false}}); },
         "control character"},
        {"huge.tar", [&](const fs::path& f) { packtest::WriteTarDeclaring(f, "cop.dff", 10ull << 30); },
         "expands to more than 256 MiB"},
        {"bomb.tar.gz", [&](const fs::path& f) { packtest::WriteManyEntries(f, 1000000); },
         "holds more than 10000 entries"},
    };
    // Taken before the first pack is written. The loop removes each pack again, so the final
    // comparison can ask for exact equality.
    const auto before = Everything();
    for (const Case& c : cases) {
        const fs::path file = Pack(c.what);
        c.write(file);
        try {
            ReadPack(file);
            // Not fatal, so the loop goes on to remove this pack and try the remaining shapes.
            ADD_FAILURE() << c.what << " was read";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.what;
            EXPECT_THAT(e.what(), HasSubstr("Nothing was taken from it")) << c.what;
            // The name in control.zip carries an escape byte; repeated raw in the message, it
            // would reach the user's terminal.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("\x1b"))) << c.what;
        }
        fs::remove(file);
    }
    EXPECT_EQ(Everything(), before);
    EXPECT_FALSE(fs::exists(dir_ / "dl" / "x"));
    // This path lies outside dir_, where the snapshot cannot see it, so it needs a check of its
    // own.
    EXPECT_FALSE(fs::exists("/tmp/kerb-x.dff"));
}

TEST_F(Packs, AModelPastTheBoundIsRefusedNotCut) {
    std::string big = Dff("body");
    // The start is a sound model and the rest is zeros: 3 MiB against a bound lowered to 1 MiB.
    // Cut at the bound, it would still begin like a model, so it must be refused instead.
    big.resize(3 << 20, '\0');
    packtest::WriteArchive(Pack("big.zip"), "zip", {{"big.dff", big, false}});
    PackBounds bounds;
    bounds.entryBytes = 1 << 20;
    // The inner handler checks the message and throws again, so both the type of the error and its
    // text are tested.
    EXPECT_THROW(
        {
            try {
                ReadPack(Pack("big.zip"), bounds);
            } catch (const Error& e) {
                EXPECT_THAT(e.what(), HasSubstr("big.dff"));
                throw;
            }
        },
        Error);
    // A read-me past its bound is only cut.
    packtest::WriteArchive(Pack("long.zip"), "zip", {{"readme.txt", std::string(100000, 'a'), false}});
    const kerb::Pack pack = ReadPack(Pack("long.zip"));
    ASSERT_EQ(pack.readmes.size(), 1u);
    EXPECT_TRUE(pack.readmes[0].cut);
    // Of the 100000 bytes, 64 << 10 = 65536 are kept, and the cut flag tells that the rest is
    // missing.
    EXPECT_EQ(pack.readmes[0].bytes.size(), 64u << 10);
}

TEST_F(Packs, LooseFilesAndPacksGivenTogetherAreToldByContent) {
    WriteWholeOrNothing(dir_ / "dl" / "cop.dff", Dff("body"));
    WriteWholeOrNothing(dir_ / "dl" / "whatever.dat", Txd("body", 9));
    // These bytes are neither model, dictionary nor text to read, so the picture adds to none of
    // the counts below and is no error either.
    WriteWholeOrNothing(dir_ / "dl" / "picture.jpg", "\xFF\xD8\xFF");
    packtest::WriteArchive(Pack("more.zip"), "zip", TwoPeds());
    const kerb::Pack pack = ReadPackFiles(
        {dir_ / "dl" / "cop.dff", dir_ / "dl" / "whatever.dat", dir_ / "dl" / "picture.jpg", Pack("more.zip")});
    // One loose model and two from the pack. Loose files keep their bare name, while entries of a
    // pack get the pack's file name in front. The dictionaries add up the same way, 1 + 2 = 3.
    ASSERT_EQ(pack.models.size(), 3u);
    EXPECT_EQ(pack.models[0].name, "cop.dff");
    EXPECT_EQ(pack.models[1].name, "more.zip/Tall Cop/TallCop.DFF");
    EXPECT_EQ(pack.textures.size(), 3u);
    EXPECT_EQ(pack.readmes.size(), 1u);
    const OwnFileCheck loose = CheckPackModelFor(state, pack, 0);
    ASSERT_FALSE(loose.Refused()) << loose.Describe();
    // The names differ, yet whatever.dat is the one dictionary that lies outside the pack, and the
    // loose model gets it. The check points at the user's own file and not at a copy.
    EXPECT_EQ(loose.txdFile, ResolveCase(dir_ / "dl" / "whatever.dat"));
}

}  // namespace
