// The state of the game, judged against what the game itself would load (the
// game view), over the sample game with the shipped catalogue extracted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "archive/archive.h"
#include "archive/extraction.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "core/workers.h"
#include "gameview.h"
#include "models/gamestate.h"
#include "models/restore.h"
#include "models/switch.h"
#include "models/texturematch.h"
#include "rw/texture.h"
#include "samplegame.h"
#include "support/extracted.h"
#include "support/folders.h"
#include "support/tempdir.h"
#include "support/archives.h"

using kerb::testing::Folders;
using kerb::testing::AppendFile;

namespace fs = std::filesystem;
using namespace kerb;
using ::testing::HasSubstr;

namespace {

class GameStateTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        sample_ = std::make_unique<kerb::testing::ExtractedSample>("kerb-gamestate", KERB_BIN_DIR "/data");
    }
    static void TearDownTestSuite() { sample_.reset(); }
    void SetUp() override { Fresh(); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A copy of the stock game, extracted catalogue and all.
    void Fresh(bool withTxdArchive = true) {
        dir_ = sample_->FreshCopy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        game_ = dir_ / "game";
        folders_ = Folders::For((dir_ / "install").string(), game_.string());
        if (!withTxdArchive)
            for (const char* f : {"txd.img", "txd.dir"}) fs::remove(game_ / "models" / f);
        models_ = {};
        heads_ = {};
        Problems problems;
        LoadModels(folders_.install, models_, problems);
        LoadHeads(folders_.install, heads_, problems);
        ASSERT_TRUE(problems.empty());
    }

    const clsModel& M(const std::string& id, bool head = false) const {
        for (const auto& item : head ? heads_ : models_)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no catalogue entry " + id);
    }
    std::string File(const std::string& id, const std::string& ext, bool head = false) const {
        return ResolveCase(M(id, head).sPath / (id + ext)).string();
    }
    void Switch(const std::string& target, const std::string& with, bool head = false) {
        RecordingPrompter p;
        const SwitchResult r = SwitchModel(*folders_.game, M(target, head), M(with, head), head, p);
        ASSERT_TRUE(r.Complete()) << r.Describe();
    }
    GameState State() { return ReadGameState(folders_.game, models_, heads_, &digests_); }
    const EntryState& Entry(const GameState& s, const std::string& id, bool head = false) {
        for (const EntryState& e : head ? s.heads : s.models)
            if (e.sId == id) return e;
        throw std::runtime_error("no state for " + id);
    }
    // What the game view says the game loads for `id` must be `source`'s catalogue files.
    void ExpectGameLoads(const std::string& id, const std::string& source, bool head = false) {
        gameview::GameView view(game_);
        EXPECT_TRUE(view.DffBytes(id) == gameview::SectorPadded(ReadFileBytes(File(source, ".dff", head)))) << id;
        EXPECT_TRUE(view.TxdBytes(id) == gameview::SectorPadded(ReadFileBytes(File(source, ".txd", head)))) << id;
    }
    // What an earlier version of the tool did: the texture dictionary into the txd archive only.
    void SwitchTheOldWay(const std::string& target, const std::string& with) {
        for (const auto& [archive, ext] : {std::pair{GameArchive::Textures, ".txd"}, {GameArchive::Models, ".dff"}}) {
            modArchive a;
            a.ReadDirectory(folders_.game->Archive(archive));
            AppendFile(a, File(with, ext), target + ext);
            a.RenameEntry(target + ext, target + ext + ".old");
        }
    }
    // Another tool writes its own texture dictionary for `id` into one archive.
    void ForeignTextures(const std::string& id, GameArchive archive) {
        const fs::path foreign = dir_ / (id + ".txd");
        WriteBytesFile(foreign, sample::EntryBytes("foreign-" + id + ".txd", 3000));
        modArchive a;
        a.ReadDirectory(folders_.game->Archive(archive));
        AppendFile(a, foreign.string(), id + ".txd");
        a.RenameEntry(id + ".txd", id + ".txd.old");
    }
    static void WriteBytesFile(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::unique_ptr<kerb::testing::ExtractedSample> sample_;
    fs::path dir_, game_;
    Folders folders_;
    ModelCollection models_, heads_;
    CatalogueDigests digests_;
};
std::unique_ptr<kerb::testing::ExtractedSample> GameStateTest::sample_;

TEST_F(GameStateTest, AStockGameLoadsEveryEntrysOwnFiles) {
    for (bool txd : {true, false}) {
        SCOPED_TRACE(txd ? "with txd.img" : "game never started");
        Fresh(txd);
        const GameState s = State();
        EXPECT_TRUE(s.read);
        EXPECT_EQ(s.txdArchive, txd);
        EXPECT_EQ(s.models.size(), models_.Count());
        EXPECT_EQ(s.heads.size(), heads_.Count());
        for (const EntryState* e : s.NotOwn()) ADD_FAILURE() << e->sFullName << ": " << DescribeState(*e);
        EXPECT_TRUE(s.Drifted().empty());
        const EntryState& cop = Entry(s, "cop");
        EXPECT_EQ(cop.textures.inTxdArchive, txd);  // the game reads the txd archive first
        EXPECT_FALSE(cop.model.inTxdArchive);
        EXPECT_EQ(StateSource(cop), "");
        EXPECT_EQ(DescribeState(cop), "The game loads Cop's own model and textures.");
    }
}

TEST_F(GameStateTest, SwitchesRestoresAndRebuildsAreSeenAsTheGameSeesThem) {
    for (bool txd : {true, false}) {
        SCOPED_TRACE(txd ? "with txd.img" : "game never started");
        Fresh(txd);
        Switch("cop", "army");
        Switch("joeyh", "mickyh", /*head=*/true);
        for (bool rebuilt : {false, true}) {
            SCOPED_TRACE(rebuilt ? "after a rebuild" : "as switched");
            if (rebuilt) gameview::RebuildTxdArchive(game_);
            const GameState s = State();
            const EntryState& cop = Entry(s, "cop");
            for (const Loaded* l : {&cop.model, &cop.textures, &cop.rebuilt}) {
                EXPECT_EQ(l->origin, Origin::Entry);
                EXPECT_EQ(l->entryId, "army");
                EXPECT_FALSE(l->entryIsHead);
            }
            EXPECT_EQ(Entry(s, "joeyh", true).model.entryId, "mickyh");
            EXPECT_EQ(Entry(s, "joeyh", true).textures.entryIsHead, true);
            EXPECT_EQ(s.NotOwn().size(), 2u);
            EXPECT_TRUE(s.Drifted().empty());
            EXPECT_TRUE(Entry(s, "army").IsOwn());  // the source keeps its own files
            EXPECT_EQ(StateSource(cop), "Soldier");
            EXPECT_THAT(DescribeState(cop), HasSubstr("Soldier's model and textures for Cop"));
            ExpectGameLoads("cop", "army");
        }
        Switch("cop", "cop");
        EXPECT_TRUE(Entry(State(), "cop").IsOwn());
    }
}

// The game's two ways of writing its texture cache anew (its library's stamp,
// no filler; on a card without DXT the DXT1 rasters decoded to 8888).
const std::pair<gameview::Rebuild, const char*> kRebuildsAsTheGame[] = {
    {gameview::Rebuild::WrittenAnew, "written anew"},
    {gameview::Rebuild::WrittenAnewWithoutDxt, "written anew, DXT decoded"},
};

TEST_F(GameStateTest, ACacheTheGameWroteAnewHoldsEveryEntrysOwnTextures) {
    for (const auto& [how, what] : kRebuildsAsTheGame) {
        SCOPED_TRACE(what);
        Fresh();
        gameview::RebuildTxdArchive(game_, how);
        // Not one dictionary kept its bytes, and a card without DXT took the DXT1 rasters to 8888.
        gameview::GameView view(game_);
        int dxt1 = 0, decoded = 0;
        for (const auto* list : {&models_, &heads_})
            for (const auto& item : *list) {
                const std::string own = ReadFileBytes(File(item.value.sId, ".txd", list == &heads_));
                const std::string cache = *view.TxdBytes(item.value.sId);
                EXPECT_NE(cache, gameview::SectorPadded(own)) << item.value.sId;
                if (rw::ReadTextureDictionary(own).textures.at(0).compression != 1) continue;
                ++dxt1;
                if (rw::ReadTextureDictionary(cache).textures.at(0).compression == 0) ++decoded;
            }
        EXPECT_GT(dxt1, 10);
        EXPECT_EQ(decoded, how == gameview::Rebuild::WrittenAnew ? 0 : dxt1);

        for (int read = 0; read < 2; ++read) {  // the second from what the first learnt
            SCOPED_TRACE(read == 0 ? "first read" : "second read");
            const GameState s = State();
            for (const EntryState* e : s.NotOwn()) ADD_FAILURE() << e->sFullName << ": " << DescribeState(*e);
            EXPECT_TRUE(s.Drifted().empty());
            EXPECT_TRUE(s.rebuildReason.empty());
            const EntryState& cop = Entry(s, "cop");
            EXPECT_TRUE(cop.textures.inTxdArchive);
            EXPECT_EQ(DescribeState(cop), "The game loads Cop's own model and textures.");
        }
    }
}

TEST_F(GameStateTest, SwitchesAndRestoresAreStillSeenAfterTheGameWritesItsCacheAnew) {
    for (const auto& [how, what] : kRebuildsAsTheGame) {
        SCOPED_TRACE(what);
        Fresh();
        Switch("cop", "army");
        Switch("joeyh", "mickyh", /*head=*/true);
        gameview::RebuildTxdArchive(game_, how);
        GameState s = State();
        const EntryState& cop = Entry(s, "cop");
        for (const Loaded* l : {&cop.model, &cop.textures, &cop.rebuilt}) {
            EXPECT_EQ(l->origin, Origin::Entry);
            EXPECT_EQ(l->entryId, "army");
        }
        EXPECT_TRUE(cop.textures.inTxdArchive);
        EXPECT_EQ(Entry(s, "joeyh", true).textures.entryId, "mickyh");
        EXPECT_TRUE(Entry(s, "joeyh", true).textures.entryIsHead);
        EXPECT_EQ(s.NotOwn().size(), 2u);
        EXPECT_TRUE(s.Drifted().empty());
        EXPECT_EQ(StateSource(cop), "Soldier");

        const BatchResult r = RestoreAll(*folders_.game, models_, heads_, s);
        EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
        EXPECT_EQ(r.items.size(), 2u);
        gameview::RebuildTxdArchive(game_, how);
        s = State();
        for (const EntryState* e : s.NotOwn()) ADD_FAILURE() << e->sFullName << ": " << DescribeState(*e);
        EXPECT_TRUE(s.Drifted().empty());
    }
}

TEST_F(GameStateTest, AHalfUndoneSwitchIsStillFoundAndRepairedAfterTheGameWritesItsCacheAnew) {
    SwitchTheOldWay("cop", "army");  // army's textures in txd.img only
    gameview::RebuildTxdArchive(game_, gameview::Rebuild::WrittenAnewWithoutDxt);  // which takes gta3's, cop's own
    GameState s = State();
    const EntryState& cop = Entry(s, "cop");
    EXPECT_EQ(cop.model.entryId, "army");
    EXPECT_EQ(cop.textures.origin, Origin::Own);
    EXPECT_TRUE(cop.Mismatch());
    ASSERT_EQ(s.Drifted().size(), 1u);
    EXPECT_THAT(DriftQuestion(s), HasSubstr("A repair puts Soldier's textures into txd.img and gta3.img."));
    const BatchResult r = RepairDrift(*folders_.game, models_, heads_, s);
    EXPECT_TRUE(r.Complete()) << r.Describe("Repaired", "Not repaired");
    gameview::RebuildTxdArchive(game_, gameview::Rebuild::WrittenAnewWithoutDxt);
    s = State();
    EXPECT_TRUE(s.Drifted().empty());
    EXPECT_EQ(Entry(s, "cop").textures.entryId, "army");
}

TEST_F(GameStateTest, OtherTexturesInOtherBytesAreToldApartFromTheCatalogues) {
    ForeignTextures("fireman", GameArchive::Models);  // gta3 only: the game's rebuild takes it
    gameview::RebuildTxdArchive(game_, gameview::Rebuild::WrittenAnewWithoutDxt);
    {
        // A dictionary of medic's texture names and sizes, but other pixels, in the cache.
        const fs::path other = dir_ / "medic.txd";
        WriteBytesFile(other, sample::EntryBytes("medic.txd", ReadFileBytes(File("medic", ".txd")).size() + 7));
        modArchive txd;
        txd.ReadDirectory(folders_.game->Archive(GameArchive::Textures));
        AppendFile(txd, other, "medic.txd");
        txd.RenameEntry("medic.txd", "medic.txd.old");
        // And a catalogue dictionary that cannot be read, whose entry's cache copy can.
        WriteBytesFile(File("swat", ".txd"), "not a dictionary");
    }
    const GameState s = State();
    const EntryState& fireman = Entry(s, "fireman");
    EXPECT_EQ(fireman.textures.origin, Origin::Other);
    EXPECT_EQ(fireman.rebuilt.origin, Origin::Other);
    EXPECT_FALSE(fireman.CacheDrift()) << "the game's copy of the same foreign textures";
    const EntryState& medic = Entry(s, "medic");
    EXPECT_EQ(medic.textures.origin, Origin::Other);
    EXPECT_TRUE(medic.CacheDrift());
    EXPECT_EQ(Entry(s, "swat").textures.origin, Origin::Other);
    EXPECT_EQ(s.NotOwn().size(), 3u);
}

TEST_F(GameStateTest, WhatIsLearntOfTexturesIsKeptAndADamagedKeptFileIsIgnored) {
    gameview::RebuildTxdArchive(game_, gameview::Rebuild::WrittenAnewWithoutDxt);
    const fs::path kept = dir_ / "catalogue.digests";
    const fs::path matches = TextureMatchesFile(kept);
    EXPECT_EQ(matches.filename(), "catalogue.textures");
    for (const char* damage : {"", "Kerbwright texture matches 1\n= 12 zz\n", "\xff\xfe junk"}) {
        SCOPED_TRACE(damage);
        if (*damage) WriteBytesFile(matches, damage);
        CatalogueDigests digests(kept);
        const GameState s = ReadGameState(folders_.game, models_, heads_, &digests);
        EXPECT_TRUE(s.NotOwn().empty());
        const std::string text = ReadFileBytes(matches);
        EXPECT_TRUE(text.starts_with("Kerbwright texture matches 1\n= ")) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '='), static_cast<long>(models_.Count() + heads_.Count()));
    }
    // A switch since: the kept match of cop's old cache record does not answer for the new one.
    Switch("cop", "army");
    gameview::RebuildTxdArchive(game_, gameview::Rebuild::WrittenAnewWithoutDxt);
    CatalogueDigests digests(kept);
    EXPECT_EQ(Entry(ReadGameState(folders_.game, models_, heads_, &digests), "cop").textures.entryId, "army");
}

