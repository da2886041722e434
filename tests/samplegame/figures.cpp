/*
 * Builds small models and textures for the catalogue's records and hands them out through one
 * callback. The callback splits a record name into stem and extension, looks the stem up in the
 * catalogue and hashes it; the hash alone then decides colours and proportions. The .dff and .txd
 * of an entry share a stem, so they come out the same on each run, and the texture names body and
 * face tie them together.
 */
#include "figures.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/text.h"
#include "rwwriter.h"
#include "samplegame.h"

namespace kerb::sample {

namespace {

std::uint64_t Mix(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A solid colour of the entry's own, bright enough to tell apart.
std::vector<std::uint8_t> Solid(std::uint64_t h, int size) {
    // Each channel reads the hash from another shift and lands in 60 to 239; h = 200 gives r = 60
    // + 20 = 80 and g = b = 60.
    const std::uint8_t r = static_cast<std::uint8_t>(60 + h % 180), g = static_cast<std::uint8_t>(60 + (h >> 8) % 180),
                       b = static_cast<std::uint8_t>(60 + (h >> 16) % 180);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size * size * 4));
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return px;
}

std::string PedModel(std::uint64_t h) {
    rw::Material body, head;
    body.texture = "body";
    head.texture = "face";
    rwtest::ClumpSpec clump;
    // Builds differ by entry (so do the files): broad or slim shoulders, long or short legs.
    const float half = 0.18f + static_cast<float>(h % 1009) / 1009.0f * 0.16f;
    // The waist lies between 0.7 and 0.9. The lower quad ends there and the upper one starts
    // there, so both calls need the same value.
    const float waist = 0.7f + static_cast<float>((h >> 12) % 1013) / 1013.0f * 0.2f;
    clump.geometries.push_back(rwtest::Quad(body, 0, half * 0.7f, 0, waist));
    clump.geometries.push_back(rwtest::Quad(body, -0.01f, half, waist, 1.45f));
    clump.geometries.push_back(rwtest::Quad(head, -0.02f, 0.13f, 1.48f, 1.8f));
    return rwtest::WriteModel({clump});
}

std::string HeadModel(std::uint64_t h) {
    rw::Material face;
    face.texture = "face";
    rwtest::ClumpSpec clump;
    const float half = 0.2f + static_cast<float>(h % 1009) / 1009.0f * 0.12f;
    clump.geometries.push_back(rwtest::Quad(face, 0, half, 0, 0.75f));
    return rwtest::WriteModel({clump});
}

std::string Textures(std::uint64_t h) {
    std::vector<rwtest::TextureSpec> t;
    t.push_back(rwtest::EncodeTexture("body", rw::kFormat8888, 8, 8, Solid(h, 8)));
    // Multiplying the hash gives the face a colour that differs from the body's as a rule, still
    // fixed by the same entry.
    t.push_back(rwtest::EncodeTexture("face", rw::kFormat8888, 8, 8, Solid(h * 0x9E3779B97F4A7C15ull, 8)));
    return rwtest::WriteTextureDictionary(t);
}

}  // namespace

std::function<std::string(const std::string&)> FigureRecords() {
    std::set<std::string> models, heads;
    for (const std::string& id : CatalogueModelIds()) models.insert(ToLower(id));
    for (const std::string& id : CatalogueHeadIds()) heads.insert(ToLower(id));
    // The sets are captured by value, so the returned function stays usable after this call ends.
    return [models, heads](const std::string& recordName) -> std::string {
        const std::string lower = ToLower(recordName);
        const std::size_t dot = lower.rfind('.');
        if (dot == std::string::npos) return {};
        const std::string stem = lower.substr(0, dot), ext = lower.substr(dot + 1);
        const bool head = heads.count(stem) > 0;
        // For an empty string WriteSampleGame keeps the record's planned size and generated bytes.
        if (!head && !models.count(stem)) return {};
        const std::uint64_t h = Mix(stem);
        if (ext == "txd") return Textures(h);
        if (ext == "dff") return head ? HeadModel(h) : PedModel(h);
        return {};
    };
}

}  // namespace kerb::sample
