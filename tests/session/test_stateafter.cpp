// What the game loads, as read after a restore: only what the restore put
// back is read from its bytes again, every other file's kept digest answers
// while its size and time vouch for it, and the result is what a read of
// every file from its bytes finds, now and on the next run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <charconv>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gameview.h"
#include "models/digest.h"
#include "samplegame/samplegame.h"
#include "session/operations.h"
#include "support/archives.h"
#include "support/sessiongame.h"

namespace fs = std::filesystem;
using namespace kerb;

namespace {

class StateAfterRestore : public kerb::testing::SessionGame<StateAfterRestore> {
public:
    static constexpr const char* kFolder = "kerb-stateafter";

    // As every run after the first finds the catalogue: extracted a while
    // ago, so the digests of its files are kept between reads.
    void AgeCatalogue() {
        const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "install"))
            if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    }
    fs::path Game() const { return dir_ / "game"; }
    fs::path DigestsFile() const { return CatalogueDigestsFile(state.install); }
    std::string File(const std::string& id, const std::string& ext) const {
        return ResolveCase(Model(id).sPath / (id + ext)).string();
    }
    void Switch(const std::string& target, const std::string& with, StateAfter after = StateAfter::Read) {
        const SwitchResult r = SwitchEntry(state, Model(target), Model(with), false, prompter, after);
        ASSERT_TRUE(r.Complete()) << r.Describe();
    }
    // Another program puts `source` into one archive under `entryName`, the old record set aside.
    void AppendInto(GameArchive which, const fs::path& source, const std::string& entryName) {
        modArchive a;
        a.ReadDirectory(state.gameFolder->Archive(which));
        kerb::testing::AppendFile(a, source, entryName);
        a.RenameEntry(entryName, entryName + ".old");
    }
    // Another program's texture dictionary for `id` in the txd archive.
    void ForeignTextures(const std::string& id) {
        const fs::path foreign = dir_ / (id + "-foreign.txd");
        WriteWholeOrNothing(foreign, sample::EntryBytes("foreign-" + id + ".txd", 3000));
        AppendInto(GameArchive::Textures, foreign, id + ".txd");
    }
    // A wrong digest kept for the file, the kept file vouched for as Save
    // would (no check can see it); the state's digests taken from it anew.
    void MisleadDigestOf(const std::string& id, const std::string& ext) {
        const std::string fileName = id + ext;
        std::string text = ReadFileBytes(DigestsFile());
        text.erase(text.rfind('\n', text.size() - 2) + 1);  // the sum
        const std::string lower = ToLower(text);
        std::size_t at = lower.find("/" + fileName + "\n");
        if (at == std::string::npos) at = lower.find("\\" + fileName + "\n");  // Windows' separator
        ASSERT_NE(at, std::string::npos) << fileName;
        at = text.rfind('\n', at) + 1;
        // The file as the state spelt it when it kept the digest ("digest size time path").
        std::string keptAs = text.substr(at, text.find('\n', at) - at);
        for (int field = 0; field < 3; ++field) keptAs.erase(0, keptAs.find(' ') + 1);
        text[at] = text[at] == '0' ? '1' : '0';
        char hex[17];
        const auto end = std::to_chars(hex, hex + 16, Digest(text.data(), text.size()), 16);
        WriteWholeOrNothing(DigestsFile(), text + "sum " + std::string(hex, end.ptr) + "\n");
        state.digests = CatalogueDigests();
        // It answers for the file as it is now.
        CatalogueDigests misled(DigestsFile());
        misled.Open();
        const std::string& file = keptAs;
        const platform::FileStamp st = platform::StampOf(file);
        const auto kept = misled.Kept(file, static_cast<std::int64_t>(st.size),
                                      static_cast<std::int64_t>(st.time.time_since_epoch().count()));
        ASSERT_TRUE(kept);
        EXPECT_NE(kept, FileDigest(file));
    }

    // Every entry as a user is told of it.
    static std::vector<std::string> Shown(const GameState& s) {
        std::vector<std::string> out;
        for (const auto* list : {&s.models, &s.heads})
            for (const EntryState& e : *list)
                out.push_back(e.sId + ": " + DescribeState(e) + " [" + StateSource(e) + "]" +
                              (e.Drift() ? " drift" : ""));
        out.push_back("rebuild: " + s.rebuildReason);
        return out;
    }
    // Every catalogue file's digest taken from its bytes.
    GameState WholeRead() const {
        CatalogueDigests none;
        return ReadGameState(state.gameFolder, state.colModels, state.colHeads, &none, &state.colOwnModels);
    }
    // As the next run reads it: from the digests kept on disk.
    GameState NextRunsRead() const {
        CatalogueDigests kept(DigestsFile());
        return ReadGameState(state.gameFolder, state.colModels, state.colHeads, &kept, &state.colOwnModels);
    }
    const EntryState& Of(const GameState& s, const std::string& id) const {
        const EntryState* e = s.Find(false, Model(id).sFullName);
        if (!e) throw std::runtime_error("no state of " + id);
        return *e;
    }

    RecordingPrompter prompter;
};