TEST_F(GameStateTest, WithoutCapsDatOrTxdImgTheTexturesAreThoseOfTheNextStartsRebuild) {
    SwitchTheOldWay("cop", "army");  // txd.img: army's textures; gta3: cop's own
    const fs::path caps = game_ / "data" / "CAPS.DAT";
    fs::rename(caps, game_ / "data" / "caps.dat");  // any letter case serves
    GameState s = State();
    EXPECT_TRUE(s.rebuildReason.empty());
    EXPECT_EQ(Entry(s, "cop").textures.entryId, "army");
    EXPECT_TRUE(Entry(s, "cop").CacheDrift());

    fs::remove(game_ / "data" / "caps.dat");
    s = State();
    EXPECT_EQ(s.rebuildReason, "data\\CAPS.DAT is missing");
    const EntryState& cop = Entry(s, "cop");
    EXPECT_EQ(cop.model.entryId, "army");
    EXPECT_EQ(cop.textures.origin, Origin::Own);  // gta3's, as the rebuild will take them
    EXPECT_FALSE(cop.CacheDrift());
    EXPECT_TRUE(cop.Mismatch());
    ASSERT_TRUE(cop.beforeRebuild);
    EXPECT_EQ(cop.beforeRebuild->entryId, "army");
    EXPECT_EQ(DescribeState(cop), "For Cop the game loads Soldier's model and Cop's own textures. txd.img holds "
                                  "Soldier's textures, but the game rebuilds it at its next start (data\\CAPS.DAT "
                                  "is missing).");
    EXPECT_EQ(DescribeState(Entry(s, "medic")), "The game loads Paramedic's own model and textures.");
    EXPECT_EQ(s.Drifted().size(), 1u);

    // Without txd.img it is built at the next start too, from gta3 alone.
    fs::remove(game_ / "models" / "txd.img");
    s = State();
    EXPECT_EQ(s.rebuildReason, "models\\txd.img is missing");
    EXPECT_FALSE(s.txdArchive);
    EXPECT_EQ(Entry(s, "cop").textures.origin, Origin::Own);
    EXPECT_FALSE(Entry(s, "cop").beforeRebuild);
}

