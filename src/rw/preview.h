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

// A file as found on disk, and as it was named, for the message when it is not there.
struct FoundFile {
    std::filesystem::path real, asked;
};
// As DrawPreviewFromFiles, for files the caller has already found.
RgbImage DrawPreviewFromFound(const FoundFile& dff, const FoundFile& txd, const PaintOptions& options = {});

}  // namespace kerb::rw
