#pragma once
// A sample game and a copy of the shipped installation in a temporary folder:
// what most suites start from.
#include <filesystem>
#include <string>

#include "samplegame/samplegame.h"
#include "support/folders.h"
#include "support/tempdir.h"

namespace kerb::testing {

class SampleCopy {
public:
    // The game in root/game (or `gameName`), the installation of `dataFolder`
    // (the source tree's data/ unless told) in root/install.
    explicit SampleCopy(const std::string& stem = "kerb-sample", const sample::Options& options = {},
                        const std::filesystem::path& dataFolder = {}, const std::string& gameName = "game")
        : dir_(stem), game(dir_.path() / gameName), install(dir_.path() / "install") {
        sample::WriteSampleGame(game, options);
        sample::CopyInstallation(dataFolder.empty() ? std::filesystem::path(KERB_SOURCE_DIR) / "data" : dataFolder,
                                 install);
    }

    const std::filesystem::path& root() const { return dir_.path(); }
    // The temporary folder holding both, for whatever else a test puts beside them.
    const TempDir& dir() const { return dir_; }
    // The game folder as a folder text (trailing separator), as the store keeps it.
    std::string GameText() const { return game.string() + std::string(1, std::filesystem::path::preferred_separator); }
    Folders folders() const { return Folders::For(install.string(), game.string()); }

private:
    TempDir dir_;

public:
    const std::filesystem::path game, install;
};

}  // namespace kerb::testing
