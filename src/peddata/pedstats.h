#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

struct clsPedStat {
    std::string sId;
    std::string sName;  // never filled, never written
    std::string rFleeDist;
    std::string rHeadingRate;
    std::int16_t nFear = 0;
    std::int16_t nTemper = 0;
    std::int16_t nLawfull = 0;
    std::int16_t nSexiness = 0;
    std::string rAtkStr;
    std::string rDefWeak;
    std::int16_t nFlags = 0;
};
using PedStatCollection = KeyedCollection<clsPedStat>;

// Fills the record from a record line, its fields ended where the game ends
// them (blanks, tabs, commas). Returns false (and says why in `why`) when the
// line cannot be read as a record: fewer than ten values, an integer or a real
// that is not a number.
bool ParsePedStatLine(const std::string& line, clsPedStat& record, std::string* why = nullptr);
// The record as one line of single-blank-separated values.
std::string PedStatLine(const clsPedStat& record);
// A real as the game reads one: a sign, digits with a fraction, an exponent.
bool IsRealNumber(std::string_view text);

void LoadPedStats(const std::optional<GameFolder>& game, PedStatCollection& colPedStats, Problems& problems);
// Writes the fields of every record that differ from the file, each in its
// place; every other byte stays. Throws kerb::Error naming the file when it
// cannot be read or written, when nothing was loaded from it, or when a value
// cannot stand in it (empty, a blank or comma inside, a real that is not a
// number); the file then stays as it was. Without a game folder it does nothing.
void SavePedStats(const std::optional<GameFolder>& game, const PedStatCollection& colPedStats);
// The save of one record the user edited: only the fields that differ from the
// collection's record are written, the rest of the file (an edit made
// elsewhere since included) stays. On success the collection holds the record
// as the file now holds it; on failure it is unchanged.
void SavePedStat(const std::optional<GameFolder>& game, PedStatCollection& colPedStats, const std::string& name,
                 const clsPedStat& edited);

// The load and the two saves on bytes in memory: no game folder, backup, lock
// or replace; `file` names the bytes in problems and messages. A rewrite
// returns the bytes the save would write, or nothing when it writes nothing.
void ReadPedStats(std::string bytes, const std::filesystem::path& file, PedStatCollection& into, Problems& problems);
std::optional<std::string> RewritePedStats(std::string bytes, const std::filesystem::path& file,
                                           const PedStatCollection& held);
std::optional<std::string> RewritePedStat(std::string bytes, const std::filesystem::path& file, PedStatCollection& held,
                                          const std::string& name, const clsPedStat& edited);

}  // namespace kerb
