#include "gameview.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace kerb::gameview {

namespace {

std::string Fold(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Kept apart from the tool's own resolver on purpose: this reader checks the tool.
fs::path FindNoCase(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path p = folder;
    for (const auto& part : parts) {
        std::error_code ec;
        fs::path hit;
        if (fs::exists(p / part, ec)) {
            hit = p / part;
        } else {
            for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                if (Fold(it->path().filename().string()) == Fold(part)) hit = it->path();
        }
        if (hit.empty()) return {};
        p = hit;
    }
    return p;
}

std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

std::string ReadRange(const fs::path& img, std::int64_t offset, std::int64_t length) {
    std::string out(static_cast<std::size_t>(length), '\0');
    std::ifstream in(img, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + img.string());
    in.seekg(offset);
    if (in) in.read(out.data(), length);
    return out;
}

}  // namespace

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SectorPadded(std::string bytes) {
    bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
    return bytes;
}

GameView::GameView(const fs::path& gameFolder) {
    fs::path txdDir = FindNoCase(gameFolder, {"models", "txd.dir"});
    if (!txdDir.empty()) ReadDir(txdDir, FindNoCase(gameFolder, {"models", "txd.img"}), "models/txd.dir");
    fs::path gtaDir = FindNoCase(gameFolder, {"models", "gta3.dir"});
    if (gtaDir.empty()) throw std::runtime_error("no models/gta3.dir in " + gameFolder.string());
    ReadDir(gtaDir, FindNoCase(gameFolder, {"models", "gta3.img"}), "models/gta3.dir");
}

void GameView::ReadDir(const fs::path& dir, const fs::path& img, const std::string& label) {
    const std::string bytes = FileBytes(dir);
    for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
        const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        const std::string field(reinterpret_cast<const char*>(r + 8), 24);
        const std::string name = field.substr(0, field.find('\0'));
        const auto dot = name.find('.');
        const int index = static_cast<int>(i / 32);
        if (dot == std::string::npos) {
            crashers_.push_back(label + " record " + std::to_string(index));
            continue;
        }
        const std::string ext = name.substr(dot + 1);
        std::vector<Named>* list = nullptr;
        if (ext == "dff" || ext == "DFF") list = &dffs_;
        if (ext == "txd" || ext == "TXD") list = &txds_;
        if (!list) continue;
        list->push_back({Fold(name.substr(0, dot)), Entry{img, I32(r), I32(r + 4), index}});
    }
}

std::optional<Entry> GameView::Find(const std::vector<Named>& list, std::string_view name) {
    const std::string folded = Fold(name);
    for (const auto& n : list)
        if (n.folded == folded && n.entry.size != 0) return n.entry;
    return std::nullopt;
}

std::optional<Entry> GameView::Dff(std::string_view name) const { return Find(dffs_, name); }
std::optional<Entry> GameView::Txd(std::string_view name) const { return Find(txds_, name); }

void RebuildTxdArchive(const fs::path& gameFolder) {
    const fs::path gtaDir = FindNoCase(gameFolder, {"models", "gta3.dir"});
    const fs::path gtaImg = FindNoCase(gameFolder, {"models", "gta3.img"});
    if (gtaDir.empty() || gtaImg.empty()) throw std::runtime_error("no models/gta3 archive in " + gameFolder.string());
    const std::string bytes = FileBytes(gtaDir);
    std::vector<std::string> seen;  // folded names taken so far
    std::string dir, img;
    for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
        const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        const std::string field(reinterpret_cast<const char*>(r + 8), 24);
        const std::string name = field.substr(0, field.find('\0'));
        const auto dot = name.find('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot + 1);
        if (ext != "txd" && ext != "TXD") continue;
        const std::int32_t offset = I32(r), size = I32(r + 4);
        const std::string folded = Fold(name.substr(0, dot));
        if (size == 0 || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(folded);
        std::string rec(32, '\0');
        const auto put = [&rec](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b) rec[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        };
        put(0, static_cast<std::uint32_t>(img.size() / 2048));
        put(4, static_cast<std::uint32_t>(size));
        const std::string lower = Fold(name);
        rec.replace(8, lower.size(), lower);
        dir += rec;
        img += ReadRange(gtaImg, std::int64_t(offset) * 2048, std::int64_t(size) * 2048);
    }
    // The pair is written where the game looks for it, replacing any spelling of it.
    const fs::path models = gtaDir.parent_path();
    for (const char* file : {"txd.dir", "txd.img"}) {
        const fs::path old = FindNoCase(gameFolder, {"models", file});
        if (!old.empty()) fs::remove(old);
    }
    for (const auto& [file, content] : {std::pair<const char*, const std::string*>{"txd.img", &img}, {"txd.dir", &dir}}) {
        std::ofstream out(models / file, std::ios::binary | std::ios::trunc);
        out.write(content->data(), static_cast<std::streamsize>(content->size()));
        if (!out) throw std::runtime_error("cannot write " + (models / file).string());
    }
}

std::optional<std::string> GameView::DffBytes(std::string_view name) const {
    auto e = Dff(name);
    if (!e) return std::nullopt;
    return ReadRange(e->img, std::int64_t(e->offset) * 2048, std::int64_t(e->size) * 2048);
}
std::optional<std::string> GameView::TxdBytes(std::string_view name) const {
    auto e = Txd(name);
    if (!e) return std::nullopt;
    return ReadRange(e->img, std::int64_t(e->offset) * 2048, std::int64_t(e->size) * 2048);
}

}  // namespace kerb::gameview
