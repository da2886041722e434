// Writes the fuzz seeds of the model and texture readers:
//   kerb-rw-seeds FOLDER   -> FOLDER/rwmodel/*, FOLDER/rwtxd/*
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;
namespace fs = std::filesystem;

// Fills two folders below the one given with small files, one per key of two maps: models under
// rwmodel and texture dictionaries under rwtxd. The bytes are built in memory first, and the
// folders are touched only in the last loop. Model variants start as copies of the plain quad
// spec, so quad itself has to stay unchanged until the last copy is taken. A wrong argument count
// ends with exit code 2 before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kerb-rw-seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const Material skin{{255, 255, 255, 255}, "skin", "skinm"};
    const Material red{{255, 0, 0, 255}, "", ""};

    std::map<std::string, std::string> models;
    ClumpSpec quad;
    quad.geometries = {Quad(skin)};
    models["quad"] = WriteModel({quad});
    ClumpSpec old = quad;
    old.stamp = 0x00000310;
    models["quad-3.1.0.0"] = WriteModel({old});
    ClumpSpec later = quad;
    later.stamp = kStamp34;
    later.unknownChunks = true;
    models["quad-3.4-unknown-chunks"] = WriteModel({later});
    ClumpSpec cube;
    cube.geometries = {Cube({red, skin})};
    cube.geometries[0].binMesh = true;
    cube.geometries[0].binMeshStrips = true;
    cube.geometries[0].flags |= kTriStrip;
    cube.geometries[0].prelit.assign(24, Rgba{10, 20, 30, 255});
    Frame child;
    child.parent = 0;
    child.position = {0, 0, 1};
    cube.frames.push_back(child);
    cube.atomics = {{1, 0}};
    models["cube-strips-frames"] = WriteModel({cube});
    models["two-clumps"] = WriteModel({quad, cube});
    ClumpSpec meshOnly = quad;
    meshOnly.geometries[0].binMesh = true;
    meshOnly.geometries[0].storeTriangles = false;
    meshOnly.geometries[0].skin = true;
    models["bin-mesh-only-skin"] = WriteModel({meshOnly});
    models["skinned-ped"] = WriteModel({SkinnedPed(skin, red)});
    ClumpSpec native = quad;
    native.geometries[0].flags |= kNative;
    native.geometries[0].binMesh = true;
    models["native"] = WriteModel({native});

    std::map<std::string, std::string> dicts;
    std::vector<std::uint8_t> px(8 * 8 * 4);
    // 37 leaves remainder 1 modulo 4, so the test picks byte 3 of a texel, its alpha. That is 0
    // where i divides by 3 and 255 elsewhere: bytes 3 and 15 give clear texels, 7 and 11 opaque
    // ones.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 37) % 4 == 3 ? (i % 3 ? 255 : 0) : i * 13);
    std::vector<std::uint8_t> few(8 * 8 * 4);
    // The four bytes of a texel share one value out of 0, 50, 100, 150 and 200, so the image has
    // five colours and fits even a 16-entry palette.
    for (std::size_t i = 0; i < few.size(); ++i) few[i] = static_cast<std::uint8_t>(((i / 4) % 5) * 50);
    const std::pair<const char*, std::uint32_t> formats[] = {
        {"8888", kFormat8888}, {"888", kFormat888}, {"565", kFormat565}, {"555", kFormat555},
        {"1555", kFormat1555}, {"4444", kFormat4444}, {"lum8", kFormatLum8},
    };
    for (auto [name, format] : formats) dicts[name] = WriteTextureDictionary({EncodeTexture(name, format, 8, 8, px)});
    dicts["pal8"] = WriteTextureDictionary({EncodeTexture("pal8", kFormat8888 | kPalette8 | kMipmap, 8, 8, few)});
    dicts["pal4-padded"] = WriteTextureDictionary({EncodeTexture("pal4", kFormat8888 | kPalette4, 8, 8, few, 12)});
    // An 8 by 8 texture is four blocks of 4 by 4 texels: 32 bytes at DXT1's 8 bytes a block, 64 at
    // the 16 of DXT3 and DXT5.
    for (int c : {1, 3, 5})
        dicts["dxt" + std::to_string(c)] = WriteTextureDictionary(
            {DxtTexture("dxt", c, 8, 8, std::string(c == 1 ? 32 : 64, static_cast<char>(0x5A + c)))});
    dicts["two-unknown-chunks-3.4"] = WriteTextureDictionary(
        {EncodeTexture("a", kFormat565, 8, 8, px), EncodeTexture("b", kFormat8888, 8, 8, px)}, kStamp34, true);

    for (auto& [dir, files] : {std::pair{"rwmodel", &models}, std::pair{"rwtxd", &dicts}}) {
        fs::create_directories(root / dir);
        for (auto& [name, bytes] : *files) std::ofstream(root / dir / name, std::ios::binary) << bytes;
    }
    return 0;
}
