/*
 * Checks how typed text and ticked boxes become the values of a record. TabInteger turns a text
 * into a 16-bit integer or into nothing, and the box functions split a number into on/off boxes
 * and add the boxes up again. StorePedStatValues and StorePedBehavior put a whole set of inputs
 * into a record in memory, so no game file is needed here. The tests share no state except the
 * process locale, which one of them changes and sets back.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "peddata/edits.h"

using namespace kerb;

namespace {

TEST(TabInteger, RoundsHalvesToEvenWithin16Bits) {
    const struct {
        const char* text;
        std::optional<std::int16_t> value;
    } cases[] = {
        {"0100", 100}, {"2.5", 2},   {"3.5", 4},       {"2.51", 3},     {"2.4999", 2},   {"-2.5", -2},
        {"-3.5", -4},  {"0.5", 0},   {"+7", 7},        {" 12 ", 12},    {"32767", 32767}, {"-32768.5", -32768},
        {"7.", 7},     {".5", 0},    {"32767.5", {}},  {"40000", {}},   {"-32769", {}},  {"", {}},
        {"abc", {}},   {"1e2", {}},  {"1,5", {}},      {"12a", {}},     {"-", {}},       {".", {}},
        {"nan", {}},   {"inf", {}},  {"99999999999999999999", {}},
    };
    // The range is checked after rounding: "-32768.5" goes to the even -32768 and fits, while
    // "32767.5" goes to the even 32768 and gives no value.
    for (const auto& c : cases) EXPECT_EQ(TabInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(TabInteger, DoesNotDependOnTheLocale) {
    // Where a comma is the decimal mark, a typed point still means the fraction.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null for a locale that is not installed. With neither one present the
    // checks still run and must hold, but then no comma locale is in force.
    if (!set) set = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    EXPECT_EQ(TabInteger("3.5"), std::optional<std::int16_t>(4));
    EXPECT_EQ(TabInteger("3,5"), std::nullopt);
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECT, not ASSERT, so a failure still reaches this line.
    std::setlocale(LC_ALL, "C");
}

using Flags = std::array<bool, 8>;
using Cars = std::array<bool, 7>;

TEST(FlagBoxes, AreSetBySubtractionFromTheHighest) {
    const struct {
        std::int16_t value;
        Flags boxes;
        std::int16_t stored;
    } cases[] = {
        {0, {}, 0},
        {5, {true, false, true, false, false, false, false, false}, 5},
        {255, {true, true, true, true, true, true, true, true}, 255},
        {300, {true, true, true, true, true, true, true, true}, 255},
        {128, {false, false, false, false, false, false, false, true}, 128},
        {-1, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlagBoxesFromValue(c.value), c.boxes) << c.value;
        // The way back adds up the set boxes, the first worth 1 and the last 128. 300 leaves
        // something over after each subtraction, so all eight are set and 255 comes back; -1 is
        // below every box and gives 0.
        EXPECT_EQ(FlagsFromBoxes(FlagBoxesFromValue(c.value)), c.stored) << c.value;
    }
}

TEST(CarBoxes, AreSetBySubtractionFromTheHighest) {
    const struct {
        std::int16_t mask;
        Cars boxes;
        std::int16_t stored;
    } cases[] = {
        {0, {}, 0},
        {19, {true, true, false, false, true, false, false}, 19},
        {127, {true, true, true, true, true, true, true}, 127},
        {128, {true, true, true, true, true, true, true}, 127},
        {32767, {true, true, true, true, true, true, true}, 127},
        {64, {false, false, false, false, false, false, true}, 64},
    };
    for (const auto& c : cases) {
        // Subtracting is not the same as testing bits. 128 has none of the seven low bits, yet
        // 128-64 leaves 64, 64-32 leaves 32 and so on down to 1, so every box is set and the sum
        // is 127.
        EXPECT_EQ(CarBoxesFromMask(c.mask), c.boxes) << c.mask;
        EXPECT_EQ(MaskFromCarBoxes(CarBoxesFromMask(c.mask)), c.stored) << c.mask;
    }
}

clsPedStat Sample() {
    clsPedStat r;
    r.sId = "STAT_COP";
    r.rFleeDist = "2.0";
    r.rHeadingRate = "1.5";
    r.rAtkStr = "1.0";
    r.rDefWeak = "0.5";
    r.nFear = 40;
    r.nTemper = 60;
    r.nLawfull = 100;
    r.nSexiness = 10;
    r.nFlags = 3;
    return r;
}

TEST(StorePedStatValues, StoresWhatIsTypedAndLeavesEmptyBoxes) {
    clsPedStat r = Sample();
    // FleeDist, HeadingRate, AtkStr, DefWeak, Fear, Temper, Lawfull, Sexiness
    EXPECT_EQ(StorePedStatValues(r, {{"20", "", "1.50", "", "+2", "", "0100", "4"}}), std::nullopt);
    // The four real values are texts and keep the typed spelling, while the integer boxes are
    // converted: "+2" becomes 2 and "0100" becomes 100.
    EXPECT_EQ(r.rFleeDist, "20");
    EXPECT_EQ(r.rHeadingRate, "1.5");
    EXPECT_EQ(r.rAtkStr, "1.50");
    EXPECT_EQ(r.rDefWeak, "0.5");
    EXPECT_EQ(r.nFear, 2);
    EXPECT_EQ(r.nTemper, 60);
    EXPECT_EQ(r.nLawfull, 100);
    EXPECT_EQ(r.nSexiness, 4);
    // The flags have no text among the eight, so storing must leave them alone.
    EXPECT_EQ(r.nFlags, 3);
}

TEST(StorePedStatValues, ANonNumberInAnIntegerBoxStoresNothing) {
    const struct {
        std::size_t box;
        const char* field;
    } cases[] = {{4, "Fear"}, {5, "Temper"}, {6, "Lawfull"}, {7, "Sexiness"}};
    for (const auto& c : cases) {
        clsPedStat r = Sample();
        // The real texts differ from the sample and stand before the bad box, so a store that
        // wrote as it went would show up as "9.9" in FleeDist.
        PedStatTexts t{{"9.9", "9.9", "9.9", "9.9", "1", "1", "1", "1"}};
        t.texts[c.box] = "x1";
        EXPECT_EQ(StorePedStatValues(r, t), std::optional<std::string>(c.field));
        EXPECT_EQ(r.rFleeDist, "2.0") << c.field;
        EXPECT_EQ(r.nFear, 40) << c.field;
        EXPECT_EQ(r.nSexiness, 10) << c.field;
    }
}

TEST(StorePedBehavior, ReplacesBothListsInTheGivenOrder) {
    clsPedBehavior r;
    ParseThreatsAvoids("Threat GUN COP", "Avoid EXPLOSION", r);
    // GUN was first and is now second, and the empty second list must clear EXPLOSION rather than
    // mean "no change".
    StorePedBehavior(r, {"CIVMALE", "GUN"}, {});
    std::vector<std::string> threats;
    for (const auto& item : r.Threats) threats.push_back(item.value);
    EXPECT_EQ(threats, (std::vector<std::string>{"CIVMALE", "GUN"}));
    EXPECT_TRUE(r.Avoids.Empty());
}

}  // namespace