TEST_F(GameStateTest, FilesOfAnotherToolAreOtherAndRestoreAllBringsTheOwnBack) {
    ForeignTextures("medic", GameArchive::Textures);   // one archive: the cache now differs from gta3
    ForeignTextures("fireman", GameArchive::Textures);  // both archives, the same bytes
    ForeignTextures("fireman", GameArchive::Models);
    Switch("cop", "army");

    GameState s = State();
    const EntryState& medic = Entry(s, "medic");
    EXPECT_EQ(medic.model.origin, Origin::Own);
    EXPECT_EQ(medic.textures.origin, Origin::Other);
    EXPECT_EQ(medic.rebuilt.origin, Origin::Own);
    EXPECT_TRUE(medic.CacheDrift());
    EXPECT_FALSE(medic.Mismatch());
    EXPECT_EQ(StateSource(medic), "Paramedic (textures: *) (after a rebuild of txd.img: Paramedic)");
    EXPECT_EQ(DescribeState(medic), "For Paramedic the game loads Paramedic's own model and textures of no catalogue "
                                    "entry. After a rebuild of txd.img: Paramedic's own textures.");
    const EntryState& fireman = Entry(s, "fireman");
    EXPECT_EQ(fireman.textures.origin, Origin::Other);
    EXPECT_FALSE(fireman.CacheDrift()) << "the same foreign bytes in both archives";
    EXPECT_EQ(s.NotOwn().size(), 3u);

    const BatchResult r = RestoreAll(*folders_.game, models_, heads_, s);
    EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
    EXPECT_EQ(r.items.size(), 3u);
    s = State();
    EXPECT_TRUE(s.NotOwn().empty());
    EXPECT_TRUE(s.Drifted().empty());
    for (const char* id : {"cop", "medic", "fireman"}) ExpectGameLoads(id, id);
    gameview::RebuildTxdArchive(game_);
    for (const char* id : {"cop", "medic", "fireman"}) ExpectGameLoads(id, id);
}

