/*
 * Checks the ped lines of default.ide, from the hex text of the car mask up to whole files. The
 * first tests cover the conversions and the building of one line; the DefaultIdeFile tests write a
 * default.ide, load it into records found by name, change some fields, save and compare every
 * byte. Saving goes back to the file on disk and changes a line if its number and name still
 * belong to a loaded record. Lines that can't be read are reported on load and must survive the
 * save unchanged.
 */
#include <gtest/gtest.h>

#include "gamefixture.h"
#include "peddata/peddefault.h"

using namespace kerb;
using kerb::testing::GameFixture;

namespace {

TEST(CarMaskText, ConvertsBothWays) {
    const struct {
        const char* text;
        std::int16_t value;
    } read[] = {{"7f", 127}, {"7F", 127}, {"", 0}, {"0", 0}, {"13", 19}, {"7fff", 32767}, {"0007fff", 32767},
                {"1g", 16},  // another character adds nothing but keeps its place
                {"000000000000000000001", 1}};
    // Each character moves the sum one hex place: "13" is 1*16+3 = 19, and "1g" is 1*16+0 = 16.
    // Leading zeros don't count towards the limit, however many there are.
    for (const auto& c : read) EXPECT_EQ(HexTextToInteger(c.text), c.value) << c.text;
    // The largest value is 7fff, 32767 in 16 bits. The long text must be refused as well, not wrap
    // round to a small number.
    for (const char* over : {"8000", "ffff", "10000", "1000000000000000000000"})
        EXPECT_THROW(HexTextToInteger(over), Error) << over;

    const struct {
        std::int16_t value;
        const char* text;
    } write[] = {{0, "0"}, {127, "7f"}, {19, "13"}, {32767, "7fff"}, {10, "a"}};
    // The text has no padding and small letters, so a mask read as "7F" would come back as "7f" if
    // its field were written again.
    for (const auto& c : write) EXPECT_EQ(IntegerToLowerHex(c.value), c.text) << c.value;
}

TEST(TextBeforeHash, CutsAtTheFirstMarker) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"7f", "7f"}, {" 7f ", " 7f "}, {"7f # comment", "7f"}, {"  7f#x#y", "7f"}, {"#", ""}, {"", ""}};
    // The blanks around the value go when there is a marker, as in " 7f # comment", but " 7f "
    // without one is returned as it is.
    for (const auto& c : cases) EXPECT_EQ(TextBeforeHash(c.in), c.out) << c.in;
}

TEST(PedDefaultLine, JoinsTheFieldsWithCommaAndSpace) {
    clsPedDefault r;
    r.nId = 7;
    r.sId = "male01";
    r.sModel = "male01";
    r.sTXD = "CIVMALE";
    r.sStat = "STAT_STREET_GUY";
    r.sAnim = "man";
    r.nCarCanDrive = 19;
    // The number is written in decimal and the mask in hex, so 19 appears as 13.
    EXPECT_EQ(PedDefaultLine(r), "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 13");
}

class DefaultIdeFile : public ::testing::Test {
protected:
    GameFixture game;
    TextCollection walkStyles;
    PedDefaultCollection peds;
    Problems problems;

    // The walk styles are read by the same call as default.ide, so this file must exist before
    // Load.
    void SetUp() override { game.WriteInstall("WalkStyles.kwf", "man\r\nwoman\r\n"); }
    void Load(const std::string& bytes) {
        game.WriteGame("default.ide", bytes);
        LoadPedDefaults(game.folders.install, game.folders.game, walkStyles, peds, problems);
    }
};

