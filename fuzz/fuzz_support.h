#pragma once
// Shared by the fuzz targets: one scratch folder per process, the in-place
// save check of the text files, and a way to report a broken property that
// libFuzzer records as a crash with its input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "support/tempdir.h"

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
        auto* p = new std::filesystem::path(kerb::testing::UniqueTempPath("kerb-fuzz", base));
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

// The in-place save of a text file, on its bytes in memory: a save of the
// records as loaded writes nothing; a save of one edited record changes at
// most `recordLines` lines, keeps every line end and every other line, and the
// bytes then load as the records before with the edited one as the save left
// it. A refused save names the file and leaves the records as they were.
// `load(bytes, into)` reads; `saveAll(bytes, held)` and
// `saveOne(bytes, held, key, edited)` return the bytes a save writes, or
// nothing when it writes nothing.
template <class R, class Load, class SaveOne, class SaveAll, class Same, class Edit>
void CheckEditInPlace(const std::string& name, const std::string& input, std::size_t recordLines, std::size_t pick,
                      const Load& load, const SaveAll& saveAll, const SaveOne& saveOne, const Same& same,
                      const Edit& edit) {
    KeyedCollection<R> loaded;
    load(input, loaded);
    try {
        const std::optional<std::string> written = saveAll(input, loaded);
        KERB_FUZZ_CHECK(!written, "a save without a change wrote the file");
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos, e.what());
    }
    if (loaded.Empty()) return;

    const std::size_t at = pick % loaded.Count();
    const std::string key = loaded.KeyAt(at);
    R edited = loaded.At(at);
    edit(edited);
    KeyedCollection<R> held = loaded;
    std::string saved;
    try {
        std::optional<std::string> written = saveOne(input, held, key, edited);
        saved = written ? std::move(*written) : input;
    } catch (const Error& e) {
        KERB_FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos, e.what());
        KERB_FUZZ_CHECK(same(held.At(at), loaded.At(at)), "a refused save changed the record");
        return;
    }
    const std::string_view was = input, now = saved;
    std::vector<LineSpan> a, b;
    SplitLineSpans(was, a);
    SplitLineSpans(now, b);
    KERB_FUZZ_CHECK(a.size() == b.size(), std::to_string(a.size()) + " lines became " + std::to_string(b.size()));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string_view lineWas = was.substr(a[i].begin, a[i].end - a[i].begin);
        const std::string_view lineNow = now.substr(b[i].begin, b[i].end - b[i].begin);
        KERB_FUZZ_CHECK(was.substr(a[i].end, a[i].next - a[i].end) == now.substr(b[i].end, b[i].next - b[i].end),
                        "line end changed: " + LinePair(i, lineWas, lineNow));
        if (lineWas != lineNow) ++changed;
    }
    KERB_FUZZ_CHECK(changed <= recordLines, std::to_string(changed) + " lines changed");

    KeyedCollection<R> reloaded;
    load(saved, reloaded);
    KERB_FUZZ_CHECK(reloaded.Count() == loaded.Count(),
                    std::to_string(loaded.Count()) + " records became " + std::to_string(reloaded.Count()));
    for (std::size_t i = 0; i < loaded.Count(); ++i) {
        KERB_FUZZ_CHECK(reloaded.KeyAt(i) == loaded.KeyAt(i), "record " + std::to_string(i) + " " + Quote(loaded.KeyAt(i)));
        KERB_FUZZ_CHECK(same(reloaded.At(i), held.At(i)), "record " + std::to_string(i) + " " + Quote(loaded.KeyAt(i)));
        if (i != at) KERB_FUZZ_CHECK(same(reloaded.At(i), loaded.At(i)), "untouched record " + Quote(loaded.KeyAt(i)));
    }
}

}  // namespace kerb::fuzz
