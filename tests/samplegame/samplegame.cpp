/*
 * Writes a small game folder: archives under models, text data files, skins and a player bitmap. A
 * layout, built from the name table or read from a file, gives each record its place and size in
 * sectors; WriteArchive turns it into a directory file and a data file and asks EntryBytes for the
 * bytes of records that bring none. Sizes and bytes come from hashes of the lower-case names
 * instead of a random source, so the same options give the same files. The row tables for peds,
 * ped types, statistics and groups refer to each other by name or position, so they have to be
 * edited together.
 */
#include "samplegame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "archive/dirrecord.h"
#include "core/error.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb::sample {

namespace {

// Offsets and sizes in a layout count sectors of this many bytes. The 64-bit type matters: a
// product such as r.size * kSector is then computed in 64 bits and does not overflow for archives
// beyond 2 GiB.
constexpr std::int64_t kSector = 2048;

// ---------------------------------------------------------------- catalogue

const char* const kModelIds[] = {
    // ped models of default.ide (ids 1-25, 30-82)
    "cop", "swat", "fbi", "army", "medic", "fireman", "male01", "taxi_d", "pimp", "gang01", "gang02",
    "gang03", "gang04", "gang05", "gang06", "gang07", "gang08", "gang09", "gang10", "gang11", "gang12",
    "gang13", "gang14", "criminal01", "criminal02", "male02", "male03", "fatmale01", "fatmale02",
    "female01", "female02", "female03", "fatfemale01", "fatfemale02", "prostitute", "prostitute2",
    "p_man1", "p_man2", "p_wom1", "p_wom2", "ct_man1", "ct_man2", "ct_wom1", "ct_wom2", "li_man1",
    "li_man2", "li_wom1", "li_wom2", "docker1", "docker2", "scum_man", "scum_wom", "worker1", "worker2",
    "b_man1", "b_man2", "b_man3", "b_wom1", "b_wom2", "b_wom3", "mod_man", "mod_wom", "st_man", "st_wom",
    "fan_man1", "fan_man2", "fan_wom", "hos_man", "hos_wom", "const1", "const2", "shopper1", "shopper2",
    "shopper3", "stud_man", "stud_wom", "cas_man", "cas_wom",
    // characters the scripts load
    "player", "playerp", "cop2", "robber", "bomber", "chunky", "dealer", "donky", "goon", "keeper", "lips",
    "novy", "sam", "tanner",
};

// Spelled without extension and in lower case. Each head also has a .txd and a .dff record in
// kGta3Names, so a new entry needs a line there too, or the sample archive will not hold its
// files.
const char* const kHeadIds[] = {
    "asukah", "cath", "col1h", "curlyh", "eighth", "frankh", "joeyh", "keeperh", "kenjih",
    "loveh", "luigih", "mariah", "mickyh", "miguelh", "mistyh", "playerh", "rayh", "tonyh",
};

// The sample's gta3 records in the stock archive's build order and spelling.
const char* const kGta3Names[] = {
    "ARMY.TXD", "COP.TXD", "CRIMINAL01.TXD", "CRIMINAL02.TXD", "FBI.TXD", "FIREMAN.TXD",
    "MEDIC.TXD", "PLAYER.TXD", "PLAYERP.TXD", "SWAT.TXD", "TAXI_D.TXD", "army.DFF", "cop.DFF",
    "criminal01.DFF", "criminal02.DFF", "fbi.DFF", "fireman.DFF", "medic.DFF", "player.DFF",
    "playerp.DFF", "swat.DFF", "taxi_d.dff", "BOMBER.TXD", "CHUNKY.TXD", "COP2.TXD", "DEALER.TXD",
    "DONKY.TXD", "GOON.TXD", "KEEPER.TXD", "LIPS.TXD", "NOVY.TXD", "ROBBER.TXD", "SAM.TXD",
    "TANNER.TXD", "bomber.dff", "chunky.DFF", "cop2.dff", "dealer.dff", "donky.dff", "goon.dff",
    "keeper.dff", "lips.DFF", "novy.dff", "robber.dff", "sam.dff", "tanner.dff", "CT_MAN1.TXD",
    "CT_MAN2.TXD", "CT_WOM1.TXD", "CT_WOM2.TXD", "DOCKER1.TXD", "DOCKER2.TXD", "FATFEMALE01.TXD",
    "FATFEMALE02.TXD", "FATMALE01.TXD", "FATMALE02.TXD", "FEMALE01.TXD", "FEMALE02.TXD",
    "FEMALE03.TXD", "GANG01.TXD", "GANG02.TXD", "GANG03.TXD", "GANG04.TXD", "GANG05.TXD",
    "GANG06.TXD", "GANG07.TXD", "GANG08.TXD", "GANG09.TXD", "GANG10.TXD", "GANG11.TXD",
    "GANG12.TXD", "GANG13.TXD", "GANG14.TXD", "LI_MAN1.TXD", "LI_MAN2.TXD", "LI_WOM1.TXD",
    "LI_WOM2.TXD", "MALE01.TXD", "MALE02.TXD", "MALE03.TXD", "PROSTITUTE.TXD", "PROSTITUTE2.TXD",
    "P_MAN1.TXD", "P_MAN2.TXD", "P_WOM1.TXD", "P_WOM2.TXD", "SCUM_MAN.TXD", "SCUM_WOM.TXD",
    "WORKER1.TXD", "WORKER2.TXD", "ct_man1.dff", "ct_man2.dff", "ct_wom1.dff", "ct_wom2.dff",
    "docker1.dff", "docker2.dff", "fatfemale01.DFF", "fatfemale02.DFF", "fatmale01.DFF",
    "fatmale02.DFF", "female01.DFF", "female02.DFF", "female03.DFF", "gang01.DFF", "gang02.DFF",
    "gang03.DFF", "gang04.DFF", "gang05.DFF", "gang06.DFF", "gang07.DFF", "gang08.DFF",
    "gang09.DFF", "gang10.DFF", "gang11.DFF", "gang12.DFF", "gang13.DFF", "gang14.DFF",
    "li_man1.dff", "li_man2.dff", "li_wom1.dff", "li_wom2.dff", "male01.DFF", "male02.DFF",
    "male03.DFF", "prostitute.dff", "prostitute2.dff", "p_man1.DFF", "p_man2.DFF", "p_wom1.DFF",
    "p_wom2.DFF", "scum_man.dff", "scum_wom.dff", "worker1.dff", "worker2.dff", "B_MAN1.TXD",
    "B_MAN2.TXD", "B_MAN3.TXD", "B_WOM1.TXD", "B_WOM2.TXD", "B_WOM3.TXD", "CAS_MAN.TXD",
    "CAS_WOM.TXD", "CONST1.TXD", "CONST2.TXD", "FAN_MAN1.TXD", "FAN_MAN2.TXD", "FAN_WOM.TXD",
    "HOS_MAN.TXD", "HOS_WOM.TXD", "MOD_MAN.TXD", "MOD_WOM.TXD", "PIMP.TXD", "SHOPPER1.TXD",
    "SHOPPER2.TXD", "SHOPPER3.TXD", "STUD_MAN.TXD", "STUD_WOM.TXD", "ST_MAN.TXD", "ST_WOM.TXD",
    "b_man1.dff", "b_man2.dff", "b_man3.dff", "b_wom1.dff", "b_wom2.dff", "b_wom3.dff",
    "cas_man.dff", "cas_wom.dff", "const1.dff", "const2.dff", "fan_man1.dff", "fan_man2.dff",
    "fan_wom.dff", "hos_man.dff", "hos_wom.dff", "mod_man.dff", "mod_wom.dff", "pimp.dff",
    "shopper1.dff", "shopper2.dff", "shopper3.dff", "stud_man.dff", "stud_wom.dff", "st_man.dff",
    "st_wom.dff", "asukah.txd", "cath.txd", "col1h.txd", "curlyh.txd", "eighth.txd", "frankh.txd",
    "joeyh.txd", "keeperh.txd", "kenjih.txd", "loveh.txd", "luigih.txd", "mariah.txd", "mickyh.txd",
    "miguelh.txd", "mistyh.txd", "playerh.txd", "rayh.txd", "tonyh.txd", "asukah.dff", "cath.dff",
    "col1h.dff", "curlyh.dff", "eighth.dff", "frankh.dff", "joeyh.dff", "keeperh.dff", "kenjih.dff",
    "loveh.dff", "luigih.dff", "mariah.dff", "mickyh.dff", "miguelh.dff", "mistyh.dff",
    "playerh.dff", "rayh.dff", "tonyh.dff",
    // unrelated records: vehicles, a map object, collision and animation files
    "BUS.TXD", "INFERNUS.TXD", "TAXI.TXD", "bus.dff", "infernus.dff", "taxi.DFF", "fire_hydrant.dff",
    "generic.col", "vehicles.col", "ped.ifp",
};

// ---------------------------------------------------------------- bytes

std::uint64_t Hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s) {
        // The cast keeps a byte above 0x7F from being sign-extended, which would flip the upper
        // bits of the hash. The multiplication wraps modulo 2^64, as unsigned arithmetic does.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    // The length test has to come first: with a shorter s the subtraction would wrap and substr
    // would throw.
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// Stores v with its lowest byte first, so 0x1106 becomes 06 11 00 00. Bytes that would fall behind
// the end of out are dropped, and out never grows; this lets EntryBytes write whole headers into
// records too short to hold them.
void PutU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        if (at + i < out.size()) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Writes a chunk header at `at` and returns the position behind it.
std::size_t PutChunk(std::string& out, std::size_t at, std::uint32_t type, std::size_t size,
                     std::uint32_t version) {
    // The size field counts what follows the header, not the 12 bytes of the header itself. In a
    // short buffer the returned position may lie behind its end, so callers compare it with the
    // length before they index with it.
    PutU32(out, at, type);
    PutU32(out, at + 4, static_cast<std::uint32_t>(size));
    PutU32(out, at + 8, version);
    return at + 12;
}

// Subtraction that stops at zero, since the types are unsigned: 8 bytes with a header ending at 12
// give 0 and not a huge chunk size.
std::size_t Rest(std::size_t length, std::size_t at) { return length > at ? length - at : 0; }

// One texture native of the dictionary's own name, its pixels seeded by the
// name and the file's length (so files of one name but other lengths differ):
// DXT1 for about half the names, as low-end texture packs have them, else
// 8888; square, as large as half the file holds (8 to 512 texels a side), so
// a full-size game has textures of the stock sizes.
std::string SampleTextureNative(const std::string& stem, std::size_t length, std::uint32_t version) {
    // Setting the lowest bit keeps the seed from being zero, a state that the shifts and xors
    // below could never leave.
    std::uint64_t seed = Hash(stem + "/" + std::to_string(length)) | 1;
    // Advances the captured seed and returns it, so the texture's bytes depend on the order and
    // number of calls. An extra call in one place changes all the pixels after it.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    // Taken from the stem alone, not from the seed, so a dictionary keeps its format when its
    // length changes.
    const bool dxt1 = (Hash(stem) >> 5) % 2 == 0;
    // DXT1 stores 16 texels in 8 bytes, half a byte each, against four bytes each for 8888. A side
    // of 8 therefore takes 32 or 256 bytes.
    auto bytesFor = [dxt1](std::size_t side) { return dxt1 ? side * side / 2 : side * side * 4; };
    // Doubles while the next size still fits in half the file. For 4096 bytes the limit is 2048:
    // DXT1 reaches a side of 64, which takes exactly 2048, while 8888 stops at 16, as a side of 32
    // would need 4096. The side never drops below 8, even if the file is too short for that;
    // EntryBytes checks the fit afterwards.
    std::size_t side = 8;
    while (side < 512 && bytesFor(side * 2) <= length / 2) side *= 2;
    std::string pixels;
    if (dxt1) {
        // One round per block of 4 by 4 texels, so a side of 8 makes four blocks of 8 bytes.
        for (std::size_t block = 0; block < side * side / 16; ++block) {
            std::string b(8, '\0');
            PutU32(b, 0, static_cast<std::uint32_t>(next()));  // both end colours: either DXT1 mode
            PutU32(b, 4, static_cast<std::uint32_t>(next()));  // the texels' indexes
            pixels += b;
        }
    } else {
        pixels.resize(side * side * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            PutU32(pixels, i, static_cast<std::uint32_t>(next()));
            // Has to follow PutU32, which fills all four bytes of the texel with noise, the alpha
            // included.
            pixels[i + 3] = static_cast<char>(0xFF);  // opaque, B, G, R
        }
    }
    // Cutting at 31 leaves at least one zero byte in the 32-byte field, so the name stays
    // terminated however long the stem is.
    std::string name = stem.substr(0, 31), mask;
    name.resize(32, '\0');
    mask.resize(32, '\0');
    std::string st(8, '\0');
    PutU32(st, 0, 8);  // the PC's Direct3D 8
    PutU32(st, 4, 0x1106);
    st += name + mask;
    std::string fields(12, '\0');
    PutU32(fields, 0, dxt1 ? 0x200 : 0x500);  // 565 under DXT1, else 8888
    PutU32(fields, 4, dxt1 ? 0 : 1);          // alpha
    // Both are 16-bit fields with the low byte first, so a side of 512 is stored as 00 02. A
    // single byte would not do, as 256 and 512 would both read as 0.
    for (std::size_t at : {std::size_t{8}, std::size_t{10}}) {  // width, height
        fields[at] = static_cast<char>(side & 0xFF);
        fields[at + 1] = static_cast<char>(side >> 8);
    }
    // These four single bytes end the fixed part: 8 bytes, two names of 32, 12 bytes of fields and
    // these make 88. The length of the pixels and the pixels themselves follow directly, so a
    // field added or dropped above shifts everything behind it.
    st += fields + std::string{static_cast<char>(dxt1 ? 16 : 32), 1, 4, static_cast<char>(dxt1 ? 1 : 0)};
    std::string size(4, '\0');
    PutU32(size, 0, static_cast<std::uint32_t>(pixels.size()));
    st += size + pixels;
    // Room for the outer header, the struct's header, the struct and an extension header without
    // content. For an 8 by 8 DXT1 texture the struct is 88 + 4 + 32 = 124 bytes and the whole
    // chunk 160.
    std::string out(12 + 12 + st.size() + 12, '\0');
    std::size_t at = PutChunk(out, 0, 0x15, out.size() - 12, version);  // Texture native
    at = PutChunk(out, at, 0x01, st.size(), version);
    // Replaces exactly as many bytes as it inserts, so the length of out and the sizes already
    // written in the headers stay right.
    out.replace(at, st.size(), st);
    PutChunk(out, at + st.size(), 0x03, 0, version);
    return out;
}

// ---------------------------------------------------------------- files

void WriteBytes(const fs::path& file, std::string_view bytes) {
    // The error code of the folder creation is not looked at: if the folder is missing afterwards,
    // opening the file fails and the error below names the path.
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Could not create " + PathText(file) + ".");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the stream's buffer, so a disk that fills up at the last
    // moment is reported as well. Left to the destructor, that failure would go unnoticed.
    out.close();
    if (!out) throw Error("Could not write " + PathText(file) + ".");
}

void WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
    // Goes through WriteBytes and so through a binary stream. A text-mode stream on Windows would
    // turn each CR LF made here into CR CR LF.
    WriteBytes(file, JoinLinesCrLf(lines));
}

