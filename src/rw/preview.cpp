#include "rw/preview.h"

#include <fstream>
#include <system_error>

#include "core/paths.h"
#include "rw/model.h"
#include "rw/texture.h"

namespace fs = std::filesystem;

namespace kerb::rw {

namespace {
std::string Shown(const fs::path& p) { return p.string(); }
}  // namespace

std::string ReadStreamFile(const fs::path& file) {
    const fs::path real = ResolveCase(file);
    std::error_code ec;
    const fs::file_status st = fs::status(real, ec);
    if (ec || !fs::exists(st)) throw Error("Cannot read " + Shown(file) + ": there is no such file.");
    if (!fs::is_regular_file(st)) throw Error("Cannot read " + Shown(real) + ": it is not an ordinary file.");
    const auto size = fs::file_size(real, ec);
    if (ec) throw Error("Cannot read " + Shown(real) + ": " + ec.message() + ".");
    if (size > kMaxFileBytes)
        throw Error("Cannot read " + Shown(real) + ": it is " + std::to_string(size) + " bytes long, more than a model or texture file holds.");
    std::ifstream in(real, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw Error("Cannot read " + Shown(real) + ": it could not be opened or read.");
    return bytes;
}

RgbImage DrawPreviewFromFiles(const fs::path& dff, const fs::path& txd, const PaintOptions& options) {
    Model model;
    TextureDictionary textures;
    try {
        model = ReadModel(ReadStreamFile(dff));
    } catch (const CannotRead& e) {
        throw Error("Cannot read " + Shown(ResolveCase(dff)) + ": " + e.what() + ".");
    }
    try {
        textures = ReadTextureDictionary(ReadStreamFile(txd));
    } catch (const CannotRead& e) {
        throw Error("Cannot read " + Shown(ResolveCase(txd)) + ": " + e.what() + ".");
    }
    try {
        return PaintPreview(model, textures, options);
    } catch (const CannotRead& e) {
        throw Error("Cannot draw " + Shown(ResolveCase(dff)) + ": " + e.what() + ".");
    }
}

RgbImage DrawEntryPreview(const std::string& folder, const std::string& id, const PaintOptions& options) {
    const fs::path base = fs::path(folder);
    return DrawPreviewFromFiles(base / (id + ".dff"), base / (id + ".txd"), options);
}

}  // namespace kerb::rw
