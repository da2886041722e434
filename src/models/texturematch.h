#pragma once
// Which catalogue dictionary a game's dictionary holds when their bytes
// differ: the game writes each dictionary of gta3 anew when it builds
// txd.img, so its own entries come back as other bytes holding the same
// textures. Bytes stay the fast path; this is asked only when they found
// nothing. What it learns is kept between reads (and runs, with a file), so a
// game the game rewrote costs one look-up a record once it has been seen.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kerb {

// No dictionary of the catalogue or of a game is near this long: a longer one
// is not read (a damaged record could claim gigabytes).
constexpr std::uint64_t kMaxDictionaryBytes = 64u << 20;

class TextureMatches {
public:
    // Kept in `file`, read at the first use (a file not as Save writes it is
    // ignored as a whole); none: for this object's life only.
    explicit TextureMatches(std::filesystem::path file = {});

    struct Candidate {
        std::string path;      // a catalogue dictionary
        std::uint64_t digest;  // of its bytes padded to whole sectors, as the state takes them
    };
    // Reads a game's record: nothing when it cannot be read.
    using Read = std::function<std::optional<std::string>()>;

    // The first of `candidates` (`first` before the others; npos for none)
    // whose dictionary holds the textures of the record of that digest; `read`
    // is called only when no match of that record is known yet.
    std::optional<std::size_t> Find(std::uint64_t digest, const Read& read, const std::vector<Candidate>& candidates,
                                    std::size_t first = std::string::npos);
    // Two records of the game hold the same textures.
    bool Same(std::uint64_t a, const Read& readA, std::uint64_t b, const Read& readB);

    // Writes what was learnt, in one step, when something was (a failure only
    // means it is learnt again). Kept: the matches of records seen by this
    // object and the keys of the candidates it was given.
    void Save();

private:
    void Load();
    // The content key of a catalogue dictionary; 0 when it cannot be read.
    std::uint64_t SignatureOf(const Candidate& c);

    std::filesystem::path file_;
    bool loaded_ = false, dirty_ = false;
    std::unordered_map<std::uint64_t, std::uint64_t> same_;       // a game's record -> a dictionary of the same textures
    std::unordered_map<std::uint64_t, std::uint64_t> signature_;  // a catalogue dictionary -> its content key
    std::unordered_set<std::uint64_t> seenRecords_, seenFiles_;
    const std::vector<Candidate>* lastCandidates_ = nullptr;  // whose keys are among seenFiles_
};

// Where the matches are kept beside the catalogue's digests ("" for none).
std::filesystem::path TextureMatchesFile(const std::filesystem::path& digestsFile);

}  // namespace kerb
