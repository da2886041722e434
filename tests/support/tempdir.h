#pragma once
// Temporary folders for tests: unique across the test processes CTest runs at
// once, removed when the object goes.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "core/textfile.h"

namespace kerb::testing {

// A name under the system's temporary folder that no other test (in this or
// another process) is given; nothing is created.
// `under` is another folder for it (a memory-backed one, say).
inline std::filesystem::path UniqueTempPath(const std::string& stem, const std::filesystem::path& under) {
    static std::atomic<unsigned> counter{0};
    static const unsigned process = std::random_device{}();
    return under / (stem + "-" + std::to_string(process) + "-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(counter++));
}
inline std::filesystem::path UniqueTempPath(const std::string& stem) {
    return UniqueTempPath(stem, std::filesystem::temp_directory_path());
}

// A fresh, empty folder, removed with everything in it afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& stem = "kerb-test") : path_(UniqueTempPath(stem)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
    // The folder as a folder text: with the platform's trailing separator.
    std::string Folder() const { return path_.string() + std::string(1, std::filesystem::path::preferred_separator); }

private:
    std::filesystem::path path_;
};

// Writes `bytes` as the whole file, creating its folders.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A copy of a folder and everything in it, over what `to` already holds.
// Entry by entry: the Windows runtime's recursive copy refuses a folder that exists.
inline void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(target);
        else
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    }
}

// True when `folder` holds a work file of `fileName` (of any process).
inline bool WorkFileIn(const std::filesystem::path& folder, const std::string& fileName) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (IsWorkFileOf(e.path().filename().string(), fileName)) return true;
    return false;
}

}  // namespace kerb::testing
