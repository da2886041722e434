#pragma once
// The first-run extraction: every .dff and .txd entry of the game's models\gta3
// archive whose stem names a catalogue folder is copied into that folder.
#include <functional>
#include <string>

#include "core/error.h"
#include "core/gamefolder.h"

namespace kerb {

struct ExtractionResult {
    int entries = 0;        // entries in the directory
    int filesWritten = 0;   // files extracted into the catalogue
    Problems skipped;       // entries refused (unsafe names)
};

// Called with each caption the window shows: "Extracting : (" percent "%) " name.
using ExtractionProgress = std::function<void(const std::string& caption)>;

// Throws kerb::Error when the archive cannot be read or a file cannot be written;
// files extracted so far stay.
ExtractionResult RunExtraction(const Installation& install, const GameFolder& game,
                               const ExtractionProgress& progress);

}  // namespace kerb