TEST_F(GameStateTest, DriftIsFoundAndRepairedIntoBothArchives) {
    // An earlier switch put army's textures into the txd archive only: the game
    // shows them now and loses them with the next rebuild.
    SwitchTheOldWay("cop", "army");
    // Another, whose cache the game has rebuilt since: army's model, the own textures.
    SwitchTheOldWay("medic", "army");
    {
        // The game's rebuild of the cache, for medic only.
        modArchive txd;
        txd.ReadDirectory(folders_.game->Archive(GameArchive::Textures));
        AppendFile(txd, File("medic", ".txd"), "medic.txd");
        txd.RenameEntry("medic.txd", "medic.txd.old");
    }

    GameState s = State();
    const EntryState& cop = Entry(s, "cop");
    EXPECT_TRUE(cop.CacheDrift());
    EXPECT_EQ(cop.textures.entryId, "army");
    EXPECT_EQ(cop.rebuilt.origin, Origin::Own);
    const EntryState& medic = Entry(s, "medic");
    EXPECT_FALSE(medic.CacheDrift());
    EXPECT_TRUE(medic.Mismatch());
    ASSERT_EQ(s.Drifted().size(), 2u);
    const std::string question = DriftQuestion(s);
    EXPECT_THAT(question, HasSubstr("Cop   [cop]: "));
    EXPECT_THAT(question, HasSubstr("Paramedic   [medic]: "));
    EXPECT_THAT(question, HasSubstr("A repair puts Soldier's textures into txd.img and gta3.img."));

    const BatchResult r = RepairDrift(*folders_.game, models_, heads_, s);
    EXPECT_TRUE(r.Complete()) << r.Describe("Repaired", "Not repaired");
    s = State();
    EXPECT_TRUE(s.Drifted().empty());
    for (const char* id : {"cop", "medic"}) {
        EXPECT_EQ(Entry(s, id).textures.entryId, "army");
        ExpectGameLoads(id, "army");
    }
    gameview::RebuildTxdArchive(game_);
    for (const char* id : {"cop", "medic"}) ExpectGameLoads(id, "army");
}

