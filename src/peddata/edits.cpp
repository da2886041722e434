/*
 * Checks what is typed into the eight statistics boxes, stores it in a record, and turns flag and
 * car-class values into check boxes and back. StorePedStatValues passes each filled box to
 * CheckPedStatEdit, which accepts a text equal to the record's own value and leaves the rest to
 * CheckPedStatText. Boxes 0 to 3 hold reals, kept as text; boxes 4 to 7 hold integers, converted
 * by TabInteger. The tables of fields and names below all rely on that order and must change
 * together. Nothing is remembered between calls, and only the two Store functions change a record.
 */
#include "peddata/edits.h"

#include "core/text.h"
#include "peddata/conventions.h"

namespace kerb {

// The match is exact and case-sensitive: "Prostitute" is not locked.
bool CarClassesLocked(std::string_view ped) { return ped == "prostitute" || ped == "prostitute2"; }

bool IsDiscouragedGroupPed(std::string_view ped) { return ped == "male01"; }

namespace {
// The integer boxes' fields as the messages name them.
const char* const kIntegerFields[4] = {"fear", "temper", "lawfulness", "sexiness"};

// Accepts one optional sign followed by digits alone: "-12" and "+7" pass, while "", "-", "2.5"
// and "1e2" do not.
bool IsWholeNumber(std::string_view t) {
    std::size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}
}  // namespace

// The order of the integer tests decides which fault is told. TabInteger would round "2.5" to 2,
// so the typed text itself must prove whole before its value counts.
StatTextFault CheckPedStatText(std::size_t box, const std::string& text) {
    if (box >= 4) {
        const auto value = TabInteger(text);
        const std::string typed = TrimBlanks(text);
        if (!DecimalToInteger(typed, Rounding::Down)) return StatTextFault::NotInteger;
        if (!IsWholeNumber(typed)) return StatTextFault::NotWhole;
        // The text is a whole number by now, so a missing value means that it did not fit 16 bits,
        // as with "40000".
        if (!value) return StatTextFault::OutOfRange;
        return *value < kPersonalityMin || *value > kPersonalityMax ? StatTextFault::OutOfRange : StatTextFault::None;
    }
    // Tested on the untrimmed text, because a real is stored as typed: " 1.5" is refused for its
    // leading blank, which an integer box would trim.
    if (text.find_first_of(" \t,") != std::string::npos) return StatTextFault::HoldsSeparator;
    return IsRealNumber(text) ? StatTextFault::None : StatTextFault::NotReal;
}

StatTextFault CheckPedStatEdit(const clsPedStat& record, std::size_t box, const std::string& text) {
    static const std::string clsPedStat::*const reals[] = {&clsPedStat::rFleeDist, &clsPedStat::rHeadingRate,
                                                           &clsPedStat::rAtkStr, &clsPedStat::rDefWeak};
    static const std::int16_t clsPedStat::*const integers[] = {&clsPedStat::nFear, &clsPedStat::nTemper,
                                                               &clsPedStat::nLawfull, &clsPedStat::nSexiness};
    if (box < 4 && text == record.*reals[box]) return StatTextFault::None;
    // Compared with the plain decimal form: a record holding 300 accepts "300" although it is out
    // of range, but "0300" goes on to the check and is refused.
    if (box >= 4 && box < 8 && text == std::to_string(record.*integers[box - 4])) return StatTextFault::None;
    return CheckPedStatText(box, text);
}

std::string PedStatTextRefusal(std::size_t box, const std::string& text, StatTextFault fault) {
    const std::string quoted = "\"" + text + "\"";
    const std::string takes = box >= 4 && box < 8 ? std::string(kIntegerFields[box - 4]) +
                                                        " takes a whole number from -128 to 127, the values the "
                                                        "game can hold"
                                                  : std::string();
    switch (fault) {
        case StatTextFault::None: return {};
        case StatTextFault::NotInteger: return quoted + " is not a number; " + takes + ".";
        case StatTextFault::NotWhole: return quoted + " is not a whole number; " + takes + ".";
        case StatTextFault::OutOfRange:
            return quoted + " lies outside -128 to 127, the values the game can hold for " + kIntegerFields[box - 4] + ".";
        case StatTextFault::HoldsSeparator:
            // The file separates its values by blanks and commas: one inside a value would shift every later column.
            return quoted + " holds a space or a comma, which the file would read as two values.";
        case StatTextFault::NotReal: return quoted + " is not a number the game can read.";
    }
    return {};
}

std::optional<std::int16_t> TabInteger(const std::string& text) {
    auto v = DecimalToInteger(TrimBlanks(text), Rounding::HalfToEven);
    // The fit is tested after rounding and before the cast, which could not keep a larger number's
    // value.
    if (!v || !FitsInt16(*v)) return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

namespace {
// Ticks boxes from the highest down while their value still fits the rest.
template <std::size_t N>
std::array<bool, N> BoxesBySubtraction(int value) {
    std::array<bool, N> boxes{};
    // With N = 8, the value 5 passes over 128 down to 8, ticks box 2 (4), and the 1 left ticks box
    // 0. 300 ticks every box and its last 45 are dropped, so SumOfBoxes gives back 255; a negative
    // value comes back as 0.
    for (int k = static_cast<int>(N) - 1; k >= 0; --k) {
        const int tag = 1 << k;
        if (tag <= value) {
            boxes[static_cast<std::size_t>(k)] = true;
            value -= tag;
        }
    }
    return boxes;
}
template <std::size_t N>
std::int16_t SumOfBoxes(const std::array<bool, N>& boxes) {
    int sum = 0;
    for (int k = static_cast<int>(N) - 1; k >= 0; --k)
        if (boxes[static_cast<std::size_t>(k)]) sum += 1 << k;
    // Eight boxes add up to 255 at most, so the cast loses nothing.
    return static_cast<std::int16_t>(sum);
}
}  // namespace

std::array<bool, 8> FlagBoxesFromValue(std::int16_t nFlags) { return BoxesBySubtraction<8>(nFlags); }
std::int16_t FlagsFromBoxes(const std::array<bool, 8>& boxes) { return SumOfBoxes(boxes); }
std::array<bool, 7> CarBoxesFromMask(std::int16_t mask) { return BoxesBySubtraction<7>(mask); }
std::int16_t MaskFromCarBoxes(const std::array<bool, 7>& boxes) { return SumOfBoxes(boxes); }

// Integers are checked before reals: when both Fear and FleeDist are refused, the result names
// "Fear".
std::optional<std::string> StorePedStatValues(clsPedStat& record, const PedStatTexts& values) {
    const auto& t = values.texts;
    struct IntegerBox {
        const std::string& text;
        std::int16_t clsPedStat::*field;
        const char* name;
    };
    const IntegerBox integers[] = {{t[4], &clsPedStat::nFear, "Fear"},
                                   {t[5], &clsPedStat::nTemper, "Temper"},
                                   {t[6], &clsPedStat::nLawfull, "Lawfull"},
                                   {t[7], &clsPedStat::nSexiness, "Sexiness"}};
    // Every box is checked before any is stored, so a refused Apply changes nothing.
    std::optional<std::int16_t> converted[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty box has to be passed over before the check, which would refuse it. Its
        // `converted` entry stays empty, and the last loop then leaves the field alone.
        if (integers[i].text.empty()) continue;
        if (CheckPedStatEdit(record, 4 + i, integers[i].text) != StatTextFault::None)
            return std::string(integers[i].name);
        converted[i] = TabInteger(integers[i].text);
    }
    std::string clsPedStat::*const reals[] = {&clsPedStat::rFleeDist, &clsPedStat::rHeadingRate, &clsPedStat::rAtkStr,
                                              &clsPedStat::rDefWeak};
    static const char* const realNames[] = {"FleeDist", "HeadingRate", "AtkStr", "DefWeak"};
    for (std::size_t i = 0; i < 4; ++i)
        if (!t[i].empty() && CheckPedStatEdit(record, i, t[i]) != StatTextFault::None) return std::string(realNames[i]);
    for (std::size_t i = 0; i < 4; ++i)
        if (!t[i].empty()) record.*reals[i] = t[i];
    for (std::size_t i = 0; i < 4; ++i)
        if (converted[i]) record.*(integers[i].field) = *converted[i];
    return std::nullopt;
}

// Both lists are replaced whole, not merged with the old ones. They are built aside first, so an
// exception while names are added leaves the record as it was.
void StorePedBehavior(clsPedBehavior& record, const std::vector<std::string>& threats,
                      const std::vector<std::string>& avoids) {
    TextCollection newThreats, newAvoids;
    for (const auto& n : threats) newThreats.TryAdd(n, n);
    for (const auto& n : avoids) newAvoids.TryAdd(n, n);
    record.Threats = std::move(newThreats);
    record.Avoids = std::move(newAvoids);
}

}  // namespace kerb