// The read after a restore, over a few shapes of game (each changed by
// another program or the game itself after the state was last read, where
// that is its shape), finds what a read of every file's bytes finds, and so
// does the next run from what it kept; then the same after Restore all.
TEST_F(StateAfterRestore, FindsWhatAReadOfEveryFileFindsOverEveryShapeOfGame) {
    struct Case {
        const char* shape;
        std::function<void(StateAfterRestore&)> before;  // before the switches
        std::function<void(StateAfterRestore&)> after;   // once the state was read
    };
    auto none = [](StateAfterRestore&) {};
    const Case cases[] = {
        {"stock", none, none},
        {"game never started (no txd.img)",
         [](StateAfterRestore& t) {
             for (const char* f : {"txd.img", "txd.dir"}) fs::remove(t.Game() / "models" / f);
         },
         none},
        {"CAPS.DAT missing (a rebuild ahead)", [](StateAfterRestore& t) { fs::remove(t.Game() / "data" / "CAPS.DAT"); },
         none},
        {"txd.img rebuilt by the game", none,
         [](StateAfterRestore& t) { gameview::RebuildTxdArchive(t.Game(), gameview::Rebuild::WrittenAnew); }},
        {"another program's textures for fbi", none, [](StateAfterRestore& t) { t.ForeignTextures("fbi"); }},
        {"drift: army's textures in txd.img alone under fireman", none,
         [](StateAfterRestore& t) { t.AppendInto(GameArchive::Textures, t.File("army", ".txd"), "fireman.txd"); }},
        {"a wrong digest kept for cop's model", none, [](StateAfterRestore& t) { t.MisleadDigestOf("cop", ".dff"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        SetUp();
        AgeCatalogue();
        c.before(*this);
        ReadState(state);  // the window's read at its start: every file's digest kept
        Switch("cop", "army");
        Switch("medic", "fireman");
        c.after(*this);

        Switch("cop", "cop");
        ASSERT_TRUE(state.game.read) << state.gameStateError;
        EXPECT_TRUE(Of(state.game, "cop").IsOwn()) << DescribeState(Of(state.game, "cop"));
        const std::vector<std::string> whole = Shown(WholeRead());
        EXPECT_EQ(Shown(state.game), whole);
        EXPECT_EQ(Shown(NextRunsRead()), whole);

        const BatchResult r = RestoreAllEntries(state);
        EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
        EXPECT_EQ(Shown(state.game), Shown(WholeRead()));
        EXPECT_EQ(Shown(NextRunsRead()), Shown(WholeRead()));
        TearDown();
    }
}

// What another program changed since the last read, outside the entries the
// restore put back, is seen: a catalogue file changed (its time tells) and
// another program's record in an archive.
TEST_F(StateAfterRestore, SeesWhatAnotherProgramChangedOutsideTheRestoredEntries) {
    AgeCatalogue();
    Switch("cop", "army");
    Switch("medic", "army");
    ASSERT_EQ(Of(state.game, "medic").model.entryId, "army");
    // Army's model rewritten in the catalogue, at the same size.
    const std::string armyDff = File("army", ".dff");
    std::string bytes = ReadFileBytes(armyDff);
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteWholeOrNothing(armyDff, bytes);
    ForeignTextures("fbi");

    Switch("cop", "cop");
    EXPECT_TRUE(Of(state.game, "cop").IsOwn());
    EXPECT_EQ(Of(state.game, "medic").model.origin, Origin::Other);
    EXPECT_EQ(Of(state.game, "medic").textures.entryId, "army");
    EXPECT_EQ(Of(state.game, "fbi").textures.origin, Origin::Other);
    EXPECT_EQ(Shown(state.game), Shown(WholeRead()));
}

// Where nothing shows the state (the command line), a restore reads nothing
// of it: only the kept digests of the files it put back are checked against
// their bytes, a wrong one is kept right for the next read, and right ones
// leave the kept file as it was.
TEST_F(StateAfterRestore, WithoutAReadTheDigestsOfTheRestoredFilesAreStillMadeRight) {
    AgeCatalogue();
    ReadState(state);
    ASSERT_TRUE(fs::exists(DigestsFile()));
    MisleadDigestOf("cop", ".dff");
    Switch("cop", "army", StateAfter::NotNeeded);
    state.game = {};
    Switch("cop", "cop", StateAfter::NotNeeded);
    EXPECT_FALSE(state.game.read);
    EXPECT_TRUE(NextRunsRead().NotOwn().empty());
    EXPECT_EQ(Shown(NextRunsRead()), Shown(WholeRead()));

    // Nothing wrong: the kept file is neither rewritten nor touched.
    const std::string kept = ReadFileBytes(DigestsFile());
    const auto written = fs::last_write_time(DigestsFile());
    Switch("cop", "army", StateAfter::NotNeeded);
    Switch("cop", "cop", StateAfter::NotNeeded);
    EXPECT_EQ(ReadFileBytes(DigestsFile()), kept);
    EXPECT_EQ(fs::last_write_time(DigestsFile()), written);

    // Restore all, as the command line runs it: the state read first, not after.
    MisleadDigestOf("medic", ".dff");
    Switch("medic", "army", StateAfter::NotNeeded);
    ReadState(state);
    ASSERT_EQ(EntriesToRestore(state.game).size(), 1u);
    const BatchResult r = RestoreAllEntries(state, StateAfter::NotNeeded);
    EXPECT_TRUE(r.Complete()) << r.Describe("Restored", "Not restored");
    EXPECT_TRUE(NextRunsRead().NotOwn().empty());
}

}  // namespace
