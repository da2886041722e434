// Sets of switches: saved from the game, applied at once (a failure part-way
// puts back what the set changed), their targets restored, and handed to a
// second game as one zip file; judged by what the game itself would load. A
// hostile zip is refused before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef KERB_TEST_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/faults.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "gameview.h"
#include "rwwriter.h"
#include "session/operations.h"
#include "session/setarchive.h"
#include "session/sets.h"
#include "support/extracted.h"

namespace fs = std::filesystem;
using namespace kerb;
using ::testing::HasSubstr;

namespace {

// What the game loads for every name of the catalogue, by the game's rules.
std::map<std::string, std::optional<std::string>> Loads(const fs::path& game, const AppState& state) {
    // The view is built anew from the game folder on every call, so the result reflects what is on
    // disk now and not what the state remembers. Keys are an id with its extension, which lets two
    // copies of the game be compared directly.
    const gameview::GameView view(game);
    std::map<std::string, std::optional<std::string>> out;
    for (const ModelCollection* c : {&state.colModels, &state.colHeads})
        for (const auto& item : *c) {
            out[item.value.sId + ".dff"] = view.DffBytes(item.value.sId);
            out[item.value.sId + ".txd"] = view.TxdBytes(item.value.sId);
        }
    return out;
}

// Writes a matching pair: the model's material and the dictionary's texture are both called
// "skin". Just the model's parent folder is created, so the dictionary must go into the same
// folder or one that exists. The red value sets one pair apart from another.
void WriteDrawable(const fs::path& dff, const fs::path& txd, std::uint8_t red) {
    rwtest::ClumpSpec clump;
    clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, "skin", ""})};
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {red, 40, 40, 255});
    fs::create_directories(dff.parent_path());
    WriteWholeOrNothing(dff, rwtest::WriteModel({clump}));
    WriteWholeOrNothing(txd, rwtest::WriteTextureDictionary({rwtest::EncodeTexture("skin", rw::kFormat8888, 4, 4, px)}));
}

// The sample game is extracted once for the suite, and every test works on a fresh copy named
// after itself. Tests may therefore change their game freely without disturbing the next one.
class Sets : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        sample_ = std::make_unique<kerb::testing::ExtractedSample>("kerb-sets", KERB_BIN_DIR "/data");
    }
    static void TearDownTestSuite() { sample_.reset(); }
    void SetUp() override {
        dir_ = sample_->FreshCopy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Open(state, dir_);
    }
    void TearDown() override {
        // With an error code the clean-up does not throw when a file cannot be removed, so a
        // leftover folder does not fail a test that passed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Static and given its state, because the friend's game is opened with it too. Installation,
    // game and library all lie under the root, so two states opened on different roots share no
    // folder.
    static void Open(AppState& s, const fs::path& root) {
        s.install = Installation(root / "install");
        s.gameFolder = GameFolder::Open((root / "game").string());
        s.ownLibrary = root / "own";
        LoadCollections(s);
        ASSERT_TRUE(s.gameFolder);
    }
    // Returns a reference into the collection, so it holds only while that collection is left as
    // it is. An unknown id throws, which fails the test at once instead of switching some other
    // entry.
    static const clsModel& In(const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no entry " + id);
    }
    // Five switches: catalogue and own models, models and heads.
    void FiveSwitches() {
        WriteDrawable(dir_ / "dl" / "mine.dff", dir_ / "dl" / "mine.txd", 200);
        const OwnFileCheck check = CheckOwnFilesFor(state, dir_ / "dl" / "mine.dff", dir_ / "dl" / "mine.txd");
        // This install is the first of the five switches, with cop as its target; the loop below
        // makes the other four.
        ASSERT_TRUE(InstallOwn(state, "My Cop", check, {In(state.colModels, "cop")}, false, prompter).Complete());
        const clsModel mine = FindOwn(state, "My Cop");
        struct Step {
            const char* target;
            bool head;
            // Held by value, so the step keeps its own copy while SwitchEntry works on the state
            // the model was looked up in.
            const clsModel with;
        };
        // Army and medic trade places, so both are target and source in the same set. Swat takes
        // the own model, and joeyh takes a head, which covers the other kinds a set can hold.
        for (const Step& s : {Step{"army", false, In(state.colModels, "medic")},
                              Step{"medic", false, In(state.colModels, "army")}, Step{"swat", false, mine},
                              Step{"joeyh", true, In(state.colHeads, "kenjih")}})
            ASSERT_TRUE(SwitchEntry(state, In(s.head ? state.colHeads : state.colModels, s.target), s.with, s.head,
                                    prompter).Complete()) << s.target;
    }

    static std::unique_ptr<kerb::testing::ExtractedSample> sample_;
    fs::path dir_;
    AppState state;
    RecordingPrompter prompter;
};

