// The game as installed: recorded at the first run, and put back byte for byte
// after switches, installs, restores and edits; an archive another program
// changed refuses the way back, records it did not write are asked about, and
// a txd.img the game rebuilt is set aside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/paths.h"
#include "core/textfile.h"
#include "rwwriter.h"
#include "session/asinstalled.h"
#include "session/operations.h"
#include "support/extracted.h"
#include "support/sessiongame.h"

namespace fs = std::filesystem;
using namespace kerb;
using ::testing::HasSubstr;

namespace {

// Each test starts from a game recorded in SetUp and compares the files on disk with `recorded`,
// the bytes held in memory, so the tool's own record is judged against an independent copy.
class AsInstalled : public kerb::testing::SessionGame<AsInstalled> {
public:
    static constexpr const char* kFolder = "kerb-asinstalled";
    void SetUp() override {
        kerb::testing::SessionGame<AsInstalled>::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // next line could dereference a game folder that was not opened.
        if (HasFatalFailure()) return;
        // The record has to be made before a test touches the game: once the tool has changed it,
        // recording is refused, as the last test shows.
        const RecordOutcome r = RecordGameAsInstalled(state.install, *state.gameFolder);
        ASSERT_TRUE(r.recorded) << r.text;
        recorded = Game();
    }
    // Every file of the game, by its path under the game folder, with its bytes.
    std::map<std::string, std::string> Game() const {
        // Comparing two of these maps checks names as well as bytes, so a file left over or
        // missing fails a test too. Keys use forward slashes on every platform, as in
        // "models/gta3.img".
        std::map<std::string, std::string> all;
        const fs::path root = dir_ / "game";
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) all[e.path().lexically_relative(root).generic_string()] = ReadFileBytes(e.path());
        return all;
    }
    // A failed ASSERT here ends Play but not the test that called it.
    void Play() {
        ASSERT_TRUE(SwitchEntry(state, Model("cop"), Model("army"), false, prompter).Complete());
        ASSERT_TRUE(SwitchEntry(state, Model("player"), Model("swat"), false, prompter).Complete());
        ASSERT_TRUE(SwitchEntry(state, Model("fbi"), Model("medic"), false, prompter).Complete());
        // Switching an entry to itself gives it back its own files, so the session holds a single
        // restore as well as the restore of all below.
        ASSERT_TRUE(SwitchEntry(state, Model("cop"), Model("cop"), false, prompter).Complete());
        rwtest::ClumpSpec clump;
        clump.geometries = {rwtest::Quad({{255, 255, 255, 255}, "skin", ""})};
        // 4 x 4 texels of 4 bytes each make the 64 bytes.
        std::vector<std::uint8_t> px(64, 200);
        WriteWholeOrNothing(dir_ / "m.dff", rwtest::WriteModel({clump}));
        WriteWholeOrNothing(dir_ / "m.txd",
                            rwtest::WriteTextureDictionary({rwtest::EncodeTexture("skin", rw::kFormat8888, 4, 4, px)}));
        const OwnFileCheck check = CheckOwnFilesFor(state, dir_ / "m.dff", dir_ / "m.txd");
        ASSERT_FALSE(check.Refused()) << check.Describe();
        ASSERT_TRUE(InstallOwn(state, "Mine", check, {Model("swat")}, false, prompter).Complete());
        RestoreAllEntries(state);
        // Comes after the restore of all, so that the game still differs from the record when Play
        // ends.
        ASSERT_TRUE(SwitchEntry(state, Model("medic"), Model("army"), false, prompter).Complete());
        clsPedStat stat = state.colPedStats.At(1);
        // Picks a value that differs from the present one, 5 becoming 6 and anything else 5, so
        // the save has a real change to write.
        stat.nFear = static_cast<std::int16_t>(stat.nFear == 5 ? 6 : 5);
        SaveEdit(state, stat.sId, stat);
    }
    // Another program's record appended to gta3: its bytes and a record naming them.
    void AppendForeign() {
        const ArchiveFiles a = state.gameFolder->Archive(GameArchive::Models);
        // The length must be taken before the append, since it is where the new bytes begin. The
        // directory counts in sectors of 2048 bytes: an archive of 20480 bytes gives offset 10.
        // This needs an archive that ends on a whole sector.
        const auto at = fs::file_size(a.img);
        std::ofstream(a.img, std::ios::binary | std::ios::app) << std::string(2048, 'F');
        // A record is 32 bytes: offset, size, then 24 for the name. The zero fill also ends the
        // name, as only its 10 letters are copied.
        std::string rec(32, '\0');
        const std::uint32_t offset = static_cast<std::uint32_t>(at / 2048), size = 1;
        std::memcpy(rec.data(), &offset, 4);
        std::memcpy(rec.data() + 4, &size, 4);
        std::memcpy(rec.data() + 8, "bigcar.dff", 10);
        std::ofstream(a.dir, std::ios::binary | std::ios::app) << rec;
    }

    RecordingPrompter prompter;
    std::map<std::string, std::string> recorded;
};

TEST_F(AsInstalled, ResetMakesEveryFileAsRecordedAfterSwitchesInstallsRestoresAndEdits) {
    Play();
    // Without a real change here, a reset that did nothing would pass.
    ASSERT_NE(Game(), recorded);
    const ResetOutcome r = PutGameBack(state, false);
    ASSERT_TRUE(r.done) << r.text;
    EXPECT_THAT(r.text, HasSubstr("Every file of the game matches the record."));
    EXPECT_EQ(Game(), recorded);
    EXPECT_TRUE(state.game.read);
    // Played again and put back again: the journal starts afresh after a reset.
    Play();
    ASSERT_TRUE(PutGameBack(state, false).done);
    EXPECT_EQ(Game(), recorded);
}

