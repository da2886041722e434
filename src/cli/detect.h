#pragma once
// kerbwright-cli detect, and --game auto: the copies of the game in the usual places.
#include <iosfwd>
#include <string>

#include "core/detect.h"

namespace kerb::cli {

// One line per folder found, in the order of the places, tab-separated:
// "usable", the folder, the place; or "rejected", the folder, the place, the
// reason. Files that could not be read on the way are warnings on `err`.
// True when a usable copy was found.
bool ListGameFolders(const UserEnvironment& env, std::ostream& out, std::ostream& err);

// The first usable copy found, as a folder with a trailing separator, and its
// place; empty texts when there is none, with why places were left out (if any).
struct FoundGame {
    std::string folder, place;
    std::string why;
};
FoundGame FirstGameFolder(const UserEnvironment& env);

inline constexpr const char* kAutoGame = "auto";
inline constexpr const char* kNoGameFound =
    "No copy of GTA3 was found in the usual places (kerbwright-cli detect lists what was found and why each was "
    "not used).";

}  // namespace kerb::cli
