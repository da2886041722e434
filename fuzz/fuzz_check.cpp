// The check as the game reads the four text files, on bytes in memory: the
// input is cut into the four files at its first three NUL-NUL pairs. Every
// problem names a line the file has (or none) and says something.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "peddata/checkfiles.h"

using namespace kerb;

namespace {
std::size_t LinesOf(const std::string& bytes) {
    std::size_t n = 1;
    for (char c : bytes) n += c == '\n';
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = input.find(std::string(2, '\0'), from);
        if (cut == std::string::npos) break;
        files.push_back(input.substr(from, cut - from));
        from = cut + 2;
    }
    files.push_back(input.substr(from));
    files.resize(4);

    Problems problems;
    checks::FileCheck stats{"pedstats.dat", files[0], problems}, peds{"ped.dat", files[1], problems},
        groups{"pedgrp.dat", files[2], problems}, defs{"default.ide", files[3], problems};
    const std::vector<std::string> statNames = checks::StatNames(stats.bytes);
    std::vector<std::string> pedNames;
    for (const checks::GamePed& p : checks::GamePeds(defs.bytes)) pedNames.push_back(p.model);
    checks::CheckPedStats(stats);
    checks::CheckPedDat(peds);
    checks::CheckPedGrp(groups, &pedNames);
    checks::CheckDefaultIde(defs, &statNames);
    for (const Problem& p : problems) {
        const std::string& bytes = p.file == "pedstats.dat" ? files[0]
                                   : p.file == "ped.dat"    ? files[1]
                                   : p.file == "pedgrp.dat" ? files[2]
                                                            : files[3];
        if (p.line < 0 || static_cast<std::size_t>(p.line) > LinesOf(bytes) || p.what.empty() ||
            // a count gone below zero (unless the input holds the digits)
            (p.what.find("18446744073709551") != std::string::npos &&
             input.find("18446744073709551") == std::string::npos)) {
            std::cerr << "property broken: " << FormatProblem(p) << "\n";
            std::abort();
        }
    }
    return 0;
}
