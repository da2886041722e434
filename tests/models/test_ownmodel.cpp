// Own models: files from outside the catalogue checked with the RenderWare
// readers, kept in the user's library and installed by the switch; judged by
// what the game itself would load (the game view).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "gameview.h"
#include "models/gamestate.h"
#include "models/ownmodel.h"
#include "models/restore.h"
#include "models/switch.h"
#include "rwwriter.h"
#include "samplegame.h"
#include "support/extracted.h"
#include "support/folders.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace kerb;
using kerb::testing::Folders;
using ::testing::HasSubstr;

namespace {

// The name set here is what the check looks for among the dictionary's textures, so it has to
// match the name given to ValidTxd for a pair without warnings.
rw::Material Textured(const std::string& texture) {
    rw::Material m;
    m.texture = texture;
    return m;
}

// One clump holding one textured quad. The default name is the same as ValidTxd's, so the two
// defaults together pass the check with no refusal and no warning.
std::string ValidDff(const std::string& texture = "body") {
    rwtest::ClumpSpec clump;
    clump.geometries.push_back(rwtest::Quad(Textured(texture)));
    return rwtest::WriteModel({clump});
}

// A 4 by 4 picture at four bytes a pixel, hence 64 bytes, all set to the shade. Another shade
// gives a dictionary with the same texture name but different bytes.
std::string ValidTxd(const std::string& texture = "body", std::uint8_t shade = 200) {
    std::vector<std::uint8_t> rgba(4 * 4 * 4, shade);
    return rwtest::WriteTextureDictionary({rwtest::EncodeTexture(texture, rw::kFormat8888, 4, 4, rgba)});
}

void Write(const fs::path& p, const std::string& bytes) { kerb::testing::WriteFile(p, bytes); }

// Every file under a folder with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    // A missing folder gives an empty map, just as an empty folder does, so tests that care about
    // the folder itself ask fs::exists as well.
    if (!fs::exists(root)) return out;
    // Keys are relative and use forward slashes on all platforms, so they can be compared with
    // literals such as "my-cop/model.des". Folders without files leave no trace in the map.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadFileBytes(e.path());
    return out;
}

// ---------------------------------------------------------------- the check

struct CheckCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::string dff, txd;
    const char* refusal;  // a part of the refusal, or null when none
    const char* warning;  // a part of a warning, or null when none
};

