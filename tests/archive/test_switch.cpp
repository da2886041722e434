// The switch engine, judged by what the game would load afterwards.
#include "models/switch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/faults.h"
#include "core/text.h"
#include "fixture.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace kerb {
namespace {

using namespace kerb::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// The order matters: Build lets the file length grow along this list, so moving an id changes the
// sizes of the catalogue files after it.
const char* kIds[] = {"cop", "army", "medic", "player", "playerh"};

// A tiny installed game and catalogue: the game's archives hold each id's
// files under the mixed spellings of the stock game, txd.img holds them as
// the game builds it (lower case), the catalogue holds its own copies.
class SwitchTest : public ::testing::Test {
public:
    SwitchTest() { Build(); }
    // A fresh game and catalogue, for tests that run several cases.
    void Rebuild() {
        // Everything goes, folders left under earlier names included, and the recorded prompts
        // with it, so that a case can count its own prompts from zero.
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        prompter.prompts.clear();
        Build();
    }
    // A second live record of cop.dff in gta3.dir (same data): the game keeps
    // the first, and a switch must rename both.
    void AddDuplicateCopRecord() { AddDuplicateRecord(1); }
    // Copies the 32 bytes of one record to the end of gta3.dir and leaves the .img alone, so both
    // records point at the same sectors. The index counts from zero in the order Build lists the
    // entries (1 is cop.DFF, 7 is PLAYER.DFF) and must be that of an existing record.
    void AddDuplicateRecord(std::size_t record) {
        std::string dir = Bytes(game / "models" / "gta3.dir");
        WriteBytes(game / "models" / "gta3.dir", dir + dir.substr(32 * record, 32));
    }
    // Reads gameName and installName, so a test that changes them must call Rebuild before the new
    // names count.
    void Build() {
        game = tmp.path() / gameName;
        folders = Folders::For((tmp.path() / installName).string(), game.string());
        // Tests address these records by position: byte 32 is cop.DFF, byte 64 is COP.TXD and
        // record 7 is PLAYER.DFF. A new entry belongs at the end, or those offsets have to move
        // with it.
        WriteArchive(game / "models" / "gta3.dir", game / "models" / "gta3.img",
                     {{"radar00.txd", Content("radar", 5000)},
                      {"cop.DFF", GameBytes("cop.dff")},
                      {"COP.TXD", GameBytes("cop.txd")},
                      {"army.dff", GameBytes("army.dff")},
                      {"army.txd", GameBytes("army.txd")},
                      {"medic.dff", GameBytes("medic.dff")},
                      {"MEDIC.TXD", GameBytes("medic.txd")},
                      {"PLAYER.DFF", GameBytes("player.dff")},
                      {"player.txd", GameBytes("player.txd")},
                      {"playerh.dff", GameBytes("playerh.dff")},
                      {"PLAYERH.TXD", GameBytes("playerh.txd")}});
        // Here cop.txd is the record at byte 32. The archive comes to 13 sectors: 3 for the 5000
        // bytes of radar00.txd and 2 for each of the five others, which are a little over 2048
        // bytes long.
        WriteArchive(game / "models" / "txd.dir", game / "models" / "txd.img",
                     {{"radar00.txd", Content("radar", 5000)},
                      {"cop.txd", GameBytes("cop.txd")},
                      {"army.txd", GameBytes("army.txd")},
                      {"medic.txd", GameBytes("medic.txd")},
                      {"player.txd", GameBytes("player.txd")},
                      {"playerh.txd", GameBytes("playerh.txd")}});
        WriteBytes(game / "skins" / "a.bmp", "skin a");
        WriteBytes(game / "skins" / "b.bmp", "skin b");
        WriteBytes(game / "models" / "generic" / "player.bmp", "player");
        // Gives each catalogue file a length of its own: cop.dff 2500, cop.txd 3200, army.dff
        // 4700, army.txd 5400 and so on. Both army files round up to 3 sectors.
        std::size_t length = 1000;
        for (const char* id : kIds) {
            WriteBytes(CatalogueFile(id, ".dff"), Catalogue(id, ".dff", length += 1500));
            WriteBytes(CatalogueFile(id, ".txd"), Catalogue(id, ".txd", length += 700));
            WriteBytes(Models() / id / "model.des", std::string(id) + "\r\n");
        }
    }