TEST_F(AsInstalled, AnArchiveChangedByAnotherProgramRefusesTheResetAndNothingChanges) {
    Play();
    const fs::path img = state.gameFolder->Archive(GameArchive::Models).img;
    {
        // Opened for both reading and writing, the archive is not truncated: one byte is
        // overwritten and the length stays the same. The block closes the stream, so the byte is
        // on disk before Game() reads it.
        std::fstream f(img, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(100);
        f.put('\x5A');
    }
    const auto before = Game();
    try {
        // Even the forced call has to refuse here; forcing covers only appended records, as in the
        // next test.
        PutGameBack(state, true);
        ADD_FAILURE() << "the reset ran";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("has been changed by another program"));
        EXPECT_THAT(e.what(), HasSubstr("Nothing was changed"));
    }
    EXPECT_EQ(Game(), before);
}

TEST_F(AsInstalled, RecordsAnotherProgramAppendedAreListedFirstAndGoOnlyWhenForced) {
    Play();
    AppendForeign();
    const auto before = Game();
    // The unforced call reports the foreign record through its outcome instead of throwing, and
    // leaves the files alone until it is called again with true.
    const ResetOutcome asked = PutGameBack(state, false);
    EXPECT_FALSE(asked.done);
    ASSERT_EQ(asked.foreign, std::vector<std::string>{"gta3.img: bigcar.dff"});
    EXPECT_EQ(Game(), before);
    const ResetOutcome forced = PutGameBack(state, true);
    ASSERT_TRUE(forced.done) << forced.text;
    EXPECT_EQ(Game(), recorded);
}

TEST_F(AsInstalled, ATxdImgTheGameRebuiltIsSetAsideWithItsDirectoryAndCapsDat) {
    Play();
    // The game's rebuild: every live dictionary of gta3, names in lower case, bytes of its own.
    const ArchiveFiles gta3 = state.gameFolder->Archive(GameArchive::Models);
    const ArchiveFiles txd = state.gameFolder->Archive(GameArchive::Textures);
    const std::string dir = ReadFileBytes(gta3.dir);
    std::string cacheDir;
    for (std::size_t at = 0; at + 32 <= dir.size(); at += 32) {
        std::string name(dir.data() + at + 8, 24);
        // A name that fills all 24 bytes has no terminator; find then returns npos and the whole
        // field is kept.
        name = name.substr(0, name.find('\0'));
        std::uint32_t size = 0;
        std::memcpy(&size, dir.data() + at + 4, 4);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A record of size zero holds no data, so it does not count as live.
        if (size == 0 || !lower.ends_with(".txd")) continue;
        std::string rec(32, '\0');
        // Each dictionary gets one sector, so its offset is the number of records written before
        // it: the third one, with 64 bytes already in cacheDir, starts at sector 2.
        const std::uint32_t offset = static_cast<std::uint32_t>(cacheDir.size() / 32), one = 1;
        std::memcpy(rec.data(), &offset, 4);
        std::memcpy(rec.data() + 4, &one, 4);
        std::memcpy(rec.data() + 8, lower.data(), lower.size());
        cacheDir += rec;
    }
    WriteWholeOrNothing(txd.dir, cacheDir);
    // One sector for each record, to agree with the offsets above: three records, 96 bytes, give
    // 6144.
    WriteWholeOrNothing(txd.img, std::string(cacheDir.size() / 32 * 2048, 'T'));
    WriteWholeOrNothing(dir_ / "game" / "data" / "CAPS.DAT", "caps");
    const ResetOutcome r = PutGameBack(state, false);
    ASSERT_TRUE(r.done) << r.text;
    EXPECT_THAT(r.text, HasSubstr("The game had rebuilt txd.img since: it was set aside"));
    auto now = Game();
    // Looked up with count, because operator[] would insert the missing name.
    EXPECT_EQ(now.count("models/txd.img"), 0u);
    EXPECT_EQ(now.count("models/txd.dir"), 0u);
    EXPECT_EQ(now["models/txd.img.old"], std::string(cacheDir.size() / 32 * 2048, 'T'));
    EXPECT_EQ(now["data/CAPS.DAT.old"], "caps");
    // The whole maps can't be compared here, as the files set aside are extra; these are checked
    // one by one.
    for (const char* f : {"models/gta3.img", "models/gta3.dir", "data/pedstats.dat"}) EXPECT_EQ(now[f], recorded[f]) << f;
}

TEST_F(AsInstalled, AFirstRunOnAGameTheToolChangedRecordsNothingAndSaysWhy) {
    ASSERT_TRUE(SwitchEntry(state, Model("cop"), Model("army"), false, prompter).Complete());
    // With the record gone but the switch still in place, the next call is a first run on a game
    // already changed.
    fs::remove_all(state.install.DataFolder() / kRecordFolderName);
    const RecordOutcome r = RecordGameAsInstalled(state.install, *state.gameFolder);
    EXPECT_FALSE(r.recorded);
    EXPECT_THAT(r.text, HasSubstr("it has been changed by this tool before"));
    EXPECT_FALSE(fs::exists(state.install.DataFolder() / kRecordFolderName));
    // Having no record to go back to, the reset throws instead of returning an outcome that is not
    // done.
    EXPECT_THROW(PutGameBack(state, false), Error);
}

}  // namespace
