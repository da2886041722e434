#pragma once
// Writes small game folders of the real formats (invented values) for tests,
// the demo and the benchmarks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kerb::sample {

struct LayoutRecord {
    std::string name;
    std::int32_t offset = 0;  // sectors
    std::int32_t size = 0;    // sectors
    std::int64_t bytes = 0;   // file size in bytes
    std::string content;      // when not empty, the record's bytes instead of EntryBytes
};

// The records of a layout table (name, offset, size, bytes, folder; '#' comments).
std::vector<LayoutRecord> ReadLayout(const std::filesystem::path& tsv);

// Deterministic bytes that look like a RenderWare stream for the entry (a Clump
// chunk for .dff, a texture dictionary for .txd, plain bytes otherwise) and
// differ per name; exactly `length` bytes.
std::string EntryBytes(const std::string& name, std::size_t length);

// The ids of the shipped catalogue (92 models, 18 heads), as data/ spells them.
std::vector<std::string> CatalogueModelIds();
std::vector<std::string> CatalogueHeadIds();

struct Options {
    bool withTxdImg = true;        // models/txd.img + .dir and data/CAPS.DAT, as after the game's first start
    bool withSkins = true;         // skins/ with two bitmaps
    bool withPlayerBmp = true;     // models/generic/player.bmp
    // When set, models/gta3 holds every record of this layout table (~163 MiB
    // for the stock one) instead of the small sample, and txd holds its .txd records.
    std::filesystem::path fullSizeLayout;
    // When set, the bytes of each record it gives bytes for (by the record's
    // name), the rest from EntryBytes: drawable models, for the demo.
    std::function<std::string(const std::string& recordName)> recordContent;
};

// The records of the sample's models/gta3 and models/txd archives, in archive
// order: a .dff and a .txd for every catalogue id, spelled as the stock archive
// spells them, plus unrelated records; txd holds every .txd in lower case.
std::vector<LayoutRecord> SampleGta3Layout();
std::vector<LayoutRecord> SampleTxdLayout();

// Writes base.img and base.dir from a layout: every record's bytes from
// EntryBytes (bytes long, zero-padded to its sectors) at its offset.
void WriteArchive(const std::filesystem::path& base, const std::vector<LayoutRecord>& records);

// Writes a complete sample game into `gameFolder` (created when missing):
// gta3.exe, models/gta3.img/.dir, models/txd.img/.dir, data/CAPS.DAT, data/pedstats.dat,
// ped.dat, pedgrp.dat, default.ide, gta3.dat, skins/, models/generic/player.bmp.
void WriteSampleGame(const std::filesystem::path& gameFolder, const Options& options = {});

// Writes base.img and base.dir holding every record of the layout, densely
// packed as listed (~163 MiB for the stock table).
void WriteFullSizeArchive(const std::filesystem::path& base, const std::filesystem::path& layoutTsv);

// Copies the shipped catalogue (data/ of the source tree or of a build) into
// `installFolder`/data, so a first-run extraction can run for real.
void CopyInstallation(const std::filesystem::path& dataFolder, const std::filesystem::path& installFolder);

// The shared/ data folder beside the project (…/shared/data), found from the
// source tree; empty when absent.
std::filesystem::path SharedDataFolder();

}  // namespace kerb::sample
