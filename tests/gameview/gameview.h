#pragma once
// What the game itself would load from a game folder: an independent reader of
// models/txd.dir and models/gta3.dir that follows the game's own rules, for
// tests that check what a change does to the game rather than to the bytes.
//
//   kerb::gameview::GameView game(gameFolder);
//   EXPECT_EQ(game.DffBytes("cop"), kerb::gameview::SectorPadded(armyDff));
//
// Rules (as the game reads its directories at start-up):
// - txd.dir is read first (when present), then gta3.dir; record by record to
//   the end of the file, whole 32-byte records only.
// - A record's name is cut at its first dot; what follows (up to the first NUL,
//   at most the rest of the 24 bytes) must be exactly "dff", "DFF", "txd" or
//   "TXD", else the record is ignored ("cop.dff.old", "cop.Dff").
// - The part before the dot is compared without regard to case.
// - The first live record (size not 0) of a name wins; later ones are ignored.
//   A texture dictionary in txd.dir therefore wins over one in gta3.dir.
// - A record with no dot before its first NUL would crash the game: it is
//   listed in Crashers().
// Paths are found without regard to case ("MODELS/GTA3.DIR" serves).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerb::gameview {

// The record the game would use for a name.
struct Entry {
    std::filesystem::path img;  // the data file its bytes are read from
    std::int32_t offset = 0;    // sectors
    std::int32_t size = 0;      // sectors
    int index = 0;              // record number in its .dir
};

class GameView {
public:
    // Reads the directories now; a missing txd.dir is skipped, a missing
    // gta3.dir throws std::runtime_error.
    explicit GameView(const std::filesystem::path& gameFolder);

    // The record used for a model's .dff / a texture dictionary's .txd (case
    // ignored); nullopt when the game finds none.
    std::optional<Entry> Dff(std::string_view name) const;
    std::optional<Entry> Txd(std::string_view name) const;

    // The bytes the game loads: size x 2048 bytes from offset x 2048 of the
    // entry's data file, zeros past its end. nullopt when there is no entry.
    std::optional<std::string> DffBytes(std::string_view name) const;
    std::optional<std::string> TxdBytes(std::string_view name) const;

    // "models/gta3.dir record 7" for each record that would crash the game.
    const std::vector<std::string>& Crashers() const { return crashers_; }

private:
    struct Named {
        std::string folded;
        Entry entry;
    };
    void ReadDir(const std::filesystem::path& dir, const std::filesystem::path& img, const std::string& label);
    static std::optional<Entry> Find(const std::vector<Named>& list, std::string_view name);

    std::vector<Named> dffs_, txds_;
    std::vector<std::string> crashers_;
};

// How a rebuild of the texture cache writes each dictionary.
enum class Rebuild {
    // Byte for byte, the sector's rest zeros: not what the game does, but what
    // a test of where bytes go compares against.
    Copied,
    // As the game does (it loads each dictionary and writes it with its own
    // library): the game's library stamp on every chunk, no filler after the
    // dictionary or in its extensions, the sector's rest whatever its buffer
    // held. A dictionary it cannot read is left out.
    WrittenAnew,
    // The same on a graphics card without DXT: DXT1 and DXT3 rasters decoded
    // to 8888 by the game's own (truncating) decoder, every level.
    WrittenAnewWithoutDxt,
};

// The stamp the game's library puts on what it writes (3.1.0.1).
constexpr std::uint32_t kGameStamp = 0x0401FFFF;

// What the game does when it rebuilds its texture cache (on its first start,
// and whenever data/caps.dat is missing or the graphics card changes): writes
// models/txd.img and models/txd.dir afresh from the texture dictionaries of
// gta3 that it would load (the first live record of each name, by the rules
// above), in gta3's order, names in lower case and NUL-padded, densely packed.
// An existing txd pair is replaced (whatever its letter case), so the game then
// sees gta3's dictionaries only; data/CAPS.DAT is written when missing.
void RebuildTxdArchive(const std::filesystem::path& gameFolder, Rebuild how = Rebuild::Copied);

// One dictionary as the game writes it anew (see Rebuild); nullopt when the
// game could not read it.
std::optional<std::string> WrittenAnew(std::string_view dictionary, bool dxtSupported);

// `bytes` followed by zeros up to a whole number of 2048-byte sectors: what an
// appended file reads back as.
std::string SectorPadded(std::string bytes);

// The bytes of a file (throws std::runtime_error when it cannot be read).
std::string FileBytes(const std::filesystem::path& file);

}  // namespace kerb::gameview