TEST_F(GameStateTest, NoLiveRecordIsNothingAndAModelRecordInTheTxdArchiveIsWhatTheGameLoads) {
    modArchive gta3;
    gta3.ReadDirectory(folders_.game->Archive(GameArchive::Models));
    gta3.RenameEntry("cop.dff", "cop.dff.old");
    // The game reads txd.dir first, models too.
    modArchive txd;
    txd.ReadDirectory(folders_.game->Archive(GameArchive::Textures));
    AppendFile(txd, File("army", ".dff"), "medic.dff");

    const GameState s = State();
    EXPECT_EQ(Entry(s, "cop").model.origin, Origin::Nothing);
    EXPECT_EQ(StateSource(Entry(s, "cop")), "nothing (textures: Cop)");
    const EntryState& medic = Entry(s, "medic");
    EXPECT_EQ(medic.model.origin, Origin::Entry);
    EXPECT_TRUE(medic.model.inTxdArchive);
    EXPECT_EQ(medic.model.entryId, "army");
}

TEST_F(GameStateTest, AFailureInTheMiddleOfRestoreAllLeavesAPlayableGameAndNamesWhatWasNotRestored) {
    const std::vector<std::string> ids = {"cop", "fireman", "medic"};
    for (const std::string& id : ids) Switch(id, "army");
    const GameState before = State();
    ASSERT_EQ(before.NotOwn().size(), 3u);

    // The second entry's model append fails (a full disk, say).
    int appends = 0;
    BatchResult r;
    {
        faults::ScopedHook fail([&](std::string_view point, const fs::path& file) {
            if (point == "img.append" && file.filename() == "gta3.img" && ++appends == 4)
                throw Error("Could not write " + file.string() + ": injected");
        });
        r = RestoreAll(*folders_.game, models_, heads_, before);
    }
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_FALSE(r.Complete());
    const std::string text = r.Describe("Restored", "Not restored");
    EXPECT_THAT(text, HasSubstr("Restored:\r\nCop   [cop]"));
    EXPECT_THAT(text, HasSubstr("Not restored:\r\nFirefighter   [fireman]: The texture dictionary was switched; the "
                                "model was not: Could not write"));
    EXPECT_THAT(text, HasSubstr("Paramedic   [medic]: not tried after the failure of Firefighter   [fireman]."));

    // Playable: every name has a model and textures, each someone's whole file.
    gameview::GameView view(game_);
    EXPECT_TRUE(view.Crashers().empty());
    ExpectGameLoads("cop", "cop");
    ExpectGameLoads("medic", "army");
    const GameState after = State();
    EXPECT_EQ(Entry(after, "fireman").model.entryId, "army");
    EXPECT_EQ(Entry(after, "fireman").textures.origin, Origin::Own);
    for (const EntryState* e : after.NotOwn()) EXPECT_NE(e->model.origin, Origin::Nothing) << e->sFullName;

    // And the next restore all finishes the job.
    EXPECT_TRUE(RestoreAll(*folders_.game, models_, heads_, after).Complete());
    EXPECT_TRUE(State().NotOwn().empty());
}

