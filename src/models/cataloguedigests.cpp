#include "models/cataloguedigests.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/digest.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
// The first line names the digest of a fixed text, so digests of another
// byte order or of another digest are never taken for these.
std::string DigestsHeader() {
    const std::string_view sample = "Kerbwright catalogue digests";
    char hex[17];
    const auto r = std::to_chars(hex, hex + 16, Digest(sample.data(), sample.size()), 16);
    return std::string(sample) + " 2 " + std::string(hex, r.ptr) + "\n";
}
// The last line: the digest of everything before it, so a file changed by
// anything but Save (one flipped digit, a cut) is not taken for what it says.
constexpr std::string_view kSumTag = "sum ";
std::string SumLine(std::string_view before) {
    char hex[17];
    const auto r = std::to_chars(hex, hex + 16, Digest(before.data(), before.size()), 16);
    return std::string(kSumTag) + std::string(hex, r.ptr) + "\n";
}
// The part of `bytes` its last line vouches for; nothing when it does not.
std::optional<std::string_view> Vouched(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\n') return std::nullopt;
    const auto start = bytes.rfind('\n', bytes.size() - 2);
    const std::size_t at = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view body = bytes.substr(0, at);
    if (bytes.substr(at) != SumLine(body)) return std::nullopt;
    return body;
}
constexpr std::uint64_t kMaxDigestsBytes = 1u << 20;

// A file changed again within the same tick of its clock (two seconds on
// some file systems) may keep its size and time: its digest is not kept.
bool SettledTime(std::int64_t time) {
    const auto now = fs::file_time_type::clock::now().time_since_epoch();
    return time < (now - std::chrono::seconds(2)).count();
}
}  // namespace

CatalogueDigests::CatalogueDigests(fs::path file) : file_(std::move(file)) {}

void CatalogueDigests::UseFile(const fs::path& file) {
    if (file == file_) return;
    *this = CatalogueDigests(file);
}

std::size_t CatalogueDigests::FoldedHash::operator()(std::string_view s) const {
    constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                            kP4 = 0x85EBCA77C2B2AE63ull;
    std::uint64_t h = kP4 ^ s.size();
    auto mix = [&h](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = h ^ (LowerAscii8(w) * kP2);
        h = ((h << 31) | (h >> 33)) * kP1;
    };
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) mix(s.data() + i);
    if (i < s.size()) {
        char last[8] = {};
        std::memcpy(last, s.data() + i, s.size() - i);
        mix(last);
    }
    h ^= h >> 33;
    h *= kP3;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

bool CatalogueDigests::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsNoCase(a, b);
}

std::string_view CatalogueDigests::Keep(std::string_view file) {
    // A name known once keeps its storage, so learning it again costs nothing.
    if (auto it = known_.find(file); it != known_.end()) return it->first;
    if (auto it = spelling_.find(file); it != spelling_.end() && *it == file) return *it;
    return learnt_.emplace_back(file);
}

void CatalogueDigests::Load() {
    loaded_ = true;
    // Only a help: without it the catalogue files are read instead.
    std::optional<std::string> kept = ReadKeptFile(file_, kMaxDigestsBytes);
    if (!kept) return;
    std::string bytes = std::move(*kept);
    // Lines "digest size time path", each field as written below, then the
    // sum; anything else and the whole file is ignored.
    const std::string header = DigestsHeader();
    if (bytes.compare(0, header.size(), header) != 0) return;
    auto text = std::make_unique<const std::string>(std::move(bytes));
    const std::optional<std::string_view> body = Vouched(*text);
    if (!body) return;
    std::unordered_map<std::string_view, Known> read;
    read.reserve(text->size() / 64);
    std::string_view rest = body->substr(header.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        Known k{};
        auto field = [&line](auto& value, int base) {
            const auto r = std::from_chars(line.data(), line.data() + line.size(), value, base);
            if (r.ec != std::errc() || r.ptr == line.data() + line.size() || *r.ptr != ' ') return false;
            line.remove_prefix(static_cast<std::size_t>(r.ptr - line.data()) + 1);
            return true;
        };
        if (!field(k.digest, 16) || !field(k.size, 10) || !field(k.time, 10) || line.empty() || k.size <= 0) return;
        read[line] = k;
    }
    text_ = std::move(text);
    known_ = std::move(read);
    spelling_.reserve(known_.size());
    for (const auto& [file, k] : known_) spelling_.insert(file);
}

std::optional<std::string_view> CatalogueDigests::Spelling(std::string_view file) const {
    auto it = spelling_.find(file);
    if (it == spelling_.end()) return std::nullopt;
    return *it;
}

