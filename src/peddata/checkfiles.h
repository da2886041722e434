#pragma once
// The check of each of the four text files, read as the game's loaders read
// them (gameread.h). Used by check.cpp only.
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"

namespace kerb::checks {

// One file being checked: its bytes and where its problems go.
struct FileCheck {
    std::string file;  // as messages show it
    std::string bytes;
    Problems& problems;
    void Add(std::size_t line, std::string what) {
        problems.push_back({file, static_cast<int>(line), std::move(what)});
    }
    void AddFile(std::string what) { problems.push_back({file, 0, std::move(what)}); }
};

// pedstats.dat and ped.dat, read whole into the game's 16 KiB buffer.
void CheckPedStats(FileCheck& f);
void CheckPedDat(FileCheck& f);
// The names of the statistics records, in the game's order.
std::vector<std::string> StatNames(const std::string& bytes);

// A line of default.ide the game reads as a ped: inside `peds` ... `end`,
// all seven fields read.
struct GamePed {
    std::size_t line = 0;
    std::string model, pedType, stat, anim;
};
std::vector<GamePed> GamePeds(const std::string& bytes);

// default.ide and pedgrp.dat, read line by line. Without the names of the
// other file (it could not be read) those rules are not checked.
void CheckDefaultIde(FileCheck& f, const std::vector<std::string>* statNames);
void CheckPedGrp(FileCheck& f, const std::vector<std::string>* pedNames);

}  // namespace kerb::checks