TEST_F(GameStateTest, DigestsKeptOnDiskAnswerOnlyForFilesOfTheSameSizeAndTime) {
    // A catalogue extracted a while ago (a fresh file's digest is not kept).
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "install"))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    Switch("cop", "army");
    const fs::path kept = dir_ / "catalogue.digests";
    auto read = [&] {
        CatalogueDigests fresh(kept);  // as a new run finds it
        return ReadGameState(folders_.game, models_, heads_, &fresh);
    };
    auto expectCopWearsArmy = [&](const GameState& s) {
        EXPECT_EQ(Entry(s, "cop").model.entryId, "army");
        EXPECT_EQ(Entry(s, "cop").textures.entryId, "army");
        EXPECT_EQ(s.NotOwn().size(), 1u);
    };
    expectCopWearsArmy(read());
    ASSERT_TRUE(fs::exists(kept));
    const std::string written = ReadFileBytes(kept);
    EXPECT_THAT(written, HasSubstr("army"));
    expectCopWearsArmy(read());

    // Damaged or foreign: ignored as a whole, and written anew.
    for (const std::string& bad : {std::string(), written.substr(0, written.find('\n') + 1) + "zz 1 2 x\n",
                                   "Kerbwright catalogue digests 1 0" + written.substr(written.find('\n')),
                                   written.substr(0, written.size() / 2), std::string(5000, '\xff')}) {
        WriteBytesFile(kept, bad);
        expectCopWearsArmy(read());
        EXPECT_EQ(ReadFileBytes(kept), written);
    }

    // Where no digests can be written (a folder in the file's place), a read
    // costs only time.
    fs::remove(kept);
    fs::create_directory(kept);
    expectCopWearsArmy(read());
    EXPECT_TRUE(fs::is_directory(kept));
    fs::remove(kept);

    // army's model changed in the catalogue, same size: its time tells, so the
    // game's record under cop is army's no more.
    const std::string armyDff = File("army", ".dff");
    std::string bytes = ReadFileBytes(armyDff);
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteBytesFile(armyDff, bytes);
    const GameState s = read();
    EXPECT_EQ(Entry(s, "cop").model.origin, Origin::Other);
    EXPECT_EQ(Entry(s, "cop").textures.entryId, "army");
}

// The kept digests carry a digest of their own: a file with one digit
// flipped, in any line, is discarded and written anew, and the state it
// would have misled is read from the catalogue's bytes.
TEST_F(GameStateTest, AKeptDigestsFileWithOneDigitFlippedIsRebuilt) {
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "install"))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    Switch("cop", "army");
    const fs::path kept = dir_ / "catalogue.digests";
    auto read = [&] {
        CatalogueDigests fresh(kept);
        return ReadGameState(folders_.game, models_, heads_, &fresh);
    };
    ASSERT_EQ(read().NotOwn().size(), 1u);
    const std::string written = ReadFileBytes(kept);
    std::vector<std::size_t> lineStarts;
    for (std::size_t at = written.find('\n'); at + 1 < written.size(); at = written.find('\n', at + 1))
        lineStarts.push_back(at + 1);
    ASSERT_GT(lineStarts.size(), 10u);
    for (std::size_t line : lineStarts) {
        std::string bytes = written;
        bytes[line] = bytes[line] == '0' ? '1' : '0';
        WriteBytesFile(kept, bytes);
        const GameState s = read();
        ASSERT_EQ(s.NotOwn().size(), 1u) << written.substr(line, written.find('\n', line) - line);
        EXPECT_EQ(Entry(s, "cop").model.entryId, "army");
        EXPECT_EQ(ReadFileBytes(kept), written);
    }
}