    // The length just passes one sector, 2055 bytes for cop.dff, so each of the game's own files
    // takes two sectors and has to be padded.
    static std::string GameBytes(const std::string& name) { return Content("game " + name, 2048 + name.size()); }
    static std::string Catalogue(const std::string& id, const std::string& ext, std::size_t length) {
        return Content("catalogue " + id + ext, length);
    }
    fs::path Models() const { return fs::path(folders.install.ModelsText()); }
    // Resolves the case on disk, so a test may respell a catalogue file (army.dff as ARMY.DFF) and
    // still compare against it here.
    fs::path CatalogueFile(const std::string& id, const std::string& ext) const {
        return ResolveCase(Models() / id / (id + ext));
    }
    // The path ends with a separator, as the expected text of the missing-file message shows:
    // folder, separator, file name.
    clsModel Model(const std::string& id) const {
        clsModel m;
        m.sId = id;
        m.sName = id;
        m.sFullName = id + "   [" + id + "]";
        m.sPath = (Models() / id).string() + Sep();
        return m;
    }
    // Passing the same id twice is a restore: the target gets the catalogue's own copy of itself.
    // Prompts are collected in the fixture's prompter, where the tests read them.
    SwitchResult Switch(const std::string& target, const std::string& replacement, bool headMode = false) {
        return SwitchModel(*folders.game, Model(target), Model(replacement), headMode, prompter);
    }
    // What the game loads for `id` must be the catalogue files of `source`.
    void ExpectGameLoads(const std::string& id, const std::string& source) {
        // A new view is opened on each call, so it reads the archives as they are after the
        // switch. The catalogue bytes are padded before comparing because an archive hands back
        // whole sectors.
        gameview::GameView view(game);
        EXPECT_TRUE(view.Crashers().empty());
        EXPECT_EQ(view.DffBytes(id), gameview::SectorPadded(Bytes(CatalogueFile(source, ".dff")))) << id;
        EXPECT_EQ(view.TxdBytes(id), gameview::SectorPadded(Bytes(CatalogueFile(source, ".txd")))) << id;
    }
    // What the game loads for `id` must still be the game's own files.
    void ExpectGameKeepsItsOwn(const std::string& id) {
        gameview::GameView view(game);
        EXPECT_TRUE(view.DffBytes(id) == gameview::SectorPadded(GameBytes(id + ".dff"))) << id;
        EXPECT_TRUE(view.TxdBytes(id) == gameview::SectorPadded(GameBytes(id + ".txd"))) << id;
    }
    // Records of a .dir by their name as written, without the padding.
    std::vector<std::string> Names(const char* dir) {
        std::string bytes = Bytes(game / "models" / dir);
        EXPECT_EQ(bytes.size() % 32, 0u);
        std::vector<std::string> names;
        // A record is 4 bytes of offset, 4 of size and 24 of name, hence the step of 32 and the
        // name at 8.
        for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
            std::string n = bytes.substr(i + 8, 24);
            // Cutting at the NUL and then trimming spaces covers both paddings: a switch fills
            // appended names with NULs and names set aside with spaces.
            names.push_back(TrimSpaces(n.substr(0, n.find('\0'))));
        }
        return names;
    }

    TempFolder tmp;
    std::string gameName = "game", installName = "install";
    fs::path game;
    Folders folders;
    RecordingPrompter prompter;
};

// Fills a name field to its 24 bytes. The name may not be longer than that, since the subtraction
// is unsigned and would wrap.
std::string Padded(const std::string& name, char pad) { return name + std::string(24 - name.size(), pad); }

TEST_F(SwitchTest, ReplaceAppendsTheReplacementAndSetsTheOldEntriesAside) {
    // Taken before the switch, because the expected archives are built from the old bytes plus the
    // edits the switch should make.
    const std::string txdDir = Bytes(game / "models" / "txd.dir"), gtaDir = Bytes(game / "models" / "gta3.dir");
    const std::string txdImg = Bytes(game / "models" / "txd.img"), gtaImg = Bytes(game / "models" / "gta3.img");

    const SwitchResult r = Switch("cop", "army");

    EXPECT_TRUE(r.Complete()) << r.failure;
    EXPECT_TRUE(r.failure.empty());
    EXPECT_TRUE(prompter.prompts.empty());
    ExpectGameLoads("cop", "army");

    // Byte for byte: the old record renamed in place (space-padded), the new one
    // appended (NUL-padded) at the old end of the .img; nothing else moved.
    const std::string armyTxd = gameview::SectorPadded(Bytes(CatalogueFile("army", ".txd")));
    std::string expectTxdDir = txdDir;
    expectTxdDir.replace(32 + 8, 24, Padded("cop.txd.old", ' '));
    // The old txd.img is 13 sectors long, so the new record reads offset 13; army.txd's 5400 bytes
    // make its size 3.
    expectTxdDir += I32(std::int32_t(txdImg.size() / 2048)) + I32(std::int32_t(armyTxd.size() / 2048)) +
                    Padded("cop.txd", '\0');
    EXPECT_EQ(Bytes(game / "models" / "txd.dir"), expectTxdDir);
    EXPECT_EQ(Bytes(game / "models" / "txd.img"), txdImg + armyTxd);

    // gta3 takes the texture dictionary too (so a rebuild of txd.img carries
    // it over), then the model.
    const std::string armyDff = gameview::SectorPadded(Bytes(CatalogueFile("army", ".dff")));
    const auto gtaSectors = std::int32_t(gtaImg.size() / 2048);
    std::string expectGtaDir = gtaDir;
    // Record 1 was cop.DFF and record 2 COP.TXD: the names set aside are written in lower case,
    // whatever the spelling was before.
    expectGtaDir.replace(32 + 8, 24, Padded("cop.dff.old", ' '));
    expectGtaDir.replace(64 + 8, 24, Padded("cop.txd.old", ' '));
    expectGtaDir += I32(gtaSectors) + I32(std::int32_t(armyTxd.size() / 2048)) + Padded("cop.txd", '\0');
    // The model's data follows the texture dictionary's, so its offset is the old end plus the
    // sectors just added: 23 + 3 = 26 here. Swapping the order of the two appends would change
    // both records.
    expectGtaDir += I32(gtaSectors + std::int32_t(armyTxd.size() / 2048)) +
                    I32(std::int32_t(armyDff.size() / 2048)) + Padded("cop.dff", '\0');
    EXPECT_EQ(Bytes(game / "models" / "gta3.dir"), expectGtaDir);
    EXPECT_EQ(Bytes(game / "models" / "gta3.img"), gtaImg + armyTxd + armyDff);

    // Other models keep the game's own files.
    gameview::GameView view(game);
    EXPECT_EQ(view.DffBytes("army"), gameview::SectorPadded(GameBytes("army.dff")));
    EXPECT_EQ(view.TxdBytes("medic"), gameview::SectorPadded(GameBytes("medic.txd")));
}