std::string Padded(std::string s, std::size_t width) {
    // A string that already fills the width is returned whole and without a blank behind it, so a
    // column has to be wider than its longest value to stay apart from the next.
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// A tiny 24-bit bitmap of one colour.
std::string SmallBitmap(unsigned char r, unsigned char g, unsigned char b) {
    const int w = 8, h = 8, stride = w * 3;  // 24 bytes: already a multiple of 4
    // The 54 bytes are the 14-byte file header and the 40-byte info header. With 8 rows of 24
    // bytes the file has 246 bytes. Starting from zeros means that the fields not set below,
    // compression among them, are already 0.
    std::string bmp(54 + static_cast<std::size_t>(stride * h), '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    // Where the pixels start, counted from the beginning of the file; it has to agree with the
    // loop below, which starts at 54 too.
    PutU32(bmp, 10, 54);
    PutU32(bmp, 14, 40);
    PutU32(bmp, 18, w);
    // A positive height means that rows run from the bottom up. With a single colour the order
    // cannot be seen, but a picture drawn here would have to follow it.
    PutU32(bmp, 22, h);
    bmp[26] = 1;   // planes
    bmp[28] = 24;  // bits per pixel
    PutU32(bmp, 34, static_cast<std::uint32_t>(stride * h));
    for (std::size_t i = 54; i + 2 < bmp.size(); i += 3) {
        // Bitmaps store blue first, so the order is the reverse of the parameters.
        bmp[i] = static_cast<char>(b);
        bmp[i + 1] = static_cast<char>(g);
        bmp[i + 2] = static_cast<char>(r);
    }
    return bmp;
}

// ---------------------------------------------------------------- pedstats.dat

struct StatRow {
    // The reals in this row are kept as text, so they reach the file as typed here, with no float
    // formatting in between that could turn 15.0 into 15.
    const char* name;
    const char* flee;
    const char* heading;
    int fear, temper, lawful, sexy;
    const char* attack;
    const char* defend;
    int flags;
};

// The order of the rows counts, as the file's own header says that the game numbers the types by
// it. The last value adds up the flags listed in that header: 209 for STAT_TOURIST is 128 + 64 +
// 16 + 1, that is gun panic, shopping bags, no dive and punch only.
const StatRow kStats[] = {
    {"STAT_PLAYER", "15.0", "10.0", 50, 50, 50, 50, "1.0", "1.0", 15},
    {"STAT_COP", "15.0", "12.0", 5, 60, 100, 40, "1.4", "0.8", 13},
    {"STAT_MEDIC", "20.0", "10.0", 60, 20, 90, 50, "0.8", "1.2", 1},
    {"STAT_FIREMAN", "20.0", "10.0", 30, 40, 90, 60, "1.2", "1.0", 5},
    {"STAT_GANG1", "15.0", "11.0", 20, 70, 10, 50, "1.3", "0.9", 15},
    {"STAT_GANG2", "15.0", "11.0", 25, 65, 10, 45, "1.1", "1.0", 13},
    {"STAT_GANG3", "15.0", "11.0", 15, 80, 5, 40, "1.4", "0.8", 15},
    {"STAT_GANG4", "15.0", "11.0", 25, 60, 15, 55, "1.2", "1.0", 13},
    {"STAT_GANG5", "15.0", "11.0", 20, 75, 10, 60, "1.3", "0.9", 47},
    {"STAT_GANG6", "15.0", "11.0", 30, 55, 20, 50, "1.0", "1.1", 13},
    {"STAT_GANG7", "15.0", "11.0", 10, 85, 0, 45, "1.5", "0.7", 15},
    {"STAT_STREET_GUY", "25.0", "8.0", 50, 40, 60, 50, "1.0", "1.0", 5},
    {"STAT_SUIT_GUY", "30.0", "7.0", 70, 30, 80, 60, "0.7", "1.3", 144},
    {"STAT_SENSIBLE_GUY", "30.0", "7.0", 60, 25, 90, 45, "0.8", "1.2", 1},
    {"STAT_GEEK_GUY", "40.0", "6.0", 90, 10, 85, 20, "0.5", "1.5", 145},
    {"STAT_OLD_GUY", "35.0", "4.0", 80, 35, 90, 30, "0.4", "1.6", 129},
    {"STAT_TOUGH_GUY", "15.0", "9.0", 20, 75, 40, 55, "1.4", "0.8", 15},
    {"STAT_STREET_GIRL", "25.0", "8.0", 60, 40, 60, 70, "0.8", "1.1", 1},
    {"STAT_SUIT_GIRL", "30.0", "7.0", 75, 30, 80, 75, "0.6", "1.3", 208},
    {"STAT_SENSIBLE_GIRL", "30.0", "7.0", 65, 25, 90, 55, "0.7", "1.2", 129},
    {"STAT_GEEK_GIRL", "40.0", "6.0", 90, 15, 85, 35, "0.5", "1.5", 145},
    {"STAT_OLD_GIRL", "35.0", "4.0", 85, 30, 90, 20, "0.4", "1.6", 193},
    {"STAT_TOUGH_GIRL", "15.0", "9.0", 30, 70, 40, 65, "1.2", "0.9", 5},
    {"STAT_TRAMP_MALE", "20.0", "5.0", 40, 60, 30, 10, "0.9", "1.2", 33},
    {"STAT_TRAMP_FEMALE", "20.0", "5.0", 45, 55, 30, 15, "0.8", "1.3", 33},
    {"STAT_TOURIST", "40.0", "6.0", 80, 20, 80, 40, "0.6", "1.4", 209},
    {"STAT_PROSTITUTE", "20.0", "8.0", 40, 50, 20, 100, "0.9", "1.1", 5},
    {"STAT_CRIMINAL", "15.0", "10.0", 25, 70, 0, 40, "1.3", "0.9", 15},
    {"STAT_BUSKER", "30.0", "6.0", 60, 30, 70, 45, "0.7", "1.2", 1},
    {"STAT_TAXIDRIVER", "25.0", "8.0", 50, 55, 60, 40, "1.0", "1.0", 5},
    {"STAT_PSYCHO", "5.0", "12.0", 0, 100, 0, 30, "1.6", "0.6", 47},
    {"STAT_STEWARD", "30.0", "7.0", 60, 30, 85, 55, "0.7", "1.2", 129},
    {"STAT_SPORTSFAN", "20.0", "9.0", 40, 65, 50, 50, "1.1", "1.0", 13},
    {"STAT_SHOPPER", "35.0", "6.0", 70, 25, 85, 55, "0.6", "1.4", 192},
    {"STAT_OLDSHOPPER", "35.0", "4.0", 85, 30, 90, 25, "0.4", "1.6", 193},
};
// Stops the build when a row is lost or added by accident, which would renumber the types behind
// it.
static_assert(std::size(kStats) == 35);

// Puts five comment lines in front of one line per row of kStats. The padding widths repeat the
// column widths of the last header line, 21 for the name, then 10, 10, 6, 8, 8, 6, 8 and 8, so the
// flags start behind 85 characters; a width changed in one place has to change in the other.
std::vector<std::string> PedStatsLines() {
    std::vector<std::string> lines = {
        "# Ped statistics: one line per statistics type, in the order the game numbers them.",
        "# Fear, temper, lawfulness and sexiness run from 0 to 100; flags: 1 punch only, 2 knee head,",
        "# 4 kick, 8 roundhouse, 16 no dive, 32 one-hit knock-down, 64 shopping bags, 128 gun panic.",
        "#",
        "# Name               FleeDist  HeadRate  Fear  Temper  Lawful  Sexy  Attack  Defend  Flags",
    };
    for (const StatRow& s : kStats) {
        std::string line = Padded(s.name, 21) + Padded(s.flee, 10) + Padded(s.heading, 10) +
                           Padded(std::to_string(s.fear), 6) + Padded(std::to_string(s.temper), 8) +
                           Padded(std::to_string(s.lawful), 8) + Padded(std::to_string(s.sexy), 6) +
                           Padded(s.attack, 8) + Padded(s.defend, 8) + std::to_string(s.flags);
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------- ped.dat

struct PedTypeRow {
    // The name is written at the start of a line, and other rows use it in their threats and
    // avoids, as kPeds does in its pedType column. Renaming a type means changing all of these. An
    // empty threats or avoids text stands for no entries.
    const char* name;
    const char* reals;  // five reals, already spaced
    const char* threats;
    const char* avoids;
};

const PedTypeRow kPedTypes[] = {
    {"PLAYER1", "1.0  1.0  1.0  1.0  1.0", "", ""},
    {"PLAYER2", "1.0  1.0  1.0  1.0  1.0", "", ""},
    {"PLAYER3", "1.0  1.0  1.0  1.0  1.0", "", ""},
    {"PLAYER4", "1.0  1.0  1.0  1.0  1.0", "", ""},
    {"CIVMALE", "0.5  0.8  0.6  1.0  0.4", "GUN EXPLOSION DEADPEDS", "PLAYER1 GANG1 GANG2"},
    {"CIVFEMALE", "0.5  0.8  0.6  1.0  0.4", "GUN EXPLOSION DEADPEDS FAST_CAR", "PLAYER1 GANG1 GANG2 CRIMINAL"},
    {"COP", "0.9  1.0  1.0  0.5  0.8", "GUN CRIMINAL GANG1 GANG2 GANG3", ""},
    {"GANG1", "0.8  0.9  0.5  0.7  0.9", "GANG2 GANG3 COP", "COP_CAR"},
    {"GANG2", "0.8  0.9  0.5  0.7  0.9", "GANG1 GANG4", "COP_CAR"},
    {"GANG3", "0.8  0.9  0.5  0.7  0.9", "GANG1 GANG5", "COP_CAR"},
    {"GANG4", "0.8  0.9  0.5  0.7  0.9", "GANG2 GANG6", "COP_CAR"},
    {"GANG5", "0.8  0.9  0.5  0.7  0.9", "GANG3 GANG7", "COP_CAR"},
    {"GANG6", "0.8  0.9  0.5  0.7  0.9", "GANG4", "COP_CAR"},
    {"GANG7", "0.8  0.9  0.5  0.7  0.9", "GANG5 GANG1", "COP_CAR"},
    {"GANG8", "0.8  0.9  0.5  0.7  0.9", "", ""},
    {"GANG9", "0.8  0.9  0.5  0.7  0.9", "", ""},
    {"EMERGENCY", "0.6  0.8  0.8  0.9  0.5", "GUN EXPLOSION", "FAST_CAR"},
    {"FIREMAN", "0.6  0.8  0.8  0.9  0.5", "GUN", "FAST_CAR"},
    {"CRIMINAL", "0.7  0.9  0.4  0.8  0.7", "COP COP_CAR", "COP GUN"},
    {"SPECIAL", "1.0  1.0  1.0  1.0  1.0", "", ""},
    {"PROSTITUTE", "0.5  0.8  0.6  1.0  0.4", "GUN EXPLOSION DEADPEDS", "COP"},
};
// Ties the table to 21 types, so that a dropped or doubled row shows up when compiling.
static_assert(std::size(kPedTypes) == 21);

// Each row becomes three lines: the name with its reals, then Threat, then Avoid. The last two
// carry no name of their own and belong to the type above them, so the three have to stay together
// and in this order.
std::vector<std::string> PedDatLines() {
    std::vector<std::string> lines = {
        "# Ped types: name, then five reals; the lines under each name list the types it fears",
        "# (Threat) and the ones it keeps away from (Avoid).",
    };
    for (const PedTypeRow& t : kPedTypes) {
        // The section titles go in front of the first row of their section, found by name and not
        // by position. If CIVMALE or GANG1 were moved, its title would move with it.
        if (std::strcmp(t.name, "CIVMALE") == 0) lines.push_back("# Civilians");
        if (std::strcmp(t.name, "GANG1") == 0) lines.push_back("# Gangs");
        lines.push_back(Padded(t.name, 13) + t.reals);
        // Indented by tabs as the stock file is; the tool rewrites an edited
        // block's threat line indented by four spaces.
        lines.push_back(std::string("\tThreat") + (*t.threats ? " " : "") + t.threats);
        // The blank is added only if something follows it, so a type that avoids nothing gets the
        // bare keyword without a trailing space.
        lines.push_back(std::string("\tAvoid") + (*t.avoids ? " " : "") + t.avoids);
    }
    return lines;
}

// ---------------------------------------------------------------- default.ide

struct PedDef {
    // Written twice by PedLine, as model and as texture dictionary, so both share one name. The
    // pedType and stat texts have to be names from kPedTypes and kStats for the data files to
    // agree.
    const char* model;
    const char* pedType;
    const char* stat;
    const char* anim;
    int carMask;
};

// Ids 0 to 82, in order.
const PedDef kPeds[] = {
    {"null", "PLAYER1", "STAT_PLAYER", "player", 0x0},
    {"cop", "COP", "STAT_COP", "man", 0x0},
    {"swat", "COP", "STAT_COP", "man", 0x0},
    {"fbi", "COP", "STAT_COP", "man", 0x0},
    {"army", "COP", "STAT_COP", "man", 0x0},
    {"medic", "EMERGENCY", "STAT_MEDIC", "man", 0x0},
    {"fireman", "FIREMAN", "STAT_FIREMAN", "man", 0x0},
    {"male01", "CIVMALE", "STAT_STREET_GUY", "man", 0x9},
    {"taxi_d", "CIVMALE", "STAT_TAXIDRIVER", "man", 0x40},
    {"pimp", "CIVMALE", "STAT_SUIT_GUY", "man", 0x6},
    {"gang01", "GANG1", "STAT_GANG1", "gang1", 0x10},
    {"gang02", "GANG1", "STAT_GANG1", "gang2", 0x10},
    {"gang03", "GANG2", "STAT_GANG2", "gang1", 0x10},
    {"gang04", "GANG2", "STAT_GANG2", "gang2", 0x10},
    {"gang05", "GANG3", "STAT_GANG3", "gang1", 0x10},
    {"gang06", "GANG3", "STAT_GANG3", "gang2", 0x10},
    {"gang07", "GANG4", "STAT_GANG4", "gang1", 0x10},
    {"gang08", "GANG4", "STAT_GANG4", "gang2", 0x10},
    {"gang09", "GANG5", "STAT_GANG5", "gang1", 0x10},
    {"gang10", "GANG5", "STAT_GANG5", "gang2", 0x10},
    {"gang11", "GANG6", "STAT_GANG6", "gang1", 0x10},
    {"gang12", "GANG6", "STAT_GANG6", "gang2", 0x10},
    {"gang13", "GANG7", "STAT_GANG7", "gang1", 0x10},
    {"gang14", "GANG7", "STAT_GANG7", "gang2", 0x10},
    {"criminal01", "CRIMINAL", "STAT_CRIMINAL", "man", 0x1},
    {"criminal02", "CRIMINAL", "STAT_CRIMINAL", "man", 0x1},
    {"special01", "SPECIAL", "STAT_SENSIBLE_GUY", "man", 0x0},
    {"special02", "SPECIAL", "STAT_SENSIBLE_GUY", "man", 0x0},
    {"special03", "SPECIAL", "STAT_SENSIBLE_GUY", "man", 0x0},
    {"special04", "SPECIAL", "STAT_SENSIBLE_GUY", "man", 0x0},
    {"male02", "CIVMALE", "STAT_STREET_GUY", "man", 0x9},
    {"male03", "CIVMALE", "STAT_SENSIBLE_GUY", "man", 0x3},
    {"fatmale01", "CIVMALE", "STAT_STREET_GUY", "fatman", 0x1},
    {"fatmale02", "CIVMALE", "STAT_SENSIBLE_GUY", "fatman", 0x3},
    {"female01", "CIVFEMALE", "STAT_STREET_GIRL", "woman", 0x1},
    {"female02", "CIVFEMALE", "STAT_SENSIBLE_GIRL", "woman", 0x3},
    {"female03", "CIVFEMALE", "STAT_STREET_GIRL", "woman", 0x1},
    {"fatfemale01", "CIVFEMALE", "STAT_SENSIBLE_GIRL", "fatwoman", 0x1},
    {"fatfemale02", "CIVFEMALE", "STAT_STREET_GIRL", "fatwoman", 0x1},
    {"prostitute", "PROSTITUTE", "STAT_PROSTITUTE", "sexywoman", 0x0},
    {"prostitute2", "PROSTITUTE", "STAT_PROSTITUTE", "sexywoman", 0x0},
    {"p_man1", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x1},
    {"p_man2", "CIVMALE", "STAT_STREET_GUY", "man", 0x1},
    {"p_wom1", "CIVFEMALE", "STAT_TOUGH_GIRL", "woman", 0x1},
    {"p_wom2", "CIVFEMALE", "STAT_OLD_GIRL", "oldwoman", 0x0},
    {"ct_man1", "CIVMALE", "STAT_SENSIBLE_GUY", "man", 0x9},
    {"ct_man2", "CIVMALE", "STAT_OLD_GUY", "oldman", 0x1},
    {"ct_wom1", "CIVFEMALE", "STAT_SENSIBLE_GIRL", "woman", 0x1},
    {"ct_wom2", "CIVFEMALE", "STAT_OLD_GIRL", "oldwoman", 0x0},
    {"li_man1", "CIVMALE", "STAT_STREET_GUY", "man", 0x3},
    {"li_man2", "CIVMALE", "STAT_OLD_GUY", "oldman", 0x1},
    {"li_wom1", "CIVFEMALE", "STAT_STREET_GIRL", "woman", 0x3},
    {"li_wom2", "CIVFEMALE", "STAT_OLD_GIRL", "oldwoman", 0x0},
    {"docker1", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"docker2", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"scum_man", "CIVMALE", "STAT_TRAMP_MALE", "man", 0x0},
    {"scum_wom", "CIVFEMALE", "STAT_TRAMP_FEMALE", "woman", 0x0},
    {"worker1", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"worker2", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"b_man1", "CIVMALE", "STAT_SUIT_GUY", "man", 0x6},
    {"b_man2", "CIVMALE", "STAT_SUIT_GUY", "man", 0x6},
    {"b_man3", "CIVMALE", "STAT_SUIT_GUY", "man", 0x4},
    {"b_wom1", "CIVFEMALE", "STAT_SUIT_GIRL", "busywoman", 0x6},
    {"b_wom2", "CIVFEMALE", "STAT_SUIT_GIRL", "busywoman", 0x6},
    {"b_wom3", "CIVFEMALE", "STAT_SUIT_GIRL", "busywoman", 0x4},
    {"mod_man", "CIVMALE", "STAT_SUIT_GUY", "man", 0x2},
    {"mod_wom", "CIVFEMALE", "STAT_SUIT_GIRL", "sexywoman", 0x2},
    {"st_man", "CIVMALE", "STAT_STREET_GUY", "man", 0x3},
    {"st_wom", "CIVFEMALE", "STAT_STREET_GIRL", "woman", 0x3},
    {"fan_man1", "CIVMALE", "STAT_SPORTSFAN", "man", 0x1},
    {"fan_man2", "CIVMALE", "STAT_SPORTSFAN", "man", 0x1},
    {"fan_wom", "CIVFEMALE", "STAT_SPORTSFAN", "woman", 0x1},
    {"hos_man", "CIVMALE", "STAT_SENSIBLE_GUY", "man", 0x3},
    {"hos_wom", "CIVFEMALE", "STAT_SENSIBLE_GIRL", "woman", 0x3},
    {"const1", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"const2", "CIVMALE", "STAT_TOUGH_GUY", "man", 0x28},
    {"shopper1", "CIVFEMALE", "STAT_SHOPPER", "shopping", 0x1},
    {"shopper2", "CIVFEMALE", "STAT_SHOPPER", "shopping", 0x1},
    {"shopper3", "CIVFEMALE", "STAT_OLDSHOPPER", "oldwoman", 0x0},
    {"stud_man", "CIVMALE", "STAT_GEEK_GUY", "man", 0x1},
    {"stud_wom", "CIVFEMALE", "STAT_GEEK_GIRL", "woman", 0x1},
    {"cas_man", "CIVMALE", "STAT_STREET_GUY", "man", 0x7},
    {"cas_wom", "CIVFEMALE", "STAT_STREET_GIRL", "woman", 0x7},
};
// A row's index is its id, so an inserted row would shift the ids behind it. The check pins the
// count of 83, ids 0 to 82; it does not notice two rows that were swapped.
static_assert(std::size(kPeds) == 83);

// Gives lower-case digits without a 0x prefix: the mask 0x28 is written as 28 and not as its
// decimal value 40.
std::string Hex(int v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// Laid out as the tool rewrites a ped line, so an unchanged save keeps the bytes.
std::string PedLine(int id, const PedDef& p) {
    // Row 8, for example, becomes "8, taxi_d, taxi_d, CIVMALE, STAT_TAXIDRIVER, man, 40", where
    // the 40 is hexadecimal.
    return std::to_string(id) + ", " + p.model + ", " + p.model + ", " + p.pedType + ", " + p.stat + ", " +
           p.anim + ", " + Hex(p.carMask);
}

// Builds four sections in turn, objs, hier, cars and peds, each opened by its keyword and closed
// by its own end line. The ids come from a base number plus the loop index, and the bases have to
// stay within the ranges that the header comment promises.
std::vector<std::string> DefaultIdeLines() {
    std::vector<std::string> lines = {
        "#",
        "# Object types of the default models",
        "# Ids: peds 0-89, vehicles 90-159, wheels 160-166, weapons 170-183,",
        "#      cut-scene objects 185-189, misc 198-199",
        "#",
        "objs",
        "# wheels",
    };
    const char* wheels[] = {"wheel_rim", "wheel_offroad", "wheel_truck", "wheel_sport", "wheel_saloon",
                            "wheel_lightvan", "wheel_classic"};
    // Gives ids 160 to 166. The bound is written out by hand here and in the loops for weapons and
    // cars, so a name added to one of the arrays is left out until its bound is raised too.
    for (int i = 0; i < 7; ++i) lines.push_back(std::to_string(160 + i) + ", " + wheels[i] + ", generic, 1, 20, 0");
    lines.push_back("# weapons");
    const char* weapons[] = {"colt45", "tec9", "uzi", "shotgun", "ak47", "m16", "sniper", "rocketla",
                             "flame", "molotov", "grenade", "bat", "cellphone", "bomb"};
    for (int i = 0; i < 14; ++i)
        lines.push_back(std::to_string(170 + i) + ", " + weapons[i] + ", " + weapons[i] + ", 1, 30, 0");
    lines.push_back("# misc");
    lines.push_back("198, camera_obj, generic, 1, 20, 0");
    lines.push_back("199, arrow, generic, 1, 20, 0");
    lines.push_back("end");
    lines.push_back("hier");
    lines.push_back("# cut-scene objects");
    for (int i = 0; i < 5; ++i) {
        // The index runs from 0 and the names from 1, so id 185 is cutobj01 and id 189 is
        // cutobj05.
        std::string n = "cutobj0" + std::to_string(i + 1);
        lines.push_back(std::to_string(185 + i) + ", " + n + ", " + n);
    }
    lines.push_back("end");
    lines.push_back("cars");
    lines.push_back("# id, model, txd, type, handling, game name, anims, class, frequency, level, comprules");
    const char* cars[] = {"landstal", "idaho", "stinger", "linerun", "peren", "sentinel", "patriot",
                          "firetruk", "trash", "stretch", "manana", "infernus", "blista", "pony", "mule"};
    for (int i = 0; i < 15; ++i) {
        std::string n = cars[i];
        // One name fills five columns: model and dictionary as it stands, handling and game name
        // in upper case, with the id counted from 90, so the fifteen cars end at 104.
        lines.push_back(std::to_string(90 + i) + ", " + n + ", " + n + ", car, " + ToUpper(n) + ", " + ToUpper(n) +
                        ", null, normal, 10, 7, 0");
    }
    lines.push_back("end");
    lines.push_back("peds");
    lines.push_back("# id, model, txd, ped type, stat type, anim group, cars it can drive (hex mask)");
    // The ids follow from the positions in kPeds and are stored nowhere else.
    for (int id = 0; id < static_cast<int>(std::size(kPeds)); ++id) lines.push_back(PedLine(id, kPeds[id]));
    for (int i = 0; i < 4; ++i) {
        std::string n = "busker" + std::to_string(i + 1);
        // The number follows the # directly, as in "#83, busker1, ...". These lines for ids 83 to
        // 86 are therefore comments, the form of an entry that has been switched off, and add no
        // peds to the section.
        std::string line = "#";
        line += std::to_string(83 + i) + ", " + n + ", " + n + ", CIVMALE, STAT_BUSKER, man, 0";
        lines.push_back(std::move(line));
    }
    lines.push_back("end");
    return lines;
}

// ---------------------------------------------------------------- pedgrp.dat

const char* const kGroupNames[] = {
    "default", "redlight", "redlight night", "little italy", "little italy night", "china town",
    "china town night", "docks", "docks night", "projects", "projects night", "industrial",
    "industrial night", "south area", "south area night", "stadium", "stadium night", "hospital",
    "hospital night", "construction site", "construction site night", "shopping", "shopping night",
    "university", "university night", "park", "park night", "airport", "airport night", "swanksville",
    "swanksville night",
};
// The number is repeated in the text that PedGrpLines writes, and zones refer to groups by
// position, so the count and the order both have to hold.
static_assert(std::size(kGroupNames) == 31);

// Laid out as the tool rewrites a group line.
std::string GroupLine(const std::vector<std::string>& peds, const std::string& name) {
    // Needs at least eight names in peds; the indexes 0 to 7 are read without a check.
    std::string line = peds[0];
    // The tabs put each name in a cell of 16 columns, with tab stops every 8. A name of 7 letters
    // and its comma fill 8 columns, so one tab reaches 16; "male02," takes 7 and needs two. This
    // holds for names of up to 14 letters.
    for (std::size_t k = 1; k < 8; ++k) line += (peds[k - 1].size() > 6 ? ",\t" : ",\t\t") + peds[k];
    // No comma follows the last name, hence the other limit: 7 letters still need three tabs to
    // reach column 24 of the cell, 8 letters need two.
    line += peds[7].size() > 7 ? "\t\t" : "\t\t\t";
    return line + "# " + name;
}

std::vector<std::string> PedGrpLines() {
    std::vector<std::string> lines = {
        "# Ped groups: the eight ped models the game may use in a kind of zone.",
        "# Zones refer to the groups by number: keep all 31 and keep their order.",
        "#",
    };
    // Civilians of default.ide (ids 30-82, without the script placeholders).
    std::vector<std::string> pool;
    // Rows 30 to 82 make a pool of 53 names, beginning with male02. It is cut by position, so a
    // change in the order of kPeds changes the groups as well.
    for (std::size_t id = 30; id < std::size(kPeds); ++id) pool.push_back(kPeds[id].model);
    for (std::size_t g = 0; g < std::size(kGroupNames); ++g) {
        std::vector<std::string> peds;
        // Each group takes eight neighbours from the pool and starts five places after the group
        // before, so adjacent groups share three peds. Group 10 starts at 50 and wraps: 50, 51,
        // 52, then 0 to 4. As the pool has far more than eight names, none comes twice within a
        // group.
        for (std::size_t k = 0; k < 8; ++k) peds.push_back(pool[(g * 5 + k) % pool.size()]);
        lines.push_back(GroupLine(peds, kGroupNames[g]));
    }
    return lines;
}

// ---------------------------------------------------------------- archives

std::vector<LayoutRecord> Pack(const std::vector<std::string>& names) {
    std::vector<LayoutRecord> out;
    // Counted in sectors and raised by each record's size, so the records follow one another
    // without gaps, in the order of the names.
    std::int32_t offset = 0;
    for (const std::string& name : names) {
        // Seeded by the lower-case name, so txd's copy of a dictionary gets the same size.
        const std::uint64_t h = Hash(ToLower(name));
        LayoutRecord r;
        r.name = name;
        r.offset = offset;
        r.size = static_cast<std::int32_t>(1 + h % 3);
        // Takes 0 to 599 bytes off the full sectors. That is less than one sector, so the data
        // still reaches into the last one and the size in sectors stays right. With h % 3 = 2 and
        // 100 bytes taken off, a record has 3 sectors and 6144 - 100 = 6044 bytes.
        r.bytes = r.size * kSector - static_cast<std::int64_t>((h >> 8) % 600);
        offset += r.size;
        out.push_back(r);
    }
    return out;
}

std::vector<LayoutRecord> TxdOf(const std::vector<LayoutRecord>& gta3) {
    std::vector<LayoutRecord> out;
    std::int32_t offset = 0;
    for (const LayoutRecord& r : gta3) {
        if (!EndsWithNoCase(r.name, ".txd")) continue;
        // The copy brings size, byte count and any given content along; the name's case and the
        // offset are then set anew. EntryBytes lowers names before it hashes them, so both
        // archives hold the same bytes for a dictionary.
        LayoutRecord t = r;
        t.name = ToLower(r.name);
        // Offsets start again at 0 and are packed, since the records left out would otherwise
        // leave holes in the smaller archive.
        t.offset = offset;
        offset += t.size;
        out.push_back(t);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- public

std::vector<LayoutRecord> ReadLayout(const fs::path& tsv) {
    // Expects name, offset in sectors and size in sectors, separated by tabs, with the length in
    // bytes as an optional fourth field. The records are returned in the order of the lines and
    // are not sorted here.
    const std::vector<std::string> lines = ReadTextLines(tsv);
    std::vector<LayoutRecord> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The test for blank lines comes first and so guards line[0] against an empty line. A #
        // marks a comment only in the first column.
        if (TrimBlanks(line).empty() || line[0] == '#') continue;
        std::vector<std::string> f = SplitTokens(line, "\t");
        LayoutRecord r;
        try {
            // Thrown just to reach the handler below, so a line with too few fields and one with
            // an unreadable number end in the same message with its line number.
            if (f.size() < 3) throw std::invalid_argument("fields");
            r.name = f[0];
            r.offset = static_cast<std::int32_t>(std::stol(f[1]));
            r.size = static_cast<std::int32_t>(std::stol(f[2]));
            // Without a fourth field the record counts as filling its sectors to the end.
            r.bytes = f.size() > 3 ? std::stoll(f[3]) : r.size * kSector;
        } catch (const std::exception&) {
            throw Error(PathText(tsv) + ", line " + std::to_string(i + 1) + ": not a layout record.");
        }
        // Catches lines that parse but cannot be laid out, such as 2 sectors with 5000 bytes,
        // where 4096 is the most that fits.
        if (r.offset < 0 || r.size < 0 || r.bytes < 0 || r.bytes > r.size * kSector)
            throw Error(PathText(tsv) + ", line " + std::to_string(i + 1) + ": the sizes do not fit.");
        out.push_back(std::move(r));
    }
    return out;
}

// The result depends on the lower-case name and the length alone and is exactly length bytes long.
// The chunk headers go in first, then the name, then noise up to the end. A length of 0 gives an
// empty string.
std::string EntryBytes(const std::string& name, std::size_t length) {
    const std::string lower = ToLower(name);
    std::uint64_t state = Hash(lower) | 1;
    constexpr std::array<std::uint32_t, 4> kVersions = {0x0401FFFF, 0x0800FFFF, 0x0C02FFFF, 0x00000310};
    const std::uint32_t version = kVersions[state % kVersions.size()];

    // Filler: the name, so a record is easy to recognise in a dump, then noise.
    std::string out(length, '\0');
    // Next position to fill. It may run past the end when the record is shorter than its headers,
    // which is why the loops at the end test it against length.
    std::size_t pos = 0;
    const bool dff = EndsWithNoCase(lower, ".dff");
    const bool txd = EndsWithNoCase(lower, ".txd");
    if (dff) {
        // The sizes nest: the clump covers all behind its header, the extension all behind its
        // own. For 100 bytes the clump gets 88, the struct takes 24 to 35, and the extension
        // header at 36 gets 52, so the filler starts at 48.
        pos = PutChunk(out, 0, 0x10, Rest(length, 12), version);                // Clump
        pos = PutChunk(out, pos, 0x01, 12, version);                             // its struct
        // The struct's 12 bytes are skipped and not written, as out was created full of zeros.
        pos += 12;                                                               // no atomics, lights, cameras
        pos = PutChunk(out, pos, 0x03, Rest(length, pos + 12), version);         // extension
    } else if (txd) {
        // Stamped as a modding tool's library would, never as the game's own.
        constexpr std::array<std::uint32_t, 3> kToolVersions = {0x0800FFFF, 0x0C02FFFF, 0x1003FFFF};
        const std::uint32_t tool = kToolVersions[state % kToolVersions.size()];
        // The last four characters are the extension found above, so the texture is named after
        // the bare stem. The native chunk gets the same version stamp as the dictionary around it.
        const std::string native = SampleTextureNative(lower.substr(0, lower.size() - 4), length, tool);
        // The sum is the dictionary's header, its struct of 12 + 4 bytes, the texture and the
        // extension's header. A native of 160 bytes thus needs a record of at least 200. The same
        // flag steers the count and the copy below, so the count never promises a texture that is
        // absent.
        const bool fits = length >= 12 + 16 + native.size() + 12;  // else a dictionary of no textures
        pos = PutChunk(out, 0, 0x16, Rest(length, 12), tool);                    // Texture dictionary
        pos = PutChunk(out, pos, 0x01, 4, tool);                                 // its struct
        if (fits) out[pos] = 1;                                                  // textures; device 0
        // Moves past the struct in both cases; with no texture its four bytes stay zero and the
        // extension follows at once.
        pos += 4;
        if (fits) out.replace(pos, native.size(), native);
        if (fits) pos += native.size();
        pos = PutChunk(out, pos, 0x03, Rest(length, pos + 12), tool);            // extension: the filler
    }
    // Stops at the end of the record, so a short one may hold part of the name or none of it.
    for (std::size_t i = 0; i < lower.size() && pos < length; ++i) out[pos++] = lower[i];
    while (pos < length) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Spends the eight bytes of one state, lowest first, before the next step; the last round
        // may stop halfway when the length is no multiple of 8.
        for (int b = 0; b < 8 && pos < length; ++b) out[pos++] = static_cast<char>(state >> (8 * b));
    }
    return out;
}

std::vector<std::string> CatalogueModelIds() { return {std::begin(kModelIds), std::end(kModelIds)}; }
std::vector<std::string> CatalogueHeadIds() { return {std::begin(kHeadIds), std::end(kHeadIds)}; }

std::vector<LayoutRecord> SampleGta3Layout() { return Pack({std::begin(kGta3Names), std::end(kGta3Names)}); }
// Builds the gta3 layout again and filters it, so both functions agree without any shared state.
std::vector<LayoutRecord> SampleTxdLayout() { return TxdOf(SampleGta3Layout()); }

void WriteArchive(const fs::path& base, const std::vector<LayoutRecord>& records) {
    // Appended to the base and not set by replace_extension, so a base name that contains a dot is
    // kept whole.
    const fs::path img = base.string() + ".img";
    const fs::path dir = base.string() + ".dir";
    std::error_code ec;
    if (base.has_parent_path()) fs::create_directories(base.parent_path(), ec);

    // Directory: 32-byte records in the given order.
    std::string dirBytes;
    // Reserves 32 bytes for each record, the length of one directory entry.
    dirBytes.reserve(records.size() * 32);
    for (const LayoutRecord& r : records) {
        // Offset and size take 4 bytes each, which leaves 24 of the 32 for the name; with 23
        // characters there is still a closing zero. Refusing a longer name here avoids an entry
        // that could not be found under its full name.
        if (r.name.size() > 23) throw Error("The archive name " + r.name + " is longer than 23 characters.");
        // Entries keep the order of the caller, even where the data below is written in another
        // one. Records of size 0 are listed here too.
        dirBytes += dir::EncodeText(r.offset, r.size, r.name);
    }
    WriteBytes(dir, dirBytes);

    // Data: one pass in offset order, gaps filled with zeros.
    std::vector<const LayoutRecord*> byOffset;
    // Records without sectors have no data to write. The list holds pointers into records, which
    // spares copying their content and is valid as long as the caller's vector is left alone, that
    // is for this whole call.
    for (const LayoutRecord& r : records)
        if (r.size > 0) byOffset.push_back(&r);
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const LayoutRecord* a, const LayoutRecord* b) { return a->offset < b->offset; });

    // Declared before the stream and so destroyed after it: the stream may still use this memory
    // while it closes. One MiB keeps the number of system calls low for the many small records.
    std::vector<char> buffer(1 << 20);
    std::ofstream out;
    // Has to come before open, as common library implementations ignore a buffer that is set once
    // the file is open.
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.open(img, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Could not create " + PathText(img) + ".");
    std::int64_t at = 0;  // bytes written so far
    const std::string zeros(kSector, '\0');
    for (const LayoutRecord* r : byOffset) {
        const std::int64_t start = static_cast<std::int64_t>(r->offset) * kSector;
        // With the records sorted by offset, comparing with the end of the one before is enough to
        // find an overlap. A start behind that end is allowed and leaves a gap.
        if (start < at) throw Error("The archive record " + r->name + " overlaps the one before it.");
        // Both at and start are multiples of a sector, so whole sectors of zeros land exactly on
        // start.
        for (; at < start; at += kSector) out.write(zeros.data(), kSector);
        const std::int64_t total = static_cast<std::int64_t>(r->size) * kSector;
        // Keeps the data inside the record's sectors, also for layouts that did not pass the
        // checks of ReadLayout. Given content is cut at this length and must not be shorter,
        // because the padding is worked out from length and not from the bytes written.
        const std::int64_t length = std::clamp<std::int64_t>(r->bytes, 0, total);
        const std::string bytes =
            r->content.empty() ? EntryBytes(r->name, static_cast<std::size_t>(length)) : r->content.substr(0, length);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The padding is written in two steps, first what is left of a sector, then whole ones.
        // For 3 sectors and 3000 bytes it comes to 6144 - 3000 = 3144: 1096 bytes here and one
        // sector in the loop.
        out.write(zeros.data(), static_cast<std::streamsize>(total - length) % kSector);
        for (std::int64_t pad = (total - length) / kSector; pad > 0; --pad) out.write(zeros.data(), kSector);
        at = start + total;
    }
    out.close();
    if (!out) throw Error("Could not write " + PathText(img) + ".");
}

void WriteFullSizeArchive(const fs::path& base, const fs::path& layoutTsv) {
    // The layout is read completely before the first file is created, so a bad line in it leaves
    // no half-written archive.
    WriteArchive(base, ReadLayout(layoutTsv));
}

void WriteSampleGame(const fs::path& gameFolder, const Options& options) {
    std::error_code ec;
    // The error code is ignored because the next line tests the result itself: a folder that
    // already exists is fine, and a plain file in its place is refused.
    fs::create_directories(gameFolder, ec);
    if (!fs::is_directory(gameFolder)) throw Error("Could not create the folder " + PathText(gameFolder) + ".");

    // Two letters and 62 zero bytes make 64, the length of a DOS header, with a readable line
    // behind it. Nothing here can be run.
    WriteBytes(gameFolder / "gta3.exe", "MZ" + std::string(62, '\0') + "Sample game stand-in, not a program.\r\n");

    const fs::path models = gameFolder / "models";
    std::vector<LayoutRecord> gta3 =
        options.fullSizeLayout.empty() ? SampleGta3Layout() : ReadLayout(options.fullSizeLayout);
    if (options.recordContent) {
        // Records of given bytes take the sectors they need; the archive stays densely packed.
        std::int32_t offset = 0;
        for (LayoutRecord& r : gta3) {
            // Asked once per record, in layout order. An empty answer leaves size and bytes as the
            // layout has them, so WriteArchive fills that record through EntryBytes.
            r.content = options.recordContent(r.name);
            if (!r.content.empty()) {
                r.bytes = static_cast<std::int64_t>(r.content.size());
                // Rounds up to whole sectors: 2048 bytes take 1, 2049 take 2.
                r.size = static_cast<std::int32_t>((r.bytes + kSector - 1) / kSector);
            }
            // Set for every record, not just for those with content, since a changed size moves
            // all that follow. Gaps in a layout read from a file are closed by this as well.
            r.offset = offset;
            offset += r.size;
        }
    }
    WriteArchive(models / "gta3", gta3);
    // Derived from gta3 after the contents were filled in, so txd.img gets the same dictionaries.
    // Doing it before the loop above would give it the generated ones.
    if (options.withTxdImg) WriteArchive(models / "txd", TxdOf(gta3));

    const fs::path data = gameFolder / "data";
    // What the game writes beside txd.img: the card's abilities it was built for.
    if (options.withTxdImg) WriteBytes(data / "CAPS.DAT", std::string("\x15\0\0\0\x14\0\0\0\x19\0\0\0\x29\0\0\0", 16));
    // The four tables are written unconditionally, whatever the options say, and refer to each
    // other by name: default.ide uses the statistics, ped types and models, and pedgrp.dat the
    // models.
    WriteLines(data / "pedstats.dat", PedStatsLines());
    WriteLines(data / "ped.dat", PedDatLines());
    WriteLines(data / "pedgrp.dat", PedGrpLines());
    WriteLines(data / "default.ide", DefaultIdeLines());
    // The game's list of what it loads: the tool only looks for it (a copy of the game has one).
    WriteLines(data / "gta3.dat", {"#", "# Sample game: what the game would load", "#", "IDE DATA\\DEFAULT.IDE",
                                   "SPLASH loadsc0", "IPL DATA\\MAPS\\SAMPLE.IPL"});

    if (options.withSkins) {
        // The skins differ in colour, red and blue, as does the green player bitmap, so a picture
        // on the screen tells which of the files it came from.
        WriteBytes(gameFolder / "skins" / "street.bmp", SmallBitmap(200, 40, 40));
        WriteBytes(gameFolder / "skins" / "suit.bmp", SmallBitmap(40, 40, 200));
    }
    if (options.withPlayerBmp) WriteBytes(models / "generic" / "player.bmp", SmallBitmap(40, 160, 40));
}

void CopyInstallation(const fs::path& dataFolder, const fs::path& installFolder) {
    std::error_code ec;
    // Its error code is overwritten by the copy that follows, which fails itself if the folder
    // could not be made.
    fs::create_directories(installFolder / "data", ec);
    // Copies what is inside dataFolder into data, subfolders included. Files of the same name are
    // replaced, while others already in the target stay, so this merges and does not mirror. The
    // error code form returns instead of throwing, so the message can name both folders.
    fs::copy(dataFolder, installFolder / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw Error("Could not copy " + PathText(dataFolder) + " to " + PathText(installFolder / "data") + ": " +
                    ec.message());
}

fs::path SharedDataFolder() {
#ifdef KERB_SOURCE_DIR
    // This part exists only if the build defines the source folder. Without it, or if the folder
    // is not there at run time, the empty path below is returned, and callers have to test for
    // that.
    std::error_code ec;
    const fs::path p = fs::path(KERB_SOURCE_DIR) / ".." / "shared" / "data";
    // Resolves the ".." in the path, so messages and callers see the real folder.
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec);
#endif
    return {};
}

}  // namespace kerb::sample