TEST_F(DefaultIdeFile, OnlyPedLinesAreRewritten) {
    // None of these lines may become a record or a problem: the numbers 160, 0, -3 and 90 are
    // outside the ped range, and the last two ped lines are comments. The "peds" line is not what
    // admits a ped, since other tests load lines without it.
    const std::string others =
        "# peds 0-89, vehicles 90-159\r\n"
        "objs\r\n"
        "160, wheel_rim, generic, 1, 20, 0\r\n"
        "end\r\n"
        "\r\n"
        "0, null, null, PLAYER, STAT_PLAYER, player, 0\r\n"
        "-3, neg, neg, COP, STAT_COP, man, 1\r\n"
        "90, car, car, CIVMALE, STAT_COP, man, 1\r\n"
        "  # 83, busker1, busker1, CIVMALE, STAT_BUSKER, man, 0\r\n"
        "#84, busker2, busker2, CIVMALE, STAT_BUSKER, man, 0\r\n"
        "peds\r\n";
    Load(others +
         "1,cop,cop,COP,STAT_COP,man,7F\r\n"
         "07 ,  swat ,\tswat, COP, STAT_COP, man,  0   \r\n"
         "\t24, criminal01, criminal01, CRIMINAL, STAT_CRIMINAL, man, 13 # may steal\r\n"
         "89, last, last, CIVFEMALE, STAT_OLD_GIRL, woman, 1f, extra field\r\n"
         "end\r\n");
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    ASSERT_EQ(peds.Count(), 4u);
    // The padded "07" is read as 7, and the name is found whatever its case.
    EXPECT_EQ(peds.Get("SWAT").nId, 7);
    EXPECT_EQ(peds.Get("criminal01").nCarCanDrive, 19);
    // This record is not changed below, so its line must keep the capital "7F".
    EXPECT_EQ(peds.Get("cop").nCarCanDrive, 127);

    peds.Get("swat").sAnim = "woman";
    peds.Get("criminal01").nCarCanDrive = 127;
    SavePedDefaults(game.folders.game, peds);
    // Only the changed fields, in their places; the rest of each line stays.
    EXPECT_EQ(game.ReadGame("default.ide"),
              others +
                  "1,cop,cop,COP,STAT_COP,man,7F\r\n"
                  "07 ,  swat ,\tswat, COP, STAT_COP, woman, 0   \r\n"
                  "\t24, criminal01, criminal01, CRIMINAL, STAT_CRIMINAL, man, 7f # may steal\r\n"
                  "89, last, last, CIVFEMALE, STAT_OLD_GIRL, woman, 1f, extra field\r\n"
                  "end\r\n");
}

TEST_F(DefaultIdeFile, UnreadablePedLinesAreReportedAndKeptAsTheyAre) {
    // "0x10" is refused although HexTextToInteger passes over a character that is no hex digit, so
    // reading a line is stricter than converting a text. In the last line the mask would have to
    // come before the "#", which leaves six fields.
    const std::vector<std::string> bad = {
        "2, swat, swat, COP, STAT_COP, man",          // six fields
        "4, army, army, COP, STAT_COP, man, 8000",     // mask above 7fff
        "5, medic, medic, , STAT_MEDIC, man, 1",       // an empty field
        "6, fireman, fireman, EMERGENCY, STAT_FIREMAN, man, 0x10",
        "8, taxi_d, taxi_d, CIVMALE, STAT_TAXIDRIVER, man,   # no mask",
    };
    std::string text = "1, cop, cop, COP, STAT_COP, man, 7f\r\n";
    for (const auto& l : bad) text += l + "\r\n";
    Load(text);
    ASSERT_EQ(peds.Count(), 1u);
    ASSERT_EQ(problems.size(), bad.size()) << FormatProblems(problems);
    for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(problems[i].line, static_cast<int>(i + 2));
    EXPECT_NE(problems[1].what.find("8000"), std::string::npos);

    peds.Get("cop").nCarCanDrive = 1;
    SavePedDefaults(game.folders.game, peds);
    // Only the mask of the first line changes; everything after its line end must equal the text
    // that was loaded.
    EXPECT_EQ(game.ReadGame("default.ide"), "1, cop, cop, COP, STAT_COP, man, 1\r\n" + text.substr(text.find('\n') + 1));
}

