#pragma once
// Previews drawn from a catalogue entry's own model and texture dictionary.
#include <filesystem>
#include <string>

#include "rw/painter.h"

namespace kerb::rw {

// Larger files are no ped's and are not read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// The bytes of a model or texture file; a missing, special or oversized file,
// or one that cannot be read, is a kerb::Error naming it.
std::string ReadStreamFile(const std::filesystem::path& file);

// Reads both files and draws the model; any fault is a kerb::Error that names
// the file and says why it cannot be read.
RgbImage DrawPreviewFromFiles(const std::filesystem::path& dff, const std::filesystem::path& txd,
                              const PaintOptions& options = {});

// The catalogue entry's files: `folder` (the entry's folder, spelled as on disk
// as the catalogue lists it) / id.dff and id.txd, found without regard to case.
RgbImage DrawEntryPreview(const std::string& folder, const std::string& id, const PaintOptions& options = {});

}  // namespace kerb::rw
