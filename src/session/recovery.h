#pragma once
// Writes of the game's archives that a kill cut short (see archive/intent.h)
// are dealt with by the next program that takes the game's lock, before it
// does anything else.
#include <functional>
#include <optional>
#include <string>

#include "core/gamefolder.h"

namespace kerb {

// From now on every lock this process takes of a game first finishes or takes
// back what a killed writer left; `tell` hears what was done (nullptr: no one).
void SettleCutShortWrites(std::function<void(const std::string&)> tell);

// For a reader, before it reads the game: when a cut-short write is there,
// takes the lock for a moment so it is settled first. Never throws: a game
// another writer holds is settled by that writer, and a failure to settle is
// told through the same notice.
void SettleBeforeReading(const std::optional<GameFolder>& game);

}  // namespace kerb
