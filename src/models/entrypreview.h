#pragma once
// A catalogue entry (or an own model) drawn from its own model file and texture
// dictionary, as the game would draw it.
#include "core/catalogueentry.h"
#include "rw/painter.h"

namespace kerb {

// The entry's two files are found without regard to case; any fault is a
// kerb::Error that names the file and says why it cannot be read.
rw::RgbImage DrawEntryPreview(const clsModel& entry, const rw::PaintOptions& options = {});

}  // namespace kerb
