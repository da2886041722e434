#pragma once
// The game's own rules for its four text files and the tool's catalogue,
// checked against the files as they are on disk. Each problem is a warning:
// nothing is refused because of one.
#include <string>
#include <vector>

#include "core/error.h"
#include <optional>

#include "core/gamefolder.h"

namespace kerb {

// What the game makes of pedstats.dat, ped.dat, pedgrp.dat and default.ide,
// each read as the game's own loader reads it: where it keeps the previous
// line's values, reads a value as another, writes past its tables, drops a
// group, skips or ignores a ped line; the 35 statistics records in the game's
// order, known ped types and names, 31 zone groups of 8 known peds, and each
// ped's statistics type and animation group. Without a game folder there is
// nothing to check. Reads only; nothing is written or backed up.
//
// With `memo`, what a check found is kept there, and a later check given the
// same memo takes it for a file whose bytes (and the names it is checked
// against) are the same, instead of checking it again: the check after a
// save checks only what the save changed.
class TextCheckMemo {
public:
    struct Kept {
        std::string key;  // the file, its bytes, the names they were checked against
        Problems found;
    };
    std::vector<Kept> files;  // by file, in the order of the check
    std::string pedsBytes, statsBytes;
    std::optional<std::vector<std::string>> pedNames, statNames;
};
Problems CheckGameTextFiles(const std::optional<GameFolder>& game, TextCheckMemo* memo = nullptr);

// The catalogue's ids as the game can take them: names the archives can hold
// (a texture dictionary name has at most 19 characters), models the game
// loads (peds of default.ide or characters of its scripts), heads it has.
Problems CheckCatalogue(const Installation& install, const std::optional<GameFolder>& game,
                        const std::vector<std::string>& modelIds,
                        const std::vector<std::string>& headIds);

// The game's lists, as formats of its files give them.
const std::vector<std::string>& GameStatTypes();       // the 35, in order
const std::vector<std::string>& GamePedTypes();        // the 21 head names of ped.dat
const std::vector<std::string>& GameThreatNames();     // the 26 names of Threat and Avoid lines
const std::vector<std::string>& GameAnimationGroups(); // the 25 the PC game accepts

}  // namespace kerb
