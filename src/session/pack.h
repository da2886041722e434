#pragma once
// A downloaded ped pack (.zip, .7z, .rar, .tar.*) or a handful of loose files,
// read into memory within bounds. Entry names are outside input: they are
// checked and shown, never used as a path. The model and texture files are
// told by their first chunk (a clump, a texture dictionary), not by their
// names; read-me texts are kept to be shown.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kerb {

// What a pack may hold before it is refused rather than read.
struct PackBounds {
    std::size_t entries = 10000;                 // entries of any kind
    std::uint64_t entryBytes = 64ull << 20;      // one model or texture file
    std::uint64_t totalBytes = 256ull << 20;     // everything the pack expands to
    std::uint64_t readmeBytes = 64ull << 10;     // the part of a read-me kept
};

struct PackFile {
    std::string name;               // the entry's name in the pack (or the loose file's name)
    std::string bytes;              // its content (a read-me: its first readmeBytes)
    std::filesystem::path file;     // a loose file's path; empty for a pack's entry
    bool cut = false;               // a read-me longer than was kept
};

struct Pack {
    std::string source;             // the pack's or the files' names, for messages
    std::vector<PackFile> models, textures, readmes;
};

// True when the file is an archive of a kind a pack comes in, by its first
// bytes (or, when it cannot be read, by its name's ending).
bool IsPackFile(const std::filesystem::path& file);

// True when this build can read packs; otherwise it reads loose files only.
bool CanReadPacks();

// Reads the pack. An entry named outside its folder (an absolute name, a
// "..", a drive), a link, a special file, a password-protected entry, or more
// entries or bytes than the bounds allow: the whole pack is refused with a
// kerb::Error saying why, before anything of it is kept.
Pack ReadPack(const std::filesystem::path& archive, const PackBounds& bounds = {});

// Files given one by one (dropped on the window): packs are read as above,
// other files read whole and told apart by their content.
Pack ReadPackFiles(const std::vector<std::filesystem::path>& files, const PackBounds& bounds = {});

// The texture dictionary that goes with a model of the pack: the one of the
// same name (in its folder, then anywhere), else the only one of its folder,
// else the only one of the pack; null when none can be told.
const PackFile* TexturesFor(const Pack& pack, const PackFile& model);

// The model the user named (its entry name, file name or stem, in any letter
// case); -1 when none or more than one matches.
int FindPackModel(const Pack& pack, const std::string& name);

// The last part of an entry's name, after either separator.
std::string PackBaseName(const std::string& name);

// An entry's name as shown: its control characters written \xNN.
std::string PackNameText(const std::string& name);

}  // namespace kerb