void CatalogueDigests::Save() {
    recent_.clear();
    // Doubted and never read again: gone from what is kept.
    if (!doubted_.empty()) dirty_ = true;
    doubted_.clear();
    if (!dirty_ || file_.empty()) return;
    std::string text = DigestsHeader();
    char number[32];
    // The same file for the same digests: in the order of the names.
    std::vector<std::pair<std::string_view, Known>> sorted(known_.begin(), known_.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [file, k] : sorted) {
        if (file.find_first_of("\r\n") != std::string_view::npos) continue;
        auto put = [&](auto value, int base) {
            const auto r = std::to_chars(number, number + sizeof number, value, base);
            text.append(number, r.ptr);
            text += ' ';
        };
        put(k.digest, 16);
        put(k.size, 10);
        put(k.time, 10);
        text += file;
        text += '\n';
    }
    text += SumLine(text);
    try {
        WriteWholeOrNothing(file_, text, Links::Replace);
        dirty_ = false;
    } catch (const Error&) {
        // A catalogue that cannot be written is read again next time.
    }
}

void CatalogueDigests::Distrust() {
    Open();
    dirty_ = dirty_ || !known_.empty();
    known_.clear();
    spelling_.clear();
    recent_.clear();
    doubted_.clear();
    learnt_.clear();
    text_.reset();
}

void CatalogueDigests::Doubt(std::string_view file) {
    Open();
    // Every spelling of the name: the kept paths share their folders' long
    // start, so they are compared from their ends.
    auto same = [file](std::string_view kept) {
        if (kept.size() != file.size()) return false;
        for (std::size_t i = kept.size(); i-- > 0;)
            if (AsciiLower(kept[i]) != AsciiLower(file[i])) return false;
        return true;
    };
    for (auto it = known_.begin(); it != known_.end();) {
        if (same(it->first)) {
            doubted_[std::string(it->first)] = it->second;
            it = known_.erase(it);
        } else {
            ++it;
        }
    }
}

void CatalogueDigests::ConfirmDoubted() {
    const std::vector<std::pair<std::string, Known>> doubted(doubted_.begin(), doubted_.end());
    for (const auto& [file, k] : doubted) {
        const platform::FileStamp st = platform::StampOf(file);
        if (st.status != platform::FileStamp::Ok || st.size == 0) continue;
        if (const std::optional<std::uint64_t> d = FileDigest(file))
            Remember(file, static_cast<std::int64_t>(st.size), static_cast<std::int64_t>(st.time.time_since_epoch().count()),
                     *d);
    }
}

void CatalogueDigests::Open() {
    if (!loaded_) Load();
}

std::optional<std::uint64_t> CatalogueDigests::Kept(std::string_view file, std::int64_t size,
                                                    std::int64_t time) const {
    auto it = known_.find(file);
    if (it == known_.end() || it->second.size != size || it->second.time != time) return std::nullopt;
    return it->second.digest;
}

bool CatalogueDigests::Knows(const std::string& file, std::int64_t size, std::int64_t time) {
    Open();
    return Kept(file, size, time).has_value();
}

void CatalogueDigests::Remember(const std::string& file, std::int64_t size, std::int64_t time, std::uint64_t digest) {
    Open();
    if (auto it = doubted_.find(file); it != doubted_.end()) {
        const Known was = it->second;
        doubted_.erase(it);
        // The bytes say what was kept: kept as it was, nothing to write.
        if (was.size == size && was.time == time && was.digest == digest) {
            known_[Keep(file)] = was;
            return;
        }
    }
    if (SettledTime(time)) {
        const std::string_view name = Keep(file);
        known_[name] = {size, time, digest};
        // The latest spelling of a name is the one tried first.
        if (auto it = spelling_.find(name); it != spelling_.end()) spelling_.erase(it);
        spelling_.insert(name);
        dirty_ = true;
    } else if (known_.erase(file)) {
        dirty_ = true;
    }
    recent_[file] = {size, time, digest};
}

std::optional<std::uint64_t> CatalogueDigests::Of(const std::string& file, std::int64_t size, std::int64_t time) {
    Open();
    if (auto d = Kept(file, size, time)) return d;
    if (auto it = recent_.find(file); it != recent_.end() && it->second.size == size && it->second.time == time)
        return it->second.digest;
    const std::optional<std::uint64_t> d = FileDigest(file);
    if (d) Remember(file, size, time, *d);
    return d;
}

fs::path CatalogueDigestsFile(const Installation& install) {
    const fs::path data = install.DataFolder();
    return data.empty() ? fs::path() : data / "catalogue.digests";
}

}  // namespace kerb
