/*
 * Gives a test its own folder under the system's temporary path, with helpers to fill and search
 * it. Construction creates the folder and destruction deletes the whole tree, so paths taken from
 * a TempDir hold only while it lives.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <atomic>
#include <random>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/textfile.h"

namespace kerb::testing {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The random number keeps processes apart, and the counter keeps folders within one
        // process apart.
        path_ = std::filesystem::temp_directory_path() /
                ("kerb-core-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // With an error_code a failed removal is ignored, where a throw from a destructor would
        // end the program.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
    std::string Folder() const { return path_.string() + std::string(1, std::filesystem::path::preferred_separator); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << bytes;
}

// True when `folder` holds a work file of `fileName` (of any process).
inline bool WorkFileIn(const std::filesystem::path& folder, const std::string& fileName) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (IsWorkFileOf(e.path().filename().string(), fileName)) return true;
    return false;
}

}  // namespace kerb::testing