TEST_F(SwitchTest, ARecordTheGameReadsAsTheTargetDespiteBytesAfterItsNulIsSetAsideToo) {
    // "cop.dff", NUL, "old" is cop.dff to the game, which ends the name at the
    // NUL; by its NUL-stripped name ("cop.dffold") the record matches no rename.
    std::string dir = Bytes(game / "models" / "gta3.dir");
    // Starts as a copy of the cop.DFF record, so it keeps a valid offset and size and only its
    // name field differs.
    std::string hidden = dir.substr(32, 32);
    // The explicit length 11 is needed because the literal holds a NUL and would otherwise end
    // there; 13 more NULs fill the field to 24.
    hidden.replace(8, 24, std::string("cop.dff\0old", 11) + std::string(13, '\0'));
    WriteBytes(game / "models" / "gta3.dir", hidden + dir);  // first, so the game would keep it

    const SwitchResult r = Switch("cop", "army");

    EXPECT_TRUE(r.Complete()) << r.failure;
    ExpectGameLoads("cop", "army");
    // The record put first is still first, and its whole field was rewritten: no bytes of the old
    // name are left behind the new one.
    EXPECT_EQ(Bytes(game / "models" / "gta3.dir").substr(8, 24), Padded("cop.dff.old", ' '));
}

TEST_F(SwitchTest, StackedSwitchesAndARestoreKeepOneLiveEntryPerName) {
    struct Step {
        const char* replacement;
        int oldRecords;  // cop.txd.old records in txd.dir after the step
    };
    // No Rebuild between the steps: each switch works on what the one before left, sets one live
    // record per name aside and appends one, hence 1, 2, 3. The last step is the restore, which
    // also appends the catalogue's copy and does not bring a .old record back to life.
    for (Step s : {Step{"army", 1}, Step{"medic", 2}, Step{"cop", 3}}) {
        SCOPED_TRACE(s.replacement);
        EXPECT_TRUE(Switch("cop", s.replacement).Complete());
        ExpectGameLoads("cop", s.replacement);
        for (const auto& [dir, live] : {std::pair{"txd.dir", "cop.txd"}, {"gta3.dir", "cop.txd"}, {"gta3.dir", "cop.dff"}}) {
            auto names = Names(dir);
            EXPECT_EQ(std::count(names.begin(), names.end(), live + ".old"s), s.oldRecords) << dir << " " << live;
            // Compared without case, so that a live record left under the stock spelling, such as
            // COP.TXD, would be counted as a second one.
            auto lives = std::count_if(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, live); });
            EXPECT_EQ(lives, 1) << dir << " " << live;
        }
        // The live ones are the last appended.
        EXPECT_EQ(Names("txd.dir").back(), "cop.txd");
        EXPECT_EQ(Names("gta3.dir").back(), "cop.dff");
        // In gta3 the texture dictionary is appended before the model, so it is the last but one.
        EXPECT_EQ(*(Names("gta3.dir").end() - 2), "cop.txd");
    }
}

