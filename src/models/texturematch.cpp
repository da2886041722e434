/*
 * Finds which catalogue dictionary holds the same textures as a game record whose bytes differ,
 * and remembers the answers under 64-bit digests. A question goes from cheap to costly: a
 * remembered match, then the content key taken from the headers, then the decoded pixels. Find and
 * Same load the remembered tables at first use and share one table of matches. Save writes back
 * just the entries whose digests were seen in this object's life, so stale ones drop out of the
 * file.
 */
#include "models/texturematch.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/error.h"
#include "core/textfile.h"
#include "rw/texturecompare.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

constexpr std::string_view kHeader = "Kerbwright texture matches 1\n";
constexpr std::uint64_t kMaxFileBytes = 1u << 20;

// A read error becomes an empty result, so one unreadable candidate is passed over and the search
// goes on.
std::optional<std::string> FileBytes(const std::string& path) {
    try {
        return ReadFileBytes(fs::path(path), kMaxDictionaryBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Absent bytes pass straight through as an absent dictionary, which lets callers chain this to
// FileBytes or to a Read callback without a test in between.
std::optional<rw::TextureDictionary> Parse(const std::optional<std::string>& bytes, rw::Pixels pixels) {
    if (!bytes) return std::nullopt;
    try {
        return rw::ReadTextureDictionary(*bytes, pixels);
    } catch (const rw::CannotRead&) {
        return std::nullopt;
    }
}

}  // namespace

TextureMatches::TextureMatches(fs::path file) : file_(std::move(file)) {}

fs::path TextureMatchesFile(const fs::path& digestsFile) {
    // An empty path must stay empty, since Save takes that as "no file"; replacing its extension
    // would give a file named ".textures" in the current folder.
    if (digestsFile.empty()) return {};
    fs::path p = digestsFile;
    return p.replace_extension(".textures");
}

void TextureMatches::Load() {
    // Set before the read, so a missing or rejected file is not tried again at each question.
    loaded_ = true;
    // Only a help: without it the dictionaries are compared again.
    std::optional<std::string> kept = ReadKeptFile(file_, kMaxFileBytes);
    if (!kept) return;
    std::string bytes = std::move(*kept);
    if (bytes.compare(0, kHeader.size(), kHeader) != 0) return;
    // Lines "= record dictionary" and "s dictionary key", in hexadecimal.
    std::unordered_map<std::uint64_t, std::uint64_t> same, signature;
    std::string_view rest = std::string_view(bytes).substr(kHeader.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // A line shorter than two characters would make the length end - 2 wrap around. A last
        // line without its newline also rejects the file.
        if (end == std::string_view::npos || end < 2 || rest[1] != ' ') return;
        const char kind = rest[0];
        const std::string_view line = rest.substr(2, end - 2);
        rest.remove_prefix(end + 1);
        // For "= 1f a0" the kind is '=', a becomes 31 and b becomes 160. Anything left over after
        // the second number rejects the file.
        std::uint64_t a = 0, b = 0;
        const auto r1 = std::from_chars(line.data(), line.data() + line.size(), a, 16);
        if (r1.ec != std::errc() || r1.ptr == line.data() + line.size() || *r1.ptr != ' ') return;
        const auto r2 = std::from_chars(r1.ptr + 1, line.data() + line.size(), b, 16);
        if (r2.ec != std::errc() || r2.ptr != line.data() + line.size()) return;
        if (kind == '=') same[a] = b;
        else if (kind == 's') signature[a] = b;
        else return;
    }
    // The members change only after the last line has parsed, so a damaged file leaves no
    // half-filled tables.
    same_ = std::move(same);
    signature_ = std::move(signature);
}

std::uint64_t TextureMatches::SignatureOf(const Candidate& c) {
    if (auto it = signature_.find(c.digest); it != signature_.end()) return it->second;
    const auto d = Parse(FileBytes(c.path), rw::Pixels::Skip);
    const std::uint64_t key = d ? rw::ContentSignature(*d) : 0;
    // The 0 of an unreadable dictionary is remembered as well, so it is not opened again under
    // that digest.
    signature_[c.digest] = key;
    dirty_ = true;
    return key;
}

std::optional<std::size_t> TextureMatches::Find(std::uint64_t digest, const Read& read,
                                                const std::vector<Candidate>& candidates, std::size_t first) {
    if (!loaded_) Load();
    seenRecords_.insert(digest);
    // The list is recognised by its address, so a run of calls with one vector enters its digests
    // once.
    if (lastCandidates_ != &candidates) {
        for (const Candidate& c : candidates) seenFiles_.insert(c.digest);
        lastCandidates_ = &candidates;
    }
    // With first = 2 of four candidates the order is 2, 0, 1, 3; npos is never below the size and
    // leaves the plain order.
    std::vector<std::size_t> order;
    order.reserve(candidates.size());
    if (first < candidates.size()) order.push_back(first);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (i != first) order.push_back(i);

    // A remembered match counts only when its dictionary is among these candidates; otherwise the
    // search goes on below.
    if (auto it = same_.find(digest); it != same_.end()) {
        for (std::size_t i : order)
            if (candidates[i].digest == it->second) return i;
    }
    const std::optional<std::string> bytes = read();
    const auto headers = Parse(bytes, rw::Pixels::Skip);
    if (!headers) return std::nullopt;
    const std::uint64_t key = rw::ContentSignature(*headers);
    std::optional<rw::TextureDictionary> game;  // decoded once a candidate has the same names and sizes
    for (std::size_t i : order) {
        if (SignatureOf(candidates[i]) != key) continue;
        if (!game) game = Parse(bytes, rw::Pixels::Decode);
        // Without the record's own pixels no candidate can match, so the whole search ends, while
        // an undecodable candidate only skips itself.
        if (!game) return std::nullopt;
        const auto own = Parse(FileBytes(candidates[i].path), rw::Pixels::Decode);
        if (!own || !rw::SameTextures(*game, *own)) continue;
        same_[digest] = candidates[i].digest;
        dirty_ = true;
        return i;
    }
    return std::nullopt;
}

bool TextureMatches::Same(std::uint64_t a, const Read& readA, std::uint64_t b, const Read& readB) {
    if (a == b) return true;
    if (!loaded_) Load();
    seenRecords_.insert(a);
    // Only the direction a to b is looked up, and a negative answer is not kept, so unequal
    // records are read again at the next call.
    if (auto it = same_.find(a); it != same_.end() && it->second == b) return true;
    const std::optional<std::string> bytesA = readA(), bytesB = readB();
    // Names and sizes first: the pixels are decoded only when those agree.
    const auto headersA = Parse(bytesA, rw::Pixels::Skip), headersB = Parse(bytesB, rw::Pixels::Skip);
    if (!headersA || !headersB || rw::ContentSignature(*headersA) != rw::ContentSignature(*headersB)) return false;
    const auto x = Parse(bytesA, rw::Pixels::Decode), y = Parse(bytesB, rw::Pixels::Decode);
    if (!x || !y || !rw::SameTextures(*x, *y)) return false;
    same_[a] = b;
    dirty_ = true;
    return true;
}

void TextureMatches::Save() {
    if (!dirty_ || file_.empty()) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> same, signature;
    for (const auto& kv : same_)
        if (seenRecords_.count(kv.first)) same.push_back(kv);
    for (const auto& kv : signature_)
        if (seenFiles_.count(kv.first)) signature.push_back(kv);
    // The maps have no fixed order; sorting makes equal contents give equal file text.
    std::sort(same.begin(), same.end());
    std::sort(signature.begin(), signature.end());
    std::string text(kHeader);
    // A 64-bit number takes at most 16 hexadecimal digits, so to_chars cannot run out of room.
    char number[20];
    auto put = [&](char kind, std::uint64_t a, std::uint64_t b) {
        text += kind;
        text += ' ';
        text.append(number, std::to_chars(number, number + sizeof number, a, 16).ptr);
        text += ' ';
        text.append(number, std::to_chars(number, number + sizeof number, b, 16).ptr);
        text += '\n';
    };
    for (const auto& [a, b] : same) put('=', a, b);
    for (const auto& [a, b] : signature) put('s', a, b);
    try {
        WriteWholeOrNothing(file_, text, Links::Replace);
        // Cleared only after the write succeeded, so a failed one is tried again by the next Save.
        dirty_ = false;
    } catch (const Error&) {
        // Learnt again next time.
    }
}

}  // namespace kerb