std::unique_ptr<kerb::testing::ExtractedSample> Sets::sample_;

// The state of the game after the five switches is the measure throughout: it must be gone after
// the restore, back after applying the set, and the same in a second game that got the set as a
// zip.
TEST_F(Sets, ASavedSetAppliedAfterARestoreMakesTheGameLoadWhatItDidInThisGameAndAnother) {
    FiveSwitches();
    const auto switched = Loads(dir_ / "game", state);
    const SwitchSet saved = SaveSet(state, "Look one", false);
    ASSERT_EQ(saved.switches.size(), 5u);
    EXPECT_EQ(FindSet(state.install, "LOOK ONE").switches.size(), 5u);
    // The last argument says whether a set of the same name may be replaced. Names are compared
    // without case, so "look one" collides with "Look one".
    EXPECT_THROW(SaveSet(state, "look one", false), Error) << "a second set of the name";

    ASSERT_TRUE(RestoreSet(state, saved, prompter).Complete());
    EXPECT_TRUE(EntriesToRestore(state.game).empty());
    // Guards the comparison further down: if the restore changed nothing, the applied set would
    // seem to work without doing anything.
    EXPECT_NE(Loads(dir_ / "game", state), switched);

    const SetApplyResult r = ApplySet(state, FindSet(state.install, "Look one"), prompter);
    ASSERT_TRUE(r.Complete()) << r.Describe();
    EXPECT_EQ(r.applied.items.size(), 5u);
    EXPECT_EQ(Loads(dir_ / "game", state), switched);
    EXPECT_THAT(ApplySetQuestion(saved), HasSubstr("own model \"My Cop\""));

    // What ran above still counts; a build without archives skips just the part with the second
    // game.
    if (!SetArchivesInBuild()) GTEST_SKIP() << kSetArchivesNotInBuildText;
    const fs::path zip = dir_ / "look one.zip";
    ExportSet(state, saved, zip);

    // A friend's game: another copy, with its own installation and an empty library.
    const fs::path friendRoot = sample_->FreshCopy(std::string("friend-") +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    AppState other;
    Open(other, friendRoot);
    // Importing must bring the own model along as well as the set, since the friend's library is
    // empty and the set's switches for cop and swat depend on it.
    const SetImport imported = ImportSet(other, zip, false);
    EXPECT_EQ(imported.set.switches.size(), 5u);
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(other.colOwnModels.Count(), 1u);
    EXPECT_EQ(other.colOwnModels.At(0).sName, "My Cop");
    EXPECT_THROW(ImportSet(other, zip, false), Error) << "a set of the name is there";
    const SetApplyResult there = ApplySet(other, FindSet(other.install, "look one"), prompter);
    ASSERT_TRUE(there.Complete()) << there.Describe();
    // Both games are copies of one sample, so the same set must lead to the same bytes for every
    // id.
    EXPECT_EQ(Loads(friendRoot / "game", other), switched);
    for (const auto& e : fs::directory_iterator(other.ownLibrary))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a work folder was left: " << e.path();
    // TearDown removes dir_ alone, so the second copy has to be removed here.
    fs::remove_all(friendRoot);
}

// A switch that fails part-way: every target the set had changed gets back
// what the game loaded before, and the result says so.
TEST_F(Sets, AFailurePartWayPutsBackWhatTheSetChanged) {
    // Army is switched before the set is applied, so putting back must bring medic's look again.
    // Restoring the game's original army would be wrong, and the comparison with the earlier state
    // would show it.
    ASSERT_TRUE(SwitchEntry(state, In(state.colModels, "army"), In(state.colModels, "medic"), false, prompter).Complete());
    const auto before = Loads(dir_ / "game", state);
    // Each target is also the source of another switch: army goes to cop, swat to army and cop to
    // swat. A half-finished set would leave a mixture that the comparison notices.
    SwitchSet set{"Broken", {{false, "cop", SetSource::Model, "army", ""},
                             {false, "army", SetSource::Model, "swat", ""},
                             {false, "swat", SetSource::Model, "cop", ""}}};
    int appends = 0;
    // The third switch's first write fails, as a full disk would.
    const faults::ScopedHook hook([&](std::string_view point, const fs::path&) {
        // Equality matters here: the seventh append fails and later ones pass. With "seven or
        // more" the writes that put the targets back would fail as well.
        if (point == "img.append" && ++appends == 7) throw Error("No space left on the disk.");
    });
    const SetApplyResult r = ApplySet(state, set, prompter);
    EXPECT_FALSE(r.Complete());
    EXPECT_TRUE(r.failed);
    // The switch that failed is listed with the two that worked, and all three targets are put
    // back, since the third may have been changed before its error.
    EXPECT_EQ(r.applied.items.size(), 3u);
    EXPECT_EQ(r.putBack.items.size(), 3u);
    EXPECT_TRUE(r.putBack.Complete()) << r.Describe();
    EXPECT_THAT(r.Describe(), HasSubstr("put back"));
    EXPECT_EQ(Loads(dir_ / "game", state), before);
    // The bytes on disk are not enough: the game's record in memory must also name medic again as
    // the source for army.
    EXPECT_EQ(SourceName(state.game.Find(false, In(state.colModels, "army").sFullName)->model),
              In(state.colModels, "medic").sName);
}

// A set file damaged or planted in the folder is told and passed over; the
// others stay usable, and a save never writes through a planted link.
TEST_F(Sets, ADamagedSetFileIsToldAndTheOthersStayUsable) {
    ASSERT_TRUE(SwitchEntry(state, In(state.colModels, "cop"), In(state.colModels, "army"), false, prompter).Complete());
    SaveSet(state, "Good", false);
    const fs::path folder = SetsFolder(state.install);
    // The header is right, but there is no name line and the switch stops after its target.
    WriteWholeOrNothing(folder / "bad.kwset", "KERBWRIGHT SET 1\r\nswitch\tmodel\tcop\n");
    // One byte past the limit, the smallest file that must be refused for its size.
    WriteWholeOrNothing(folder / "huge.kwset", std::string(kMaxSetFileBytes + 1, 'x'));
    fs::create_directory(folder / "folder.kwset");
    const auto sets = ListSets(state.install);
    // Good, bad and huge are listed; the folder is not, although its name has the extension. A
    // damaged file stays in the list with its error, so the user can be told of it.
    ASSERT_EQ(sets.size(), 3u);
    int good = 0;
    // An empty error marks a readable set, and the bool adds 0 or 1 to the count.
    for (const SetListing& l : sets) good += l.error.empty();
    EXPECT_EQ(good, 1);
    EXPECT_EQ(FindSet(state.install, "good").switches.size(), 1u);
    EXPECT_THROW(FindSet(state.install, "bad"), Error);

    // A link planted where the set is kept is replaced, not written through.
    const fs::path outside = dir_ / "outside.txt";
    WriteWholeOrNothing(outside, "mine");
    // The order of the list is not assumed: this picks whichever of the three entries has no
    // error.
    const fs::path file = sets[0].error.empty() ? sets[0].file : sets[1].error.empty() ? sets[1].file : sets[2].file;
    fs::remove(file);
    std::error_code ec;
    // Some systems do not let an ordinary user create links; the error code turns that into a skip
    // instead of an exception.
    fs::create_symlink(outside, file, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    // Replacing is allowed this time, since the name is taken. Writing through the link would
    // overwrite outside.txt, which the next line rules out.
    SaveSet(state, "Good", true);
    EXPECT_EQ(ReadFileBytes(outside), "mine");
}

// Sets read as outside input: every field checked, nothing guessed.
TEST(SetText, OnlyWhatIsWrittenIsRead) {
    const SwitchSet set{"Gang", {{false, "cop", SetSource::Model, "army", ""},
                                 {true, "joeyh", SetSource::Own, "my-cop", "My Cop"}}};
    // The round trip has a catalogue model and an own model, because the own one carries an extra
    // field, its display name, that must come back unchanged.
    const std::string text = SetText(set);
    const SwitchSet back = ReadSetText(text, "t");
    ASSERT_EQ(back.switches.size(), 2u);
    EXPECT_EQ(back.switches[1].ownName, "My Cop");
    EXPECT_TRUE(back.switches[1].head);
    // LF line ends read as well.
    std::string lf = text;
    // Each pass removes one carriage return, so the search ends when no pair is left.
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    EXPECT_EQ(ReadSetText(lf, "t").switches.size(), 2u);

    // A sound beginning, so that the samples built on it fail for their switch line or their size
    // and not for a missing name.
    const std::string head = "KERBWRIGHT SET 1\r\nname\tGang\r\n";
    // Each sample breaks one rule. Among them, cop and COP count as the same target, and the size
    // sample passes the limit by the length of its sound beginning, since the line ends alone
    // already fill it.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"no header", "name\tGang\r\n"},
        {"no name", "KERBWRIGHT SET 1\r\n"},
        {"a target with a path", head + "switch\tmodel\t../cop\tmodel\tarmy\r\n"},
        {"an unknown kind", head + "switch\tped\tcop\tmodel\tarmy\r\n"},
        {"a field missing", head + "switch\tmodel\tcop\tmodel\r\n"},
        {"an own model without its name", head + "switch\tmodel\tcop\town\tmine\r\n"},
        {"a name with a control character", head + "switch\tmodel\tcop\town\tmine\tMy\x1b[2J\r\n"},
        {"a target twice", head + "switch\tmodel\tcop\tmodel\tarmy\r\nswitch\tmodel\tCOP\tmodel\tswat\r\n"},
        {"too large", head + std::string(kMaxSetFileBytes, '\n')},
    };
    for (const auto& c : bad) EXPECT_THROW(ReadSetText(c.text, "t"), Error) << c.name;
}

#ifdef KERB_TEST_LIBARCHIVE
// A zip made by a stranger: whatever it holds, the import refuses it before the
// library or the sets change, and nothing lands outside our work folder.
TEST_F(Sets, AHostileZipIsRefusedAndNothingIsWritten) {
    if (!SetArchivesInBuild()) GTEST_SKIP() << kSetArchivesNotInBuildText;
    // The set asks for one own model with id x, so a complete zip would hold the set, own/x/x.dff
    // and own/x/x.txd. The cases below depart from that.
    const SwitchSet set{"Evil", {{false, "cop", SetSource::Own, "x", "X"}}};
    WriteDrawable(dir_ / "dl" / "x.dff", dir_ / "dl" / "x.txd", 100);
    const std::string dff = ReadFileBytes(dir_ / "dl" / "x.dff"), txd = ReadFileBytes(dir_ / "dl" / "x.txd");
    // One entry as it goes into the zip. A declared size of -1 means the real one; any other value
    // is written to the header whatever the bytes are. The link target is used when it is not
    // empty.
    struct Item {
        std::string name, bytes;
        unsigned type = AE_IFREG;
        std::string link;
        std::int64_t declared = -1;
    };
    // Builds the zip in memory with libarchive itself, so entries can carry names, types and sizes
    // that an ordinary export has no reason to write.
    auto zip = [&](const std::vector<Item>& items) {
        std::string out;
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_open(
            a, &out, nullptr,
            [](archive*, void* o, const void* d, size_t n) -> la_ssize_t {
                // The callback gets the address of the output string as its client data. It
                // returns the full count, which tells libarchive that the whole block was taken.
                static_cast<std::string*>(o)->append(static_cast<const char*>(d), n);
                return static_cast<la_ssize_t>(n);
            },
            nullptr);
        for (const Item& i : items) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, i.name.c_str());
            archive_entry_set_filetype(e, i.type);
            archive_entry_set_perm(e, 0644);
            if (!i.link.empty()) archive_entry_set_symlink(e, i.link.c_str());
            archive_entry_set_size(e, i.declared >= 0 ? i.declared : static_cast<la_int64_t>(i.bytes.size()));
            archive_write_header(a, e);
            if (!i.bytes.empty()) archive_write_data(a, i.bytes.data(), i.bytes.size());
            archive_entry_free(e);
        }
        // Closing writes the zip's directory through the callback, so it must come before the
        // string is returned.
        archive_write_close(a);
        archive_write_free(a);
        return out;
    };
    const Item setItem{kSetEntryName, SetText(set), AE_IFREG, "", -1};
    // The set and 2000 files make 2001 entries. Their names have the shape of a real own file, so
    // the count is what must refuse them and not the name.
    std::vector<Item> many = {setItem};
    for (int i = 0; i < 2000; ++i) {
        const std::string id = "x" + std::to_string(i);
        many.push_back({"own/" + id + "/" + id + ".dff", "a", AE_IFREG, "", -1});
    }
    // Each case carries a piece of the message it must cause, so a zip refused for some other
    // reason does not pass.
    const struct {
        const char* name;
        std::vector<Item> items;
        const char* says;
    } cases[] = {
        {"a name climbing out", {setItem, {"../../x", "a", AE_IFREG, "", -1}}, "no set holds"},
        {"an own file climbing out", {setItem, {"own/../../x/x.dff", dff, AE_IFREG, "", -1}}, "no set holds"},
        {"an absolute name", {setItem, {"/tmp/kerb-evil.dff", dff, AE_IFREG, "", -1}}, "no set holds"},
        {"a link", {setItem, {"own/x/x.dff", "", AE_IFLNK, "/etc/passwd"}, {"own/x/x.txd", txd, AE_IFREG, "", -1}}, "no ordinary file"},
        {"more entries than a set has", many, "more entries"},
        // Refused at its header, whichever of the two sizes is believed.
        {"a 10 GB declared size", {setItem, {"own/x/x.dff", "a", AE_IFREG, "", 10'000'000'000}}, "evil.zip"},
        {"a file past the bound", {setItem, {"own/x/x.dff", std::string(kMaxOwnFileBytes + 1, '\0'), AE_IFREG, "", -1}},
         "larger than"},
        {"a damaged model", {setItem, {"own/x/x.dff", dff.substr(0, 40), AE_IFREG, "", -1}, {"own/x/x.txd", txd, AE_IFREG, "", -1}}, "cannot be installed"},
        {"the files missing", {setItem}, "lacks the files"},
        {"no set", {{"own/x/x.dff", dff, AE_IFREG, "", -1}}, "holds no set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves all the cases and is written over each time; one case looks for
        // this file name in its message.
        const fs::path file = dir_ / "evil.zip";
        WriteWholeOrNothing(file, zip(c.items));
        try {
            ImportSet(state, file, false);
            ADD_FAILURE() << "imported";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
        // Checked after every case, so a trace left by one zip is reported under that case's name.
        EXPECT_TRUE(ListSets(state.install).empty());
        EXPECT_EQ(state.colOwnModels.Count(), 0u);
        // The library folder may have been made during the import, but it must hold nothing
        // afterwards, neither a model nor a work folder.
        if (fs::exists(state.ownLibrary)) {
            EXPECT_TRUE(fs::is_empty(state.ownLibrary));
        }
        // Taken from a folder one level inside the library, "../../x" leads to dir_/x, so that is
        // where a climbing entry would land.
        EXPECT_FALSE(fs::exists(dir_ / "x"));
        EXPECT_FALSE(fs::exists("/tmp/kerb-evil.dff"));
    }
    // Not a zip at all, and a file larger than a set may be.
    WriteWholeOrNothing(dir_ / "plain.zip", "just text");
    // The extension says zip and the content is plain text; the import must go by the content and
    // refuse it.
    EXPECT_THROW(ImportSet(state, dir_ / "plain.zip", false), Error);
}
#endif

}  // namespace