TEST_F(SwitchTest, SwitchesAndRestoresSurviveTheGameRebuildingItsTextureCache) {
    // The game rebuilds txd.img from gta3 whenever data/caps.dat is missing or
    // the graphics card changes; a switch must come through it whole.
    for (const char* replacement : {"army", "medic", "cop"}) {
        SCOPED_TRACE(replacement);
        ASSERT_TRUE(Switch("cop", replacement).Complete());
        ExpectGameLoads("cop", replacement);
        // The rebuild takes its textures from gta3, so the check after it passes only if the
        // switch put the new texture dictionary there as well as in txd.img. The army check then
        // shows that the model copied from was not itself touched.
        gameview::RebuildTxdArchive(game);
        ExpectGameLoads("cop", replacement);
        ExpectGameKeepsItsOwn("army");
    }
}

TEST_F(SwitchTest, AGameNeverStartedTakesTheWholeSwitchInGta3) {
    // Both files must go. With txd.img present and only txd.dir gone the switch is refused, as
    // RefusedSwitchesChangeNothingInTheGame checks.
    fs::remove(game / "models" / "txd.dir");
    fs::remove(game / "models" / "txd.img");

    const SwitchResult r = Switch("cop", "army");

    EXPECT_TRUE(r.Complete()) << r.failure << r.Describe();
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_FALSE(fs::exists(game / "models" / "txd.dir"));  // the game makes its cache itself
    EXPECT_FALSE(fs::exists(game / "models" / "txd.img"));
    ExpectGameLoads("cop", "army");
    gameview::RebuildTxdArchive(game);  // its first start
    ExpectGameLoads("cop", "army");
    ExpectGameKeepsItsOwn("medic");
}

TEST_F(SwitchTest, EveryLiveRecordOfTheTargetsNamesInBothArchivesIsSetAside) {
    // The game reads txd.dir first for models too: a live cop.dff there would
    // keep the old model whatever gta3 says, and a duplicate cop.txd in gta3
    // would come back with a rebuild.
    std::string txdDir = Bytes(game / "models" / "txd.dir");
    const std::string txdImg = Bytes(game / "models" / "txd.img");
    WriteBytes(game / "models" / "txd.img", txdImg + gameview::SectorPadded(GameBytes("cop.dff")));
    // The planted record is put first and points at the old end of txd.img, where the data was
    // just added. Its size is 2 because the game's cop.dff is 2055 bytes long.
    WriteBytes(game / "models" / "txd.dir",
               Record(std::int32_t(txdImg.size() / 2048), 2, "cop.dff") + txdDir);
    std::string gtaDir = Bytes(game / "models" / "gta3.dir");
    WriteBytes(game / "models" / "gta3.dir", gtaDir + gtaDir.substr(64, 32));  // COP.TXD twice
    // Proves the setup before the switch: if the game did not take cop.dff from txd.img here, the
    // rest of the test would say nothing about that record.
    ASSERT_EQ(gameview::GameView(game).Dff("cop")->img.filename(), "txd.img");

    EXPECT_TRUE(Switch("cop", "army").Complete());

    ExpectGameLoads("cop", "army");
    // The planted model record is set aside although the switch appends no model to this archive.
    EXPECT_EQ(Names("txd.dir")[0], "cop.dff.old");
    // A duplicate COP.TXD left live in gta3 comes before the appended record and would show up
    // again after this rebuild.
    gameview::RebuildTxdArchive(game);
    ExpectGameLoads("cop", "army");
}

TEST_F(SwitchTest, AMissingCatalogueFileIsReportedAndOnlyItsHalfSkipped) {
    // The two files are joined into one string, so a single comparison at the end shows that the
    // whole texture archive was left alone.
    const std::string txdFiles = Bytes(game / "models" / "txd.dir") + Bytes(game / "models" / "txd.img");
    fs::remove(CatalogueFile("army", ".txd"));

    const SwitchResult r = Switch("cop", "army");

    const std::string path = (Models() / "army").string() + Sep() + "army.txd";
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].title, "Error");
    EXPECT_EQ(prompter.prompts[0].text,
              "Could not find " + path + "\r\nTry deleting the Kerbwright folder and reinstall it.");
    // The box only informs; the switch goes on with the model without asking.
    EXPECT_FALSE(prompter.prompts[0].question);
    EXPECT_EQ(r.txd, HalfResult::SkippedMissingFile);
    EXPECT_EQ(r.dff, HalfResult::Switched);
    EXPECT_FALSE(r.Complete());
    EXPECT_THAT(r.Describe(), HasSubstr("model was switched"));
    EXPECT_EQ(Bytes(game / "models" / "txd.dir") + Bytes(game / "models" / "txd.img"), txdFiles);
    gameview::GameView view(game);
    EXPECT_EQ(view.DffBytes("cop"), gameview::SectorPadded(Bytes(CatalogueFile("army", ".dff"))));
    EXPECT_EQ(view.TxdBytes("cop"), gameview::SectorPadded(GameBytes("cop.txd")));
}

