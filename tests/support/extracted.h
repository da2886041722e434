#pragma once
// A sample game with the shipped installation beside it, its first-run extraction
// done: what suites that switch or read the game's state start from, made once.
// Header only, so the support library itself needs no archive code.
#include <filesystem>
#include <string>

#include "archive/extraction.h"
#include "samplegame/samplegame.h"
#include "support/folders.h"
#include "support/tempdir.h"

namespace kerb::testing {

// root/game and root/install (the installation of `dataFolder`), extracted.
inline void WriteExtractedSample(const std::filesystem::path& root, const std::filesystem::path& dataFolder) {
    std::filesystem::remove_all(root);
    sample::WriteSampleGame(root / "game");
    sample::CopyInstallation(dataFolder, root / "install");
    const Folders f = Folders::For((root / "install").string(), (root / "game").string());
    RunExtraction(f.install, *f.game, {});
}

// An extracted sample made once, for a suite, in its own temporary folder, and
// fresh copies of it, one per test.
class ExtractedSample {
public:
    ExtractedSample(const std::string& stem, const std::filesystem::path& dataFolder) : dir_(stem) {
        WriteExtractedSample(dir_.path() / "sample", dataFolder);
    }
    // root/<name>, holding game and install as the sample has them.
    std::filesystem::path FreshCopy(const std::string& name) const {
        namespace fs = std::filesystem;
        const fs::path to = dir_.path() / name;
        fs::remove_all(to);
        fs::create_directories(to);
        for (const char* f : {"game", "install"})
            fs::copy(dir_.path() / "sample" / f, to / f, fs::copy_options::recursive);
        return to;
    }

private:
    TempDir dir_;
};

}  // namespace kerb::testing
