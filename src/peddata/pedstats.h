#pragma once
#include <cstdint>
#include <optional>
#include <string>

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

// Fills the record from one cleaned, trimmed record line. Returns false (and
// says why in `why`) when the line cannot be read as a record.
bool ParsePedStatLine(const std::string& line, clsPedStat& record, std::string* why = nullptr);
// The line the saver writes for a record.
std::string PedStatLine(const clsPedStat& record);

void LoadPedStats(const std::optional<GameFolder>& game, PedStatCollection& colPedStats, Problems& problems);
// Throws kerb::Error naming the file when it cannot be read or written, when
// nothing was loaded from it, or when a record's line would not read back as
// written (an empty value, a blank inside one); the file then stays as it was.
// Without a game folder it does nothing.
void SavePedStats(const std::optional<GameFolder>& game, const PedStatCollection& colPedStats);

}  // namespace kerb