TEST_F(SwitchTest, WithBothCatalogueFilesMissingNothingInTheGameChanges) {
    fs::remove(CatalogueFile("army", ".txd"));
    fs::remove(CatalogueFile("army", ".dff"));
    const auto before = Snapshot(game);

    // The target is the player because switching it normally moves skins and player.bmp. With
    // neither catalogue file there, that step must not happen either.
    const SwitchResult r = Switch("player", "army");

    EXPECT_EQ(prompter.prompts.size(), 2u);  // one box per missing file
    EXPECT_EQ(r.txd, HalfResult::SkippedMissingFile);
    EXPECT_EQ(r.dff, HalfResult::SkippedMissingFile);
    EXPECT_THAT(r.Describe(), HasSubstr("Nothing was switched"));
    EXPECT_EQ(Snapshot(game), before);  // skins and player.bmp stay where they are
}

TEST_F(SwitchTest, OnlyThePlayerAndItsHeadSetThePlayersSkinAsideAndTheirRestoresPutItBack) {
    struct Case {
        const char* target;
        bool head;
        // What the switch should move: the skins folder, player.bmp, or neither. The head moves
        // only the picture.
        bool skins, picture;  // set aside
    };
    const Case cases[] = {
        {"cop", false, false, false},
        {"cop", true, false, false},
        {"player", false, true, true},
        {"playerh", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.head ? " (head)" : ""));
        // Each case needs a fresh game, since a switch leaves records and possibly skins behind
        // for the next one.
        Rebuild();
        const auto skins = Snapshot(game / "skins");
        const auto generic = Snapshot(game / "models" / "generic");

        const SwitchResult r = Switch(c.target, "army", c.head);
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(fs::exists(game / "skins"), !c.skins);
        EXPECT_EQ(fs::exists(game / "skins.old"), c.skins);
        if (c.skins) EXPECT_EQ(Snapshot(game / "skins.old"), skins);
        EXPECT_EQ(fs::exists(game / "models" / "generic" / "player.bmp"), !c.picture);
        if (c.picture) EXPECT_EQ(Bytes(game / "models" / "generic" / "player.bmp.old"), "player");
        // The playerSkins text is filled exactly when something was moved, here on the way out and
        // further down on the way back.
        EXPECT_EQ(r.playerSkins.empty(), !c.skins && !c.picture);

        // Nothing left to set aside: a second switch changes nothing of it.
        const auto between = Snapshot(game / "models" / "generic");
        EXPECT_TRUE(Switch(c.target, "medic", c.head).Complete());
        EXPECT_EQ(Snapshot(game / "models" / "generic"), between);

        // Target and replacement are the same, so this is the restore. For the cases that moved
        // nothing, the checks below show that the restore leaves the skins alone too.
        const SwitchResult back = Switch(c.target, c.target, c.head);
        EXPECT_TRUE(back.Complete());
        EXPECT_EQ(Snapshot(game / "skins"), skins);
        EXPECT_FALSE(fs::exists(game / "skins.old"));
        EXPECT_EQ(Snapshot(game / "models" / "generic"), generic);
        EXPECT_EQ(back.playerSkins.empty(), !c.skins && !c.picture);
        ExpectGameLoads(c.target, c.target);
    }
}

TEST_F(SwitchTest, WhatWasMadeWhileTheSkinWasAsideIsKeptAndTheMessageNamesTheSetAsideOne) {
    ASSERT_TRUE(Switch("player", "army").Complete());
    // Written after the first switch emptied these places, so the restore finds both a set-aside
    // file and a newer one wanting the same name.
    WriteBytes(game / "skins" / "new.bmp", "made since");
    WriteBytes(game / "models" / "generic" / "player.bmp", "made since");

    const SwitchResult r = Switch("player", "player");

    // Leaving the older files aside does not count as a failure: the result is complete, and
    // playerSkins tells where they are.
    EXPECT_TRUE(r.Complete());
    ExpectGameLoads("player", "player");
    EXPECT_THAT(Snapshot(game / "skins"), ElementsAre(Pair("new.bmp", "made since")));
    EXPECT_THAT(Snapshot(game / "skins.old"), ElementsAre(Pair("a.bmp", "skin a"), Pair("b.bmp", "skin b")));
    EXPECT_THAT(Snapshot(game / "models" / "generic"),
                ElementsAre(Pair("player.bmp", "made since"), Pair("player.bmp.old", "player")));
    EXPECT_THAT(r.playerSkins, HasSubstr("set aside stays in " + PathText(game / "skins.old")));
    EXPECT_THAT(r.playerSkins, HasSubstr("set aside stays in " + PathText(game / "models" / "generic" / "player.bmp.old")));
}