// A restore compares bytes before it writes: an entry the state takes for
// switched (its digests misled) that the game loads whole from its own
// bytes is left as it is, and the state read from the bytes says so.
TEST_F(GameStateTest, ARestoreOfWhatTheGameAlreadyLoadsWritesNothing) {
    auto archives = [&] {
        std::vector<std::string> out;
        for (const char* f : {"gta3.img", "gta3.dir", "txd.img", "txd.dir"})
            out.push_back(ReadFileBytes(game_ / "models" / f));
        return out;
    };
    const auto stock = archives();
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "install"))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    // A wrong digest kept for cop's model, its file vouched for as Save would
    // (a cache wrong in a way no check can see).
    const fs::path kept = dir_ / "catalogue.digests";
    {
        CatalogueDigests first(kept);
        ASSERT_TRUE(ReadGameState(folders_.game, models_, heads_, &first).NotOwn().empty());
    }
    std::string text = ReadFileBytes(kept);
    text.erase(text.rfind('\n', text.size() - 2) + 1);  // the sum
    std::size_t at = ToLower(text).find("cop.dff\n");
    ASSERT_NE(at, std::string::npos);
    at = text.rfind('\n', at) + 1;
    text[at] = text[at] == '0' ? '1' : '0';
    char hex[17];
    const auto end = std::to_chars(hex, hex + 16, Digest(text.data(), text.size()), 16);
    WriteBytesFile(kept, text + "sum " + std::string(hex, end.ptr) + "\n");
    CatalogueDigests misledDigests(kept);
    const GameState misled = ReadGameState(folders_.game, models_, heads_, &misledDigests);
    ASSERT_EQ(misled.NotOwn().size(), 1u);
    EXPECT_EQ(Entry(misled, "cop").model.origin, Origin::Other);

    const BatchResult r = RestoreAll(*folders_.game, models_, heads_, misled);
    EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
    RecordingPrompter p;
    EXPECT_TRUE(SwitchModel(*folders_.game, M("cop"), M("cop"), false, p).Complete());
    EXPECT_TRUE(archives() == stock);

    misledDigests.Distrust();
    EXPECT_TRUE(ReadGameState(folders_.game, models_, heads_, &misledDigests).NotOwn().empty());
    CatalogueDigests next(kept);  // as the next run finds the file
    EXPECT_TRUE(ReadGameState(folders_.game, models_, heads_, &next).NotOwn().empty());
    // A real restore still writes, once.
    Switch("medic", "army");
    EXPECT_TRUE(RestoreAll(*folders_.game, models_, heads_, State()).Complete());
    const auto restored = archives();
    EXPECT_TRUE(State().NotOwn().empty());
    EXPECT_TRUE(RestoreAll(*folders_.game, models_, heads_, State()).Complete());
    EXPECT_TRUE(archives() == restored);
    ExpectGameLoads("medic", "medic");
}

// Where no thread can be had the read is made on the caller's thread alone,
// and finds what a read with its helpers finds: also its failures.
TEST_F(GameStateTest, AReadWithoutThreadsFindsWhatAReadWithThemFinds) {
    Switch("cop", "army");
    Switch("medic", "fireman");
    ForeignTextures("army", GameArchive::Textures);
    auto shown = [](const GameState& s) {
        std::vector<std::string> out;
        for (const auto* list : {&s.models, &s.heads})
            for (const EntryState& e : *list) out.push_back(e.sId + ": " + DescribeState(e));
        return out;
    };
    const std::vector<std::string> withThreads = shown(ReadGameState(folders_.game, models_, heads_));
    workers::NoThreadsForTest none;
    EXPECT_EQ(shown(ReadGameState(folders_.game, models_, heads_)), withThreads);
    EXPECT_EQ(Entry(State(), "cop").model.entryId, "army");
    fs::remove(game_ / "models" / "gta3.img");
    EXPECT_THROW(State(), Error);
}

