#pragma once
// What the ped tabs' Apply does to a record, shared by the window and the
// command line so both write the same bytes for the same choice.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"

namespace kerb {

// The rules of the tabs that the command line keeps too.
// Each text box of the statistics tab takes at most this many characters.
inline constexpr std::size_t kStatBoxMaxLength = 4;
// The car classes of exactly these two peds are shown but cannot be changed.
bool CarClassesLocked(std::string_view ped);
// The remark beside the group boxes, and the one name it is about (exactly "male01").
inline constexpr const char* kMale01Remark =
    "R* Suggest that you do not use male01 in any groups even if they seem to use it. Experience at your own risk.";
bool IsDiscouragedGroupPed(std::string_view ped);

// Fear, temper, lawfulness and sexiness: the game keeps each in a signed
// byte, so these are the values it can hold (the tab's "(0-100)" is a hint).
inline constexpr int kPersonalityMin = -128;
inline constexpr int kPersonalityMax = 127;

// Why a value typed into a box of the statistics tab (in the order of
// PedStatTexts) cannot be stored: an integer box needs a whole number (no
// fraction: the game reads none in these fields) the game can hold, a real
// box a number the game can read, kept as typed; a blank or comma would
// split the value in the file.
enum class StatTextFault { None, NotInteger, HoldsSeparator, NotReal, NotWhole, OutOfRange };
StatTextFault CheckPedStatText(std::size_t box, const std::string& text);
// As CheckPedStatText for an edit of `record`: a box that still shows the
// record's own value is no edit and is not refused, whatever the file holds
// (a save writes only the fields that changed).
StatTextFault CheckPedStatEdit(const clsPedStat& record, std::size_t box, const std::string& text);
// The refusal as the user reads it, naming the field and what it takes
// (both front ends show it after their own name of the box); empty for None.
std::string PedStatTextRefusal(std::size_t box, const std::string& text, StatTextFault fault);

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
// Empty texts leave their field. On a text that CheckPedStatEdit refuses the
// record is left untouched and the result names the field ("Fear", "FleeDist", ...).
struct PedStatTexts {
    std::array<std::string, 8> texts;
};
std::optional<std::string> StorePedStatValues(clsPedStat& record, const PedStatTexts& values);

// The names of an In Use list in the list's (sorted) order.
void StorePedBehavior(clsPedBehavior& record, const std::vector<std::string>& threats,
                      const std::vector<std::string>& avoids);

}  // namespace kerb
