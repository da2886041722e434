#include "models/entrypreview.h"

#include "core/gamefolder.h"
#include "rw/preview.h"

namespace kerb {

rw::RgbImage DrawEntryPreview(const clsModel& entry, const rw::PaintOptions& options) {
    const EntryFilePaths files = Installation::EntryFiles(entry);
    // One listing of the entry's folder serves both files.
    FolderListings listings;
    const rw::FoundFile dff{FindEntryFile(listings, files.dff).path, files.dff};
    const rw::FoundFile txd{FindEntryFile(listings, files.txd).path, files.txd};
    return rw::DrawPreviewFromFound(dff, txd, options);
}

}  // namespace kerb