TEST_F(SwitchTest, ASkinThatCannotBePutBackStaysAsideAndIsReported) {
    ASSERT_TRUE(Switch("player", "army").Complete());
    SwitchResult r;
    {
        // Throws each time a set-aside skin or picture is about to be put back and lets the
        // archive writes through. The hook lives only inside this block, so the restore at the end
        // of the test runs without it.
        faults::ScopedHook fail([](std::string_view point, const fs::path& file) {
            if (point == "skins.back") throw Error("Could not write " + file.string() + ": injected");
        });
        r = Switch("player", "player");
    }
    EXPECT_FALSE(r.Complete());
    // HalvesComplete looks at the two archive halves alone, while Complete also turns false when
    // the skins could not be put back.
    EXPECT_TRUE(r.HalvesComplete());
    ExpectGameLoads("player", "player");
    EXPECT_THAT(r.Describe(), HasSubstr("were switched. Could not put " + PathText(game / "skins.old") + " back"));
    EXPECT_THAT(Snapshot(game / "skins.old"), ElementsAre(Pair("a.bmp", "skin a"), Pair("b.bmp", "skin b")));
    EXPECT_EQ(Bytes(game / "models" / "generic" / "player.bmp.old"), "player");
    // The next restore puts them back.
    EXPECT_TRUE(Switch("player", "player").Complete());
    EXPECT_THAT(Snapshot(game / "skins"), ElementsAre(Pair("a.bmp", "skin a"), Pair("b.bmp", "skin b")));
    EXPECT_EQ(Bytes(game / "models" / "generic" / "player.bmp"), "player");
}

TEST_F(SwitchTest, SkinsThatReappearAreMovedInWithoutOverwritingAnything) {
    // Leftovers of an earlier switch: both names that the set-aside files would take are already
    // in use.
    WriteBytes(game / "skins.old" / "a.bmp", "first a");
    WriteBytes(game / "models" / "generic" / "player.bmp.old", "first player");

    EXPECT_TRUE(Switch("player", "army").Complete());

    EXPECT_FALSE(fs::exists(game / "skins"));
    // Only the name that collides gets a number: a.bmp becomes a.bmp.1, while b.bmp is free and
    // keeps its name.
    EXPECT_THAT(Snapshot(game / "skins.old"),
                ElementsAre(Pair("a.bmp", "first a"), Pair("a.bmp.1", "skin a"), Pair("b.bmp", "skin b")));
    EXPECT_THAT(Snapshot(game / "models" / "generic"),
                ElementsAre(Pair("player.bmp.old", "first player"), Pair("player.bmp.old.1", "player")));
}

TEST_F(SwitchTest, ASkinsSubfolderDoesNotStopTheSwitch) {
    // The files directly in skins are moved, the subfolder stays, and so the skins folder itself
    // cannot be removed.
    WriteBytes(game / "skins" / "sub" / "x.bmp", "x");
    EXPECT_TRUE(Switch("player", "army").Complete());
    EXPECT_EQ(Bytes(game / "skins.old" / "a.bmp"), "skin a");
    EXPECT_EQ(Bytes(game / "skins" / "sub" / "x.bmp"), "x");
}