TEST_F(DefaultIdeFile, FieldsEndWhereTheGameEndsThem) {
    // Blanks, tabs and commas end a field; "#" ends the content, even right after a value.
    const std::string prostitute = "39, prostitute, prostitute, PROSTITUTE, STAT_PROSTITUTE, sexywoman, 0\t# dont move this";
    Load(prostitute + "\n" + "3 fbi fbi COP STAT_COP man 1\n" + "40,prostitute2,prostitute2,PROSTITUTE,STAT_PROSTITUTE,sexywoman,3#x\n");
    EXPECT_TRUE(problems.empty()) << FormatProblems(problems);
    ASSERT_EQ(peds.Count(), 3u);
    EXPECT_EQ(peds.Get("prostitute").nCarCanDrive, 0);
    EXPECT_EQ(peds.Get("fbi").sStat, "STAT_COP");
    EXPECT_EQ(peds.Get("prostitute2").nCarCanDrive, 3);
    peds.Get("prostitute").sStat = "STAT_SHOPPER";
    // 0x1f is written as "1f" directly before "#x", with no blank put in between.
    peds.Get("prostitute2").nCarCanDrive = 0x1f;
    SavePedDefaults(game.folders.game, peds);
    EXPECT_EQ(game.ReadGame("default.ide"),
              "39, prostitute, prostitute, PROSTITUTE, STAT_SHOPPER, sexywoman, 0\t# dont move this\n"
              "3 fbi fbi COP STAT_COP man 1\n"
              "40,prostitute2,prostitute2,PROSTITUTE,STAT_PROSTITUTE,sexywoman,1f#x\n");
}

TEST_F(DefaultIdeFile, ALineIsRegeneratedOnlyFromTheRecordLoadedFromIt) {
    const std::string repeat = "9,  COP, cop, COP, STAT_COP, man, 0";  // a later line of the name
    Load("1, cop, cop, COP, STAT_COP, man, 7f\r\n" + repeat +
         "\r\n"
         "30, male02, male02, CIVMALE, STAT_STREET_GUY, man, 1\r\n"
         "30, male03, male03, CIVMALE, STAT_STREET_GUY, man, 1\r\n");
    // The repeated name is left out, but both peds numbered 30 are loaded: a shared number is
    // reported without costing a record.
    ASSERT_EQ(peds.Count(), 3u);
    EXPECT_EQ(peds.Get("cop").nId, 1);
    ASSERT_EQ(problems.size(), 2u) << FormatProblems(problems);
    EXPECT_EQ(problems[0].line, 2);  // the repeated name
    EXPECT_EQ(problems[1].line, 4);  // the shared number

    peds.Get("cop").sStat = "STAT_SUIT_GUY";
    peds.Get("male02").sAnim = "woman";
    // male02 and male03 share their number, so a save that went by number alone could write one
    // ped's change into the other's line.
    peds.Get("male03").nCarCanDrive = 2;
    // Meanwhile another program changes the file: the numbers of two lines.
    const std::string moved = "31, male02, male02, CIVMALE, STAT_STREET_GUY, man, 1";
    const std::string unknown = "40, newped, newped, CIVMALE, STAT_STREET_GUY, man, 1";
    game.WriteGame("default.ide", "1, cop, cop, COP, STAT_COP, man, 7f\r\n" + repeat + "\r\n" + moved + "\r\n" +
                                      "30, male03, male03, CIVMALE, STAT_STREET_GUY, man, 1\r\n" + unknown + "\r\n");
    // The save reads the file again. The repeat line has the name of cop but number 9, and male02
    // now has 31 where its record has 30, so both lines stay and the new animation of male02 is
    // not written. No record belongs to newped.
    SavePedDefaults(game.folders.game, peds);
    EXPECT_EQ(game.ReadGame("default.ide"), "1, cop, cop, COP, STAT_SUIT_GUY, man, 7f\r\n" + repeat + "\r\n" + moved +
                                                "\r\n30, male03, male03, CIVMALE, STAT_STREET_GUY, man, 2\r\n" +
                                                unknown + "\r\n");
}

TEST_F(DefaultIdeFile, AnimationGroupsAreTakenAsTheLinesStand) {
    game.WriteInstall("WalkStyles.kwf", "man\r\n\r\n  woman  \r\nMAN\r\nshopping");
    Load("1, cop, cop, COP, STAT_COP, man, 7f\r\n");
    std::vector<std::string> names;
    for (const auto& item : walkStyles) names.push_back(item.value);
    // The empty line is skipped, the blanks around "woman" belong to the name, and the last line
    // counts without a line end.
    EXPECT_EQ(names, (std::vector<std::string>{"man", "  woman  ", "shopping"}));
    ASSERT_EQ(problems.size(), 1u);
    // "MAN" is a repeat of "man", and the skipped empty line still counts towards its line number.
    EXPECT_EQ(problems[0].line, 4);
}

}  // namespace
