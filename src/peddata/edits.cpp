#include "peddata/edits.h"

#include "core/text.h"
#include "peddata/conventions.h"

namespace kerb {

bool CarClassesLocked(std::string_view ped) { return ped == "prostitute" || ped == "prostitute2"; }

bool IsDiscouragedGroupPed(std::string_view ped) { return ped == "male01"; }

StatTextFault CheckPedStatText(std::size_t box, const std::string& text) {
    if (box >= 4) return TabInteger(text) ? StatTextFault::None : StatTextFault::NotInteger;
    if (text.find_first_of(" \t,") != std::string::npos) return StatTextFault::HoldsSeparator;
    return IsRealNumber(text) ? StatTextFault::None : StatTextFault::NotReal;
}

std::optional<std::int16_t> TabInteger(const std::string& text) {
    auto v = DecimalToInteger(TrimBlanks(text), Rounding::HalfToEven);
    if (!v || !FitsInt16(*v)) return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

namespace {
// Ticks boxes from the highest down while their value still fits the rest.
template <std::size_t N>
std::array<bool, N> BoxesBySubtraction(int value) {
    std::array<bool, N> boxes{};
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
    return static_cast<std::int16_t>(sum);
}
}  // namespace

std::array<bool, 8> FlagBoxesFromValue(std::int16_t nFlags) { return BoxesBySubtraction<8>(nFlags); }
std::int16_t FlagsFromBoxes(const std::array<bool, 8>& boxes) { return SumOfBoxes(boxes); }
std::array<bool, 7> CarBoxesFromMask(std::int16_t mask) { return BoxesBySubtraction<7>(mask); }
std::int16_t MaskFromCarBoxes(const std::array<bool, 7>& boxes) { return SumOfBoxes(boxes); }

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
        if (integers[i].text.empty()) continue;
        converted[i] = TabInteger(integers[i].text);
        if (!converted[i]) return std::string(integers[i].name);
    }
    std::string clsPedStat::*const reals[] = {&clsPedStat::rFleeDist, &clsPedStat::rHeadingRate, &clsPedStat::rAtkStr,
                                              &clsPedStat::rDefWeak};
    static const char* const realNames[] = {"FleeDist", "HeadingRate", "AtkStr", "DefWeak"};
    for (std::size_t i = 0; i < 4; ++i)
        if (!t[i].empty() && CheckPedStatText(i, t[i]) != StatTextFault::None) return std::string(realNames[i]);
    for (std::size_t i = 0; i < 4; ++i)
        if (!t[i].empty()) record.*reals[i] = t[i];
    for (std::size_t i = 0; i < 4; ++i)
        if (converted[i]) record.*(integers[i].field) = *converted[i];
    return std::nullopt;
}

void StorePedBehavior(clsPedBehavior& record, const std::vector<std::string>& threats,
                      const std::vector<std::string>& avoids) {
    TextCollection newThreats, newAvoids;
    for (const auto& n : threats) newThreats.TryAdd(n, n);
    for (const auto& n : avoids) newAvoids.TryAdd(n, n);
    record.Threats = std::move(newThreats);
    record.Avoids = std::move(newAvoids);
}

}  // namespace kerb