TEST_F(SwitchTest, RefusedSwitchesChangeNothingInTheGame) {
    struct Case {
        const char* what;
        // The lambdas reach the fixture through a SwitchTest reference, which works only while its
        // members are public: a test derived from it could not use protected ones that way.
        std::function<void(SwitchTest&)> prepare;
        const char* named;
    };
    const Case cases[] = {
        {"empty model file", [](SwitchTest& t) { WriteBytes(t.CatalogueFile("army", ".dff"), ""); }, "army.dff"},
        {"empty texture file", [](SwitchTest& t) { WriteBytes(t.CatalogueFile("army", ".txd"), ""); }, "army.txd"},
        {"txd archive without its directory",
         [](SwitchTest& t) { fs::remove(t.game / "models" / "txd.dir"); },
         "txd.dir"},
        {"torn model directory",
         [](SwitchTest& t) {
             // Four extra bytes leave the directory at 356 bytes, no longer a multiple of 32. The
             // temporary stream closes at the end of the statement, so the bytes are on disk
             // before the snapshot.
             std::ofstream(t.game / "models" / "gta3.dir", std::ios::binary | std::ios::app) << "torn";
         },
         "gta3.dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rebuild();
        c.prepare(*this);
        // Taken after prepare, so the damage made for the case is part of the state that must stay
        // as it is.
        const auto before = Snapshot(game);
        const SwitchResult r = Switch("player", "army");
        // One bad file fails both halves, whereas a missing catalogue file skips only its own. The
        // target is the player, so the snapshot also catches skins moved before the refusal.
        EXPECT_EQ(r.txd, HalfResult::Failed);
        EXPECT_EQ(r.dff, HalfResult::Failed);
        EXPECT_THAT(r.failure, HasSubstr(c.named));
        EXPECT_THAT(r.Describe(), HasSubstr("Nothing was switched"));
        EXPECT_EQ(Snapshot(game), before);
        EXPECT_TRUE(prompter.prompts.empty());
    }
}

TEST_F(SwitchTest, AnInterruptionAtAnyStepLeavesTheGameALiveEntry) {
    // Every step that changes a file, in the order a switch takes them.
    // Two live records of player.dff, so a rename can fail half-way.
    AddDuplicateRecord(7);
    // Filled by one undisturbed switch. The loop below then fails the same switch at step k, so
    // the setup and the ids must be the same in both for the positions to agree.
    std::vector<std::pair<std::string, std::string>> steps;
    {
        faults::ScopedHook record([&](std::string_view point, const fs::path& file) {
            steps.emplace_back(std::string(point), file.filename().string());
        });
        ASSERT_TRUE(Switch("player", "army").Complete());
    }
    // The order is what keeps a live entry in place: data first, then the record that points at
    // it, then the rename of the old record. Until that rename the old record stands before the
    // new one, and the game loads the first. The two renames at the end are the two records of
    // player.dff.
    EXPECT_THAT(steps, ElementsAre(Pair("move.mkdir", "skins.old"), Pair("move.copy", "a.bmp"), Pair("move.copy", "b.bmp"), Pair("move.rmdir", "skins"),
                                   Pair("player.rename", "player.bmp"), Pair("img.append", "txd.img"),
                                   Pair("dir.append", "txd.dir"), Pair("dir.rename", "txd.dir"),
                                   Pair("img.append", "gta3.img"), Pair("dir.append", "gta3.dir"),
                                   Pair("dir.rename", "gta3.dir"),
                                   Pair("img.append", "gta3.img"), Pair("dir.append", "gta3.dir"),
                                   Pair("dir.rename", "gta3.dir"), Pair("dir.rename", "gta3.dir")));

    const std::string oldDff = gameview::SectorPadded(GameBytes("player.dff"));
    const std::string oldTxd = gameview::SectorPadded(GameBytes("player.txd"));
    const std::string newDff = gameview::SectorPadded(Bytes(CatalogueFile("army", ".dff")));
    const std::string newTxd = gameview::SectorPadded(Bytes(CatalogueFile("army", ".txd")));
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].first + " " + steps[k].second);
        Rebuild();
        AddDuplicateRecord(7);
        std::size_t seen = 0;
        faults::ScopedHook fail([&](std::string_view, const fs::path& file) {
            // Fails step k only: the counter moves on with each call, so later steps, such as
            // those of a clean-up, are let through.
            if (seen++ == k) throw Error("Could not write " + file.string() + ": injected");
        });
        const SwitchResult r = Switch("player", "army");
        EXPECT_FALSE(r.Complete());
        EXPECT_THAT(r.failure, HasSubstr(steps[k].second));

        gameview::GameView view(game);
        EXPECT_TRUE(view.Crashers().empty());
        auto dff = view.DffBytes("player"), txd = view.TxdBytes("player");
        ASSERT_TRUE(dff && txd);
        // Old or new, but whole. If only one of the two old player.dff records was renamed, the
        // other still stands before the appended one, and the game keeps the old model.
        EXPECT_TRUE(*dff == oldDff || *dff == newDff);
        EXPECT_TRUE(*txd == oldTxd || *txd == newTxd);
        // The game loads the new textures once the txd archive has them; gta3
        // must have them too before the switch calls them switched.
        EXPECT_EQ(r.txd == HalfResult::Switched || r.txd == HalfResult::Partly, *txd == newTxd);
        // The model has no Partly state: it is written to gta3 alone, so it counts as switched
        // exactly when the game loads it.
        EXPECT_EQ(r.dff == HalfResult::Switched, *dff == newDff);
        if (r.txd == HalfResult::Partly) {
            EXPECT_THAT(r.Describe(), HasSubstr("txd.img only"));
        }
        gameview::RebuildTxdArchive(game);
        gameview::GameView rebuilt(game);
        // Take a failure at the first append to gta3.img: txd.img already has the new textures, so
        // the result is Partly, and the rebuild brings the old ones back from gta3. Only Switched
        // survives it.
        EXPECT_EQ(*rebuilt.TxdBytes("player"), r.txd == HalfResult::Switched ? newTxd : oldTxd);
        // No directory may end in part of a record, wherever the step failed.
        for (const char* dir : {"txd.dir", "gta3.dir"}) EXPECT_EQ(fs::file_size(game / "models" / dir) % 32, 0u);
        // Nothing of the player's was lost either.
        std::size_t skins = 0;
        for (const char* folder : {"skins", "skins.old"})
            if (fs::exists(game / folder)) skins += Snapshot(game / folder).size();
        // a.bmp and b.bmp counted over both folders: fewer than two means a lost skin, more means
        // one left in both places.
        EXPECT_EQ(skins, 2u);
    }
}

