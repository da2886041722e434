#pragma once
// The installation and game folder a test, fuzzer or benchmark works on, chosen
// by the caller instead of the settings store.
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/gamefolder.h"

namespace kerb::testing {

struct Folders {
    Installation install;
    std::optional<GameFolder> game;

    // `gameFolder` is made a game folder (created, with an empty gta3.exe) when
    // it is not one yet.
    static Folders For(const std::string& installFolder, const std::string& gameFolder) {
        Folders f{Installation(installFolder), GameFolder::Open(gameFolder)};
        if (!f.game) {
            std::filesystem::create_directories(gameFolder);
            std::ofstream(std::filesystem::path(gameFolder) / "gta3.exe", std::ios::binary);
            f.game = GameFolder::Open(gameFolder);
            if (!f.game) throw std::runtime_error("no game folder could be made at " + gameFolder);
        }
        return f;
    }
};

}  // namespace kerb::testing