std::vector<CheckCase> CheckCases() {
    rwtest::ClumpSpec empty;  // a clump with one frame and nothing to draw
    // Encoded as an ordinary texture of 64 bytes, with the platform number alone changed
    // afterwards, so that number is what the refusal must come from.
    rwtest::TextureSpec ps2 = rwtest::EncodeTexture("body", rw::kFormat8888, 4, 4, std::vector<std::uint8_t>(64, 9));
    ps2.platform = 6;
    rwtest::ClumpSpec skinned;
    skinned.geometries.push_back(rwtest::Quad(Textured("body")));
    skinned.geometries.back().skin = true;
    const std::string dff = ValidDff();
    // Each row departs from a valid pair in one respect. Rows with a refusal leave the warning
    // null, which there means "not looked at" and not "none expected".
    return {
        {"Valid", dff, ValidTxd(), nullptr, nullptr},
        {"LaterToolsStamp",
         [] {
             // Same clump as ValidDff except for the stamp, so a refusal or warning here could be
             // blamed on the stamp alone.
             rwtest::ClumpSpec c;
             c.stamp = rwtest::kStamp34;
             c.geometries.push_back(rwtest::Quad(Textured("body")));
             return rwtest::WriteModel({c});
         }(),
         ValidTxd(), nullptr, nullptr},
        {"MissingTextureName", ValidDff("face"), ValidTxd("body"), nullptr, "lacks the texture \"face\""},
        {"EmptyDictionary", dff, rwtest::WriteTextureDictionary({}), nullptr, "holds no textures"},
        {"Skinned", rwtest::WriteModel({skinned}), ValidTxd(), nullptr, "skinned"},
        {"EmptyModelFile", "", ValidTxd(), "is empty", nullptr},
        {"EmptyTextureFile", dff, "", "is empty", nullptr},
        {"DamagedModel", dff.substr(0, dff.size() / 2), ValidTxd(), "cannot be installed", nullptr},
        {"TexturesGivenAsModel", ValidTxd(), ValidTxd(), "not a clump", nullptr},
        {"ModelGivenAsTextures", dff, dff, "not a texture dictionary", nullptr},
        {"OtherPlatform", dff, rwtest::WriteTextureDictionary({ps2}), "platform 6", nullptr},
        {"NoGeometry", rwtest::WriteModel({empty}), ValidTxd(), "holds no geometry", nullptr},
        {"NotRenderWare", std::string(4096, 'x'), ValidTxd(), "cannot be installed", nullptr},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failures, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class OwnFileChecks : public ::testing::TestWithParam<CheckCase> {};

// Both files are always written, even when empty, so an "is empty" refusal is about the content
// and not about a missing file.
TEST_P(OwnFileChecks, RefuseWhatTheGameCannotLoadAndWarnOfWhatItShowsBadly) {
    const CheckCase& c = GetParam();
    kerb::testing::TempDir dir("kerb-owncheck");
    Write(dir / "mine.dff", c.dff);
    Write(dir / "mine.txd", c.txd);
    const OwnFileCheck check = CheckOwnFiles(dir / "mine.dff", dir / "mine.txd");
    if (c.refusal) {
        ASSERT_TRUE(check.Refused());
        EXPECT_THAT(check.Describe(), HasSubstr(c.refusal));
        // The reason names the file it is about.
        EXPECT_THAT(check.Describe(), HasSubstr("mine."));
    } else {
        EXPECT_FALSE(check.Refused()) << check.Describe();
        // The result carries the bytes that were read, and InstallOwnModel is handed this result
        // and no paths, so they must equal the files exactly.
        EXPECT_EQ(check.dffBytes, c.dff);
        EXPECT_EQ(check.txdBytes, c.txd);
    }
    if (c.warning) {
        ASSERT_FALSE(check.warnings.empty());
        EXPECT_THAT(check.Describe(), HasSubstr(c.warning));
    } else if (!c.refusal) {
        // Without this a valid pair could gain a stray warning unnoticed. Refused rows are left
        // out because their warnings are not specified.
        EXPECT_TRUE(check.warnings.empty()) << check.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnFileChecks, ::testing::ValuesIn(CheckCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnFileCheck, MissingFilesAndFoldersAreRefusedByName) {
    kerb::testing::TempDir dir("kerb-owncheck");
    Write(dir / "mine.txd", ValidTxd());
    // A folder with a model's extension: it exists, so a bare existence test would let it through,
    // yet it has no bytes to read.
    fs::create_directories(dir / "folder.dff");
    for (const fs::path& dff : {dir / "gone.dff", dir / "folder.dff"}) {
        const OwnFileCheck check = CheckOwnFiles(dff, dir / "mine.txd");
        ASSERT_TRUE(check.Refused());
        EXPECT_THAT(check.Describe(), HasSubstr(dff.filename().string()));
    }
}

TEST(OwnModelNames, AreCleanedAndGiveSafeFolderNames) {
    // Outer spaces and the line end go, and double quotes become single ones, because model.des
    // keeps the name between double quotes.
    EXPECT_EQ(CleanOwnName("  My \"Cop\"\r\n"), "My 'Cop'");
    // The extension is dropped whatever its case, and the folder part with it.
    EXPECT_EQ(DefaultOwnName("/x/Tall Cop.DFF"), "Tall Cop");
    EXPECT_EQ(CleanOwnName(std::string(100, 'a')).size(), 60u);
}

// ---------------------------------------------------------------- install

class OwnModelInstall : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // Made once for the suite. Tests never work in it directly but in the copy SetUp takes, so
        // they may change the game freely.
        sample_ = std::make_unique<kerb::testing::ExtractedSample>("kerb-ownmodel", KERB_BIN_DIR "/data");
    }
    static void TearDownTestSuite() { sample_.reset(); }
    void SetUp() override {
        // The copy is named after the running test, which keeps the tests' folders apart.
        dir_ = sample_->FreshCopy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        game_ = dir_ / "game";
        library_ = dir_ / "user" / kOwnModelsFolderName;
        folders_ = Folders::For((dir_ / "install").string(), game_.string());
        Problems problems;
        LoadModels(folders_.install, models_, problems);
        LoadHeads(folders_.install, heads_, problems);
        // Later checks compare against these catalogue entries, so a sample that loads with
        // problems stops the test before it can mislead.
        ASSERT_TRUE(problems.empty());
        dff_ = ValidDff();
        txd_ = ValidTxd();
        Write(dir_ / "download" / "mycop.dff", dff_);
        Write(dir_ / "download" / "mycop.txd", txd_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a file still held open cannot turn a
        // passed test into a failed one.
        fs::remove_all(dir_, ec);
    }
    // The reference points into the fixture's own collection. An unknown id throws, which fails
    // the test at once instead of comparing against a made-up entry.
    const clsModel& M(const std::string& id, bool head = false) const {
        for (const auto& item : head ? heads_ : models_)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no catalogue entry " + id);
    }
    // Reads the download folder anew on each call, so a test that overwrites those files sees the
    // change in its next Check or Install.
    OwnFileCheck Check() const {
        return CheckOwnFiles(dir_ / "download" / "mycop.dff", dir_ / "download" / "mycop.txd", folders_.game);
    }
    OwnInstallResult Install(const std::vector<std::string>& targets, const std::string& name = "My Cop",
                             bool head = false) {
        // Targets keep the order of the ids, which matters because a failed target stops those
        // after it.
        std::vector<clsModel> t;
        for (const auto& id : targets) t.push_back(M(id, head));
        RecordingPrompter prompter;
        return InstallOwnModel(*folders_.game, library_, name, Check(), t, head, prompter);
    }
    GameState State() {
        ModelCollection own;
        Problems problems;
        // The library is read from disk each time and passed on, so the state can name own models;
        // call this after the change that is to be seen.
        LoadOwnModels(library_, own, problems);
        EXPECT_TRUE(problems.empty());
        return ReadGameState(folders_.game, models_, heads_, nullptr, &own);
    }
    // Returns a reference into the given state. With a temporary, as in Entry(State(), ...), it
    // may be used only within that same expression.
    static const EntryState& Entry(const GameState& s, const std::string& id, bool head = false) {
        for (const EntryState& e : head ? s.heads : s.models)
            if (e.sId == id) return e;
        throw std::runtime_error("no state for " + id);
    }
    void ExpectGameLoadsOwn(const std::string& id) const {
        gameview::GameView view(game_);
        // The view gives whole sectors, so the expected bytes are padded likewise. EXPECT_TRUE
        // with == keeps a failure from printing the binary content.
        EXPECT_TRUE(view.DffBytes(id) == gameview::SectorPadded(dff_)) << id;
        EXPECT_TRUE(view.TxdBytes(id) == gameview::SectorPadded(txd_)) << id;
        // Asks about the whole game and not just this id, so damage done to another entry shows up
        // too.
        EXPECT_TRUE(view.Crashers().empty());
    }
    void ExpectGameLoadsCatalogue(const std::string& id) const {
        gameview::GameView view(game_);
        const clsModel& m = M(id);
        EXPECT_TRUE(view.DffBytes(id) == gameview::SectorPadded(ReadFileBytes(ResolveCase(m.sPath / (id + ".dff"))))) << id;
        EXPECT_TRUE(view.TxdBytes(id) == gameview::SectorPadded(ReadFileBytes(ResolveCase(m.sPath / (id + ".txd"))))) << id;
    }

    static std::unique_ptr<kerb::testing::ExtractedSample> sample_;
    fs::path dir_, game_, library_;
    Folders folders_;
    ModelCollection models_, heads_;
    // What the download files held at SetUp and what ExpectGameLoadsOwn compares with. A test that
    // installs other files must update these as well.
    std::string dff_, txd_;
};
std::unique_ptr<kerb::testing::ExtractedSample> OwnModelInstall::sample_;

TEST_F(OwnModelInstall, ValidFilesAreWhatTheGameLoadsAndTheStateNamesThem) {
    const OwnInstallResult r = Install({"cop"});
    ASSERT_TRUE(r.Complete()) << r.targets.Describe("Installed", "Not installed");
    ExpectGameLoadsOwn("cop");
    // A target that was not chosen must still load its catalogue files.
    ExpectGameLoadsCatalogue("swat");

    // One folder in the library, with the two files and the name.
    const auto tree = Tree(library_);
    // The exact count also shows that no temporary file stayed behind. The folder and both files
    // take their name from "My Cop", turned into my-cop, and not from mycop.dff.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.at("my-cop/my-cop.dff"), dff_);
    EXPECT_EQ(tree.at("my-cop/my-cop.txd"), txd_);
    EXPECT_EQ(tree.at("my-cop/model.des"), "\"My Cop\"\r\n");
    EXPECT_EQ(r.entry.sName, "My Cop");

    const GameState s = State();
    const EntryState& cop = Entry(s, "cop");
    EXPECT_EQ(cop.model.origin, Origin::Entry);
    EXPECT_TRUE(cop.model.entryIsOwnModel);
    EXPECT_EQ(StateSource(cop), "My Cop (own model)");
    EXPECT_THAT(DescribeState(cop), HasSubstr("My Cop (own model)"));
    EXPECT_FALSE(cop.Drift());
    EXPECT_TRUE(Entry(s, "swat").IsOwn());
}

TEST_F(OwnModelInstall, SeveralTargetsShareOneLibraryEntry) {
    const OwnInstallResult r = Install({"cop", "swat", "fbi"});
    ASSERT_TRUE(r.Complete()) << r.targets.Describe("Installed", "Not installed");
    for (const char* id : {"cop", "swat", "fbi"}) ExpectGameLoadsOwn(id);
    // Three targets still make three files: one dff, one txd and one model.des.
    EXPECT_EQ(Tree(library_).size(), 3u);
    const GameState s = State();
    for (const char* id : {"cop", "swat", "fbi"}) EXPECT_EQ(StateSource(Entry(s, id)), "My Cop (own model)") << id;
}

TEST_F(OwnModelInstall, TheSameFilesAgainReuseTheirEntryUnderTheNewName) {
    ASSERT_TRUE(Install({"cop"}).Complete());
    const OwnInstallResult again = Install({"swat"}, "Tall Cop");
    ASSERT_TRUE(again.Complete());
    // The id stays that of the first install, since the bytes match; just the name inside
    // model.des is replaced.
    EXPECT_EQ(again.entry.sId, "my-cop");
    const auto tree = Tree(library_);
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.at("my-cop/model.des"), "\"Tall Cop\"\r\n");
    // Other files under the same name take a folder of their own.
    Write(dir_ / "download" / "mycop.txd", txd_ = ValidTxd("body", 10));
    // Shade 10 in place of 200 changes the txd, so no stored entry matches. The folder tall-cop is
    // still free because the renamed entry kept my-cop.
    const OwnInstallResult other = Install({"fbi"}, "Tall Cop");
    ASSERT_TRUE(other.Complete());
    EXPECT_EQ(other.entry.sId, "tall-cop");
    EXPECT_EQ(Tree(library_).size(), 6u);
}

TEST_F(OwnModelInstall, AHeadIsInstalledWithoutTouchingTheSkins) {
    // Taken before the install, so that the comparison below catches a changed, added or removed
    // skin file.
    const auto skinsBefore = Tree(game_ / "skins");
    std::vector<clsModel> t{M("playerh", true)};
    RecordingPrompter prompter;
    const OwnInstallResult r = InstallOwnModel(*folders_.game, library_, "My Head", Check(), t, true, prompter);
    ASSERT_TRUE(r.Complete());
    gameview::GameView view(game_);
    EXPECT_TRUE(view.DffBytes("playerh") == gameview::SectorPadded(dff_));
    EXPECT_EQ(Tree(game_ / "skins"), skinsBefore);
    EXPECT_EQ(StateSource(Entry(State(), "playerh", true)), "My Head (own model)");
}

// The player's skin goes aside for the player's own model only, and Restore
// all puts it back.
TEST_F(OwnModelInstall, OnlyThePlayerSetsThePlayersSkinAsideAndRestoreAllPutsItBack) {
    // The path is worked out while the file is present, because later lines ask about it after it
    // has gone.
    const fs::path bmp = ResolveCase(game_ / "models" / "generic" / "player.bmp");
    const auto skins = Tree(game_ / "skins");
    // With no skins at all, the comparisons below would hold without proving anything.
    ASSERT_FALSE(skins.empty());
    // Another target goes first, to show that installing an own model does not by itself move the
    // skins.
    ASSERT_TRUE(Install({"cop"}).Complete());
    EXPECT_EQ(Tree(game_ / "skins"), skins);
    EXPECT_TRUE(fs::exists(bmp));

    const OwnInstallResult r = Install({"player"}, "My Player");
    ASSERT_TRUE(r.Complete());
    EXPECT_THAT(r.targets.playerSkins, ::testing::HasSubstr("The player's skin was set aside"));
    EXPECT_FALSE(fs::exists(game_ / "skins"));
    EXPECT_EQ(Tree(game_ / "skins.old"), skins);
    EXPECT_FALSE(fs::exists(bmp));

    // The state is read after both installs, so it covers cop as well as player.
    const BatchResult all = RestoreAll(*folders_.game, models_, heads_, State());
    ASSERT_TRUE(all.Complete()) << all.Describe("Restored", "Not restored");
    EXPECT_THAT(all.Describe("Restored", "Not restored"), ::testing::HasSubstr("was put back"));
    EXPECT_EQ(Tree(game_ / "skins"), skins);
    EXPECT_FALSE(fs::exists(game_ / "skins.old"));
    EXPECT_TRUE(fs::exists(bmp));
    ExpectGameLoadsCatalogue("player");
}

TEST_F(OwnModelInstall, RefusedFilesChangeNothing) {
    const auto before = Tree(game_);
    for (const auto& [what, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"damaged", dff_.substr(0, dff_.size() - 20)}, {"empty", ""}}) {
        SCOPED_TRACE(what);
        Write(dir_ / "download" / "mycop.dff", bytes);
        const OwnFileCheck check = Check();
        ASSERT_TRUE(check.Refused());
        RecordingPrompter prompter;
        // A refused check is still an ordinary value that a caller could pass on, so the installer
        // itself must throw. It does so before asking anything, touching the game or creating the
        // library folder.
        EXPECT_THROW(InstallOwnModel(*folders_.game, library_, "My Cop", check, {M("cop")}, false, prompter), Error);
        EXPECT_TRUE(prompter.prompts.empty());
        EXPECT_EQ(Tree(game_), before);
        EXPECT_FALSE(fs::exists(library_));
    }
}

TEST_F(OwnModelInstall, RestoreAndRestoreAllBringTheStockFilesBack) {
    ASSERT_TRUE(Install({"cop", "swat"}).Complete());
    RecordingPrompter prompter;
    // Giving the entry as its own source is how a single model is restored.
    ASSERT_TRUE(SwitchModel(*folders_.game, M("cop"), M("cop"), false, prompter).Complete());
    ExpectGameLoadsCatalogue("cop");
    ExpectGameLoadsOwn("swat");

    const GameState s = State();
    const auto toRestore = EntriesToRestore(s);
    // cop is already back, so swat alone is left for RestoreAll.
    ASSERT_EQ(toRestore.size(), 1u);
    EXPECT_EQ(toRestore[0]->sId, "swat");
    const BatchResult all = RestoreAll(*folders_.game, models_, heads_, s);
    ASSERT_TRUE(all.Complete()) << all.Describe("Restored", "Not restored");
    ExpectGameLoadsCatalogue("swat");
    EXPECT_TRUE(State().NotOwn().empty());
}

TEST_F(OwnModelInstall, AFailedTargetStopsTheRestAndIsNamed) {
    // gta3.dir gone after the check: nothing can be switched.
    const OwnFileCheck check = Check();
    ASSERT_FALSE(check.Refused());
    fs::remove(ResolveCase(game_ / "models" / "gta3.dir"));
    RecordingPrompter prompter;
    const OwnInstallResult r =
        InstallOwnModel(*folders_.game, library_, "My Cop", check, {M("cop"), M("swat")}, false, prompter);
    ASSERT_FALSE(r.Complete());
    // Both targets are reported although the first one failed: it carries its own reason, and the
    // second says it was not tried.
    ASSERT_EQ(r.targets.items.size(), 2u);
    EXPECT_FALSE(r.targets.items[0].why.empty());
    EXPECT_THAT(r.targets.items[1].why, HasSubstr("not tried"));
}

TEST(OwnModelLibrary, LoadsWholeEntriesOnly) {
    kerb::testing::TempDir dir("kerb-ownlib");
    const fs::path lib = dir / kOwnModelsFolderName;
    // One letter is no RenderWare file, yet the entry loads: listing the library goes by which
    // files are there and does not judge their content.
    Write(lib / "mine" / "mine.dff", "d");
    Write(lib / "mine" / "mine.txd", "t");
    Write(lib / "mine" / "model.des", "\"Mine, tall\"\r\n");
    // This folder must be passed over in silence. The single problem expected below belongs to
    // "half", which has no txd.
    Write(lib / ".new-x-1-2" / "x.dff", "half written");
    Write(lib / "half" / "half.dff", "d");
    ModelCollection own;
    Problems problems;
    LoadOwnModels(lib, own, problems);
    ASSERT_EQ(own.Count(), 1u);
    EXPECT_EQ(own.At(0).sName, "Mine, tall");
    EXPECT_EQ(own.At(0).sId, "mine");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0].file, HasSubstr("half"));
    // No library yet: nothing, and no problem.
    ModelCollection none;
    Problems quiet;
    LoadOwnModels(dir / "nothing", none, quiet);
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(quiet.empty());
}

// A library copied from elsewhere: its names reach lists and messages clean.
TEST(OwnModelLibrary, NamesFromALibraryAreShownClean) {
    kerb::testing::TempDir dir("kerb-ownlib");
    const fs::path lib = dir / kOwnModelsFolderName;
    Write(lib / "mine" / "mine.dff", "d");
    Write(lib / "mine" / "mine.txd", "t");
    // The name holds an escape and a bell character, and a second field follows the closing quote.
    // The escape comes out as a space, the bell at the end disappears, and ",x" is not part of the
    // name.
    Write(lib / "mine" / "model.des", "\"Cop\x1B]0;owned\x07\",x\r\n");
    ModelCollection own;
    Problems problems;
    LoadOwnModels(lib, own, problems);
    ASSERT_EQ(own.Count(), 1u);
    EXPECT_EQ(own.At(0).sName, "Cop ]0;owned");
    // The full name is built from the cleaned name, so control characters cannot come back through
    // it.
    EXPECT_EQ(own.At(0).sFullName, "Cop ]0;owned   [mine]");
}

}  // namespace
