#pragma once
// Shared by the fuzz targets: one scratch game folder per process, and a way
// to report a broken property that libFuzzer records as a crash with its input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/settings.h"
#include "core/keyed_collection.h"
#include "core/textfile.h"
#include "peddata/linefields.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace kerb::fuzz {

[[noreturn]] inline void Fail(const char* property, const std::string& detail = {}) {
    std::fprintf(stderr, "\n*** property broken: %s\n%s\n", property, detail.c_str());
    std::abort();
}

#define KERB_FUZZ_CHECK(cond, detail) \
    do {                              \
        if (!(cond)) ::kerb::fuzz::Fail(#cond, (detail)); \
    } while (0)

// The process's scratch folder (in memory when /dev/shm exists), removed at exit.
// Never destroyed, so the exit handler can still use it.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path* root = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::exists("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                            : std::filesystem::temp_directory_path();
        std::string name = "kerb-fuzz-";
        name += std::to_string(std::random_device{}());
        auto* p = new std::filesystem::path(base / name);
        std::filesystem::remove_all(*p, ec);
        std::filesystem::create_directories(*p / "game" / "Data");
        std::filesystem::create_directories(*p / "tool" / "data" / "models");
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(Scratch(), e);
        });
        return p;
    }();
    return *root;
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("scratch file written", file.string());
}

// Folder values over the scratch game, with the tool's list files copied from
// the shipped data folder.
inline Folders ScratchFolders() {
    const auto& root = Scratch();
    static bool listsCopied = false;
    if (!listsCopied) {
        for (const char* list : {"threatavoid.kwf", "WalkStyles.kwf"})
            CopyFileOrThrow(std::filesystem::path(KERB_SOURCE_DIR) / "data" / list, root / "tool" / "data" / list);
        listsCopied = true;
    }
    return Folders::For((root / "tool").string(), (root / "game").string());
}

// Writes `bytes` as the data file `name` of the scratch game; removes the
// backup and any work file left by an earlier run.
inline std::filesystem::path PutDataFile(const std::string& name, std::string_view bytes) {
    const auto data = Scratch() / "game" / "Data";
    std::error_code ec;
    std::filesystem::remove(data / (name + ".old"), ec);
    for (const auto& e : std::filesystem::directory_iterator(data, ec))
        if (IsWorkFileOf(e.path().filename().string(), name)) std::filesystem::remove(e.path(), ec);
    WriteBytes(data / name, bytes);
    return data / name;
}

inline bool WorkFileLeft(const std::string& name) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Scratch() / "game" / "Data", ec))
        if (IsWorkFileOf(e.path().filename().string(), name)) return true;
    return false;
}

inline std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

inline std::string LinePair(std::size_t i, std::string_view was, std::string_view now) {
    return "line " + std::to_string(i + 1) + "\n  was " + Quote(was) + "\n  now " + Quote(now);
}

// Saves with `save`. A refused save must leave the file byte-identical and name
// it; either way no work file may stay, and a save keeps the number of lines.
// Returns the lines before and after, or nothing when the save was refused.
struct SavedLines {
    std::vector<std::string> before, after;
    std::string bytes;  // the saved file
};
template <class Save>
std::optional<SavedLines> CheckedSave(const std::string& name, const std::filesystem::path& file,
                                      std::string_view input, const Save& save) {
    try {
        save();
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(ReadFileBytes(file) == input, "refused save changed the file");
        KERB_FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos, e.what());
        KERB_FUZZ_CHECK(!WorkFileLeft(name), "work file left behind");
        return std::nullopt;
    }
    KERB_FUZZ_CHECK(!WorkFileLeft(name), "work file left behind");
    SavedLines s;
    s.bytes = ReadFileBytes(file);
    s.before = SplitLines(input);
    s.after = SplitLines(s.bytes);
    KERB_FUZZ_CHECK(s.after.size() == s.before.size(),
                    std::to_string(s.before.size()) + " lines became " + std::to_string(s.after.size()));
    return s;
}

// The in-place save of a text file: a save of the records as loaded writes
// nothing; a save of one edited record changes at most `recordLines` lines,
// keeps every line end and every other line, and the file then loads as the
// records before with the edited one as the save left it. A refused save
// leaves the file and the records as they were.
template <class R, class Load, class SaveOne, class SaveAll, class Same, class Edit>
void CheckEditInPlace(const std::string& name, const std::filesystem::path& file, std::string_view input,
                      std::size_t recordLines, std::size_t pick, const Load& load, const SaveAll& saveAll,
                      const SaveOne& saveOne, const Same& same, const Edit& edit) {
    KeyedCollection<R> loaded;
    load(loaded);
    try {
        saveAll(loaded);
        KERB_FUZZ_CHECK(ReadFileBytes(file) == input, "a save without a change wrote the file");
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(ReadFileBytes(file) == input, "refused save changed the file");
        KERB_FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos, e.what());
    }
    KERB_FUZZ_CHECK(!WorkFileLeft(name), "work file left behind");
    if (loaded.Empty()) return;

    const std::size_t at = pick % loaded.Count();
    const std::string key = loaded.KeyAt(at);
    R edited = loaded.At(at);
    edit(edited);
    KeyedCollection<R> held = loaded;
    try {
        saveOne(held, key, edited);
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(ReadFileBytes(file) == input, "refused save changed the file");
        KERB_FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos, e.what());
        KERB_FUZZ_CHECK(!WorkFileLeft(name), "work file left behind");
        KERB_FUZZ_CHECK(same(held.At(at), loaded.At(at)), "a refused save changed the record");
        return;
    }
    KERB_FUZZ_CHECK(!WorkFileLeft(name), "work file left behind");
    const std::string saved = ReadFileBytes(file);
    std::vector<LineSpan> a, b;
    SplitLineSpans(input, a);
    SplitLineSpans(saved, b);
    KERB_FUZZ_CHECK(a.size() == b.size(), std::to_string(a.size()) + " lines became " + std::to_string(b.size()));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string_view was = input.substr(a[i].begin, a[i].end - a[i].begin);
        const std::string_view now = std::string_view(saved).substr(b[i].begin, b[i].end - b[i].begin);
        KERB_FUZZ_CHECK(input.substr(a[i].end, a[i].next - a[i].end) ==
                            std::string_view(saved).substr(b[i].end, b[i].next - b[i].end),
                        "line end changed: " + LinePair(i, was, now));
        if (was != now) ++changed;
    }
    KERB_FUZZ_CHECK(changed <= recordLines, std::to_string(changed) + " lines changed");

    KeyedCollection<R> reloaded;
    load(reloaded);
    KERB_FUZZ_CHECK(reloaded.Count() == loaded.Count(),
                    std::to_string(loaded.Count()) + " records became " + std::to_string(reloaded.Count()));
    for (std::size_t i = 0; i < loaded.Count(); ++i) {
        KERB_FUZZ_CHECK(reloaded.KeyAt(i) == loaded.KeyAt(i), "record " + std::to_string(i) + " " + Quote(loaded.KeyAt(i)));
        KERB_FUZZ_CHECK(same(reloaded.At(i), held.At(i)), "record " + std::to_string(i) + " " + Quote(loaded.KeyAt(i)));
        if (i != at) KERB_FUZZ_CHECK(same(reloaded.At(i), loaded.At(i)), "untouched record " + Quote(loaded.KeyAt(i)));
    }
}

}  // namespace kerb::fuzz
