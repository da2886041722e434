#pragma once
// A sample game with the shipped installation beside it, its first-run extraction
// done: what suites that switch or read the game's state start from, made once.
// Header only, so the support library itself needs no archive code.
#include <filesystem>

#include "archive/extraction.h"
#include "samplegame/samplegame.h"
#include "support/folders.h"

namespace kerb::testing {

// root/game and root/install (the installation of `dataFolder`), extracted.
inline void WriteExtractedSample(const std::filesystem::path& root, const std::filesystem::path& dataFolder) {
    std::filesystem::remove_all(root);
    sample::WriteSampleGame(root / "game");
    sample::CopyInstallation(dataFolder, root / "install");
    const Folders f = Folders::For((root / "install").string(), (root / "game").string());
    RunExtraction(f.install, *f.game, {});
}

}  // namespace kerb::testing
