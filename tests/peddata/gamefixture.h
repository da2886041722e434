#pragma once
// A game folder and an installation folder per test, with helpers to write
// fixtures and compare what the savers leave behind byte for byte.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/tempdir.h"
#include "core/settings.h"
#include "support/folders.h"

namespace kerb::testing {

class GameFixture {
public:
    // `dataFolder` is the game's data folder as it is spelled on disk.
    explicit GameFixture(const std::string& dataFolder = "Data") : dataFolder_(dataFolder) {
        std::filesystem::create_directories(GameFolder() / dataFolder_);
        std::filesystem::create_directories(InstallData() / "models");
        folders = Folders::For(InstallData().parent_path().string(), GameFolder().string());
    }

    std::filesystem::path GameFolder() const { return dir_ / "game"; }
    std::filesystem::path GameData() const { return GameFolder() / dataFolder_; }
    std::filesystem::path InstallData() const { return dir_ / "install" / "data"; }

    void WriteGame(const std::string& name, const std::string& bytes) const { WriteFile(GameData() / name, bytes); }
    std::string ReadGame(const std::string& name) const { return Read(GameData() / name); }
    bool GameHas(const std::string& name) const { return std::filesystem::exists(GameData() / name); }
    // A work file of `name` (of any process) in the game's data folder.
    bool WorkFileLeft(const std::string& name) const { return WorkFileIn(GameData(), name); }
    void WriteInstall(const std::string& name, const std::string& bytes) const { WriteFile(InstallData() / name, bytes); }
    void AddModelFolder(const std::string& name) const { std::filesystem::create_directories(InstallData() / "models" / name); }

    void UnsetGame() {
        folders.game.reset();
    }

    // Every file of the game folder with its bytes, but the gta3.exe the
    // fixture wrote to make it a game folder.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(GameFolder())) {
            if (!e.is_regular_file() || e.path() == GameFolder() / "gta3.exe") continue;
            files[e.path().lexically_relative(GameFolder()).generic_string()] = Read(e.path());
        }
        return files;
    }

    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Folders folders;

private:
    TempDir dir_;
    std::string dataFolder_;
};

}  // namespace kerb::testing
