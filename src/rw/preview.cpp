#include "rw/preview.h"

#include <fstream>
#include <system_error>

#include "core/paths.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "rw/model.h"
#include "rw/texture.h"

namespace fs = std::filesystem;

namespace kerb::rw {

namespace {

// File names come from outside (a download, a catalogue folder): shown escaped.
// `real` is the file as found on disk; `asked` as it was named, for when it is not there.
std::string ReadFound(const fs::path& real, const fs::path& asked) {
    // One open in the usual case; any other outcome is told by the checks below.
    std::string bytes;
    if (platform::ReadRegularFile(real, kMaxFileBytes, bytes).status == platform::ReadResult::Ok) return bytes;
    std::error_code ec;
    const fs::file_status st = fs::status(real, ec);
    if (ec || !fs::exists(st)) throw Error("Cannot read " + ShownPath(asked) + ": there is no such file.");
    if (!fs::is_regular_file(st)) throw Error("Cannot read " + ShownPath(real) + ": it is not an ordinary file.");
    const auto size = fs::file_size(real, ec);
    if (ec) throw Error("Cannot read " + ShownPath(real) + ": " + ec.message() + ".");
    if (size > kMaxFileBytes)
        throw Error("Cannot read " + ShownPath(real) + ": it is " + std::to_string(size) + " bytes long, more than a model or texture file holds.");
    std::ifstream in(real, std::ios::binary);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw Error("Cannot read " + ShownPath(real) + ": it could not be opened or read.");
    return bytes;
}
}  // namespace

RgbImage DrawPreviewFromFound(const FoundFile& dff, const FoundFile& txd, const PaintOptions& options) {
    Model model;
    TextureDictionary textures;
    try {
        model = ReadModel(ReadFound(dff.real, dff.asked));
    } catch (const CannotRead& e) {
        throw Error("Cannot read " + ShownPath(dff.real) + ": " + e.what() + ".");
    }
    try {
        textures = ReadTextureDictionary(ReadFound(txd.real, txd.asked));
    } catch (const CannotRead& e) {
        throw Error("Cannot read " + ShownPath(txd.real) + ": " + e.what() + ".");
    }
    try {
        return PaintPreview(model, textures, options);
    } catch (const CannotRead& e) {
        throw Error("Cannot draw " + ShownPath(dff.real) + ": " + e.what() + ".");
    }
}

std::string ReadStreamFile(const fs::path& file) { return ReadFound(ResolveCase(file), file); }

RgbImage DrawPreviewFromFiles(const fs::path& dff, const fs::path& txd, const PaintOptions& options) {
    return DrawPreviewFromFound({ResolveCase(dff), dff}, {ResolveCase(txd), txd}, options);
}

}  // namespace kerb::rw