#ifndef _WIN32
TEST_F(SwitchTest, WorksWhereTheFoldersNamesHoldABackslash) {
    // An ordinary character of a name here: only the game's own relative
    // paths are split on it.
    gameName = "Games\\GTA III";
    // The names take effect with the Rebuild that follows, which also removes the folders the
    // constructor made; otherwise the listing at the end would show those as well.
    installName = "Tools\\Kerbwright";
    Rebuild();
    EXPECT_TRUE(Switch("player", "army").Complete()) << (prompter.prompts.empty() ? "" : prompter.prompts[0].text);
    ExpectGameLoads("player", "army");
    EXPECT_TRUE(fs::exists(game / "skins.old" / "a.bmp"));
    EXPECT_TRUE(fs::exists(game / "models" / "generic" / "player.bmp.old"));
    std::vector<std::string> top;
    // Two entries, each with the backslash in its name, show that neither path was split into a
    // folder and a subfolder.
    for (auto& e : fs::directory_iterator(tmp.path())) top.push_back(e.path().filename().string());
    EXPECT_THAT(top, ::testing::UnorderedElementsAre("Games\\GTA III", "Tools\\Kerbwright"));
}
#endif

TEST_F(SwitchTest, WorksOnAGameFolderSpelledInCapitals) {
    // Through a third name: a rename that changes only the case is not one everywhere.
    auto respell = [](const fs::path& from, const fs::path& to) {
        fs::rename(from, to.string() + ".respell");
        fs::rename(to.string() + ".respell", to);
    };
    // The files inside come before their folder: once models is called MODELS, the paths used here
    // would no longer exist on a file system that minds case.
    respell(game / "models" / "gta3.dir", game / "models" / "GTA3.DIR");
    respell(game / "models" / "gta3.img", game / "models" / "GTA3.IMG");
    respell(game / "models" / "generic", game / "models" / "Generic");
    respell(game / "models", game / "MODELS");
    respell(game / "skins", game / "Skins");
    respell(CatalogueFile("army", ".dff"), Models() / "army" / "ARMY.DFF");

    EXPECT_TRUE(Switch("player", "army").Complete());
    ExpectGameLoads("player", "army");

    std::vector<std::string> top;
    for (auto& e : fs::directory_iterator(game))
        if (e.path() != game / "gta3.exe") top.push_back(e.path().filename().string());  // the fixture's
    // One MODELS and no second models beside it: the switch wrote into the folder it found. Skins
    // is gone because its files went to skins.old.
    EXPECT_THAT(top, ::testing::UnorderedElementsAre("MODELS", "skins.old"));
    std::vector<std::string> models;
    for (auto& e : fs::directory_iterator(game / "MODELS")) models.push_back(e.path().filename().string());
    // The existing archives were extended under their own spelling, with no lower-case twins
    // created next to them.
    EXPECT_THAT(models, ::testing::UnorderedElementsAre("GTA3.DIR", "GTA3.IMG", "txd.dir", "txd.img", "Generic"));
}

TEST(SwitchResultText, SaysWhatWasSwitchedAndWhy) {
    using H = HalfResult;
    struct Case {
        H txd, dff;
        std::string failure, expected;
    };
    // The failure text ends the sentence once, even when both halves failed. A missing catalogue
    // file brings its own reason and needs no failure text, and a half that was NotAsked is left
    // out of the sentence.
    const Case cases[] = {
        {H::Switched, H::Switched, "", "The texture dictionary and the model were switched."},
        {H::Switched, H::SkippedMissingFile, "",
         "The texture dictionary was switched; the model was not: its catalogue file is missing."},
        {H::SkippedMissingFile, H::Switched, "",
         "The model was switched; the texture dictionary was not: its catalogue file is missing."},
        {H::Switched, H::Failed, "Could not write x.dir.",
         "The texture dictionary was switched; the model was not: Could not write x.dir."},
        {H::Failed, H::Failed, "Could not open x.img.", "Nothing was switched: Could not open x.img."},
        {H::SkippedMissingFile, H::SkippedMissingFile, "",
         "Nothing was switched: the catalogue files of the texture dictionary and of the model are missing."},
        {H::Partly, H::Failed, "Could not write gta3.dir.",
         "The texture dictionary was switched in txd.img only, so the game would lose it when it rebuilds "
         "txd.img, and the model was not switched: Could not write gta3.dir."},
        {H::Switched, H::NotAsked, "", "The texture dictionary was switched."},
        {H::Partly, H::NotAsked, "Could not write gta3.img.",
         "The texture dictionary was switched in txd.img only, so the game would lose it when it rebuilds "
         "txd.img: Could not write gta3.img."},
        {H::SkippedMissingFile, H::Failed, "Could not write y.",
         "Nothing was switched: the texture dictionary's catalogue file is missing, and the model was not "
         "switched: Could not write y."},
    };
    for (const auto& c : cases) {
        // The result is filled in by hand, without a game or a switch, so only the wording is
        // tested; playerSkins stays empty.
        SwitchResult r;
        r.txd = c.txd;
        r.dff = c.dff;
        r.failure = c.failure;
        EXPECT_EQ(r.Describe(), c.expected);
    }
}

}  // namespace
}  // namespace kerb
