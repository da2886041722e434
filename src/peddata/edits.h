#pragma once
// What the ped tabs' Apply does to a record, shared by the window and the
// command line so both write the same bytes for the same choice.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"

namespace kerb {

// A typed integer: decimal, a fraction rounded to nearest with halves to even
// (2.5 -> 2, 3.5 -> 4), within 16 bits. Locale-independent. nullopt when it is not such a number.
std::optional<std::int16_t> TabInteger(const std::string& text);

// Flag check boxes 0..7 carry 1, 2, 4, ... 128. Boxes are set by subtraction
// from the highest down (a value above 255 ticks all, a negative one none).
std::array<bool, 8> FlagBoxesFromValue(std::int16_t nFlags);
std::int16_t FlagsFromBoxes(const std::array<bool, 8>& boxes);

// Car boxes 0..6 carry 1, 2, 4, 8, 16, 32, 64; same subtraction rule (128 or more ticks all).
std::array<bool, 7> CarBoxesFromMask(std::int16_t mask);
std::int16_t MaskFromCarBoxes(const std::array<bool, 7>& boxes);

// The eight text boxes of the statistics tab, in the order of its rows:
// FleeDist, HeadingRate, AtkStr, DefWeak, Fear, Temper, Lawfull, Sexiness.
// Empty texts leave their field. On an integer text that is not a number the
// record is left untouched and the result names the field ("Fear", ...).
struct PedStatTexts {
    std::array<std::string, 8> texts;
};
std::optional<std::string> StorePedStatValues(clsPedStat& record, const PedStatTexts& values);

// The names of an In Use list in the list's (sorted) order.
void StorePedBehavior(clsPedBehavior& record, const std::vector<std::string>& threats,
                      const std::vector<std::string>& avoids);

}  // namespace kerb