// A read that fails halfway, while the catalogue's side is still being
// found beside it, names the file and leaves nothing behind that a read of the
// mended game would trip over.
TEST_F(GameStateTest, AnArchiveThatCannotBeReadIsNamedAndTheNextReadIsWhole) {
    const struct {
        const char* damage;
        const char* file;  // removed from models
        bool folder;       // a folder in its place
    } cases[] = {
        {"gta3.dir gone", "gta3.dir", false},
        {"txd.dir gone, txd.img there", "txd.dir", false},
        {"gta3.img a folder", "gta3.img", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        Fresh();
        const fs::path file = game_ / "models" / c.file;
        fs::remove(file);
        if (c.folder) fs::create_directory(file);
        try {
            State();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.file));
        }
        Fresh();
        const GameState s = State();
        EXPECT_TRUE(s.read);
        EXPECT_TRUE(s.NotOwn().empty());
    }
}

// The spelling kept of a file is found from any spelling of its name, whatever
// its length (names are compared eight bytes at a time), from the digests as
// written and read back and after the object holding them was moved; a later
// spelling of the same name takes the earlier one's place.
TEST(CatalogueDigestsTest, AKeptSpellingIsFoundWhateverTheCaseOfTheName) {
    kerb::testing::TempDir dir("kerb-digests");
    const fs::path kept = dir / "catalogue.digests";
    const std::int64_t time = (fs::file_time_type::clock::now() - std::chrono::hours(1)).time_since_epoch().count();
    const std::vector<std::string> names = {"a",          "Ab",          "m/COP.dff",        "m/cop/Cop.TXD",
                                            "m/1234567X", "m/123456Xy",  "models/ARMY/army.DFF",
                                            "models/Army/ARMY.TXD"};
    auto swapCase = [](std::string n) {
        for (char& ch : n) ch = std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : char(std::toupper(ch));
        return n;
    };
    {
        CatalogueDigests written(kept);
        for (std::size_t i = 0; i < names.size(); ++i)
            written.Remember(names[i], std::int64_t(100 + i), time, 1000 + i);
        written.Save();
    }
    CatalogueDigests read(kept);
    read.Open();
    CatalogueDigests digests = std::move(read);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto spelling = digests.Spelling(swapCase(names[i]));
        ASSERT_TRUE(spelling);
        EXPECT_EQ(*spelling, names[i]);
        EXPECT_EQ(digests.Kept(names[i], std::int64_t(100 + i), time), 1000 + i);
        EXPECT_FALSE(digests.Kept(names[i], std::int64_t(101 + i), time)) << "another size";
        EXPECT_FALSE(digests.Kept(swapCase(names[i]), std::int64_t(100 + i), time)) << "a digest is the file's own";
    }
    EXPECT_FALSE(digests.Spelling("m/cop.dfff"));
    EXPECT_FALSE(digests.Spelling("m/1234567"));

    digests.Remember("MODELS/army/Army.dff", 7, time, 7);
    EXPECT_EQ(digests.Spelling("models/army/army.dff"), "MODELS/army/Army.dff");
    EXPECT_EQ(digests.Kept("models/ARMY/army.DFF", 100 + 6, time), 1006u) << "the earlier file keeps its digest";
}

TEST(GameStateDigest, TheVectorPathThePortableOneAndPiecesAgree) {
    std::mt19937 random(7);
    std::string bytes(300000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    for (std::size_t n : {0, 1, 63, 64, 65, 1023, 1024, 1025, 2048, 5000, 262144, 300000}) {
        SCOPED_TRACE(n);
        const std::uint64_t d = Digest(bytes.data(), n);
        EXPECT_EQ(d, detail::PortableDigest(bytes.data(), n));
        const std::size_t whole = n / 2048 * 1024;
        Digester pieces;
        pieces.Blocks(bytes.data(), whole);
        EXPECT_EQ(pieces.Finish(bytes.data() + whole, n - whole), d);
    }
    // The order of the stripes counts, within a KiB and across.
    for (std::size_t other : {64, 1024}) {
        std::string swapped = bytes.substr(0, 4096);
        std::swap_ranges(swapped.begin(), swapped.begin() + 64, swapped.begin() + static_cast<std::ptrdiff_t>(other));
        EXPECT_NE(Digest(swapped.data(), swapped.size()), Digest(bytes.data(), 4096)) << other;
    }
}

TEST(GameStateDigest, DiffersForNearlyEqualInputs) {
    std::string a(4096, 'x'), b = a;
    b[4000] = 'y';
    EXPECT_NE(Digest(a.data(), a.size()), Digest(b.data(), b.size()));
    EXPECT_NE(Digest(a.data(), 31), Digest(a.data(), 32));
    EXPECT_EQ(Digest(a.data(), a.size()), Digest(std::string(a).data(), a.size()));
}

}  // namespace
