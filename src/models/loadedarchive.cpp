/*
 * Turns one archive's directory into two tables, models and texture dictionaries, indexed by the
 * numbers CatalogueNames gives out. Building them reads only the directory; the data file is
 * opened at the first request for bytes and the handle is then kept in in_. A digest is stored in
 * its record, so later requests for it read nothing.
 */
#include "models/loadedarchive.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

// Both tables get their size here, so every name must be added to `names` before this runs; a
// number given out later has no place in them.
LoadedArchive::LoadedArchive(const fs::path& dir, const fs::path& img, const CatalogueNames& names)
    : img_(img), dff_(names.size()), txd_(names.size()) {
    const std::string bytes = ReadFileBytes(dir);
    const dir::View records(bytes);
    dir::EachTaken(records, [&](std::size_t i, const dir::LoadedName& g) {
        // The stem is the start of the record's field.
        const int name = names.FindInField(g.stem.data(), g.stem.size());
        if (name < 0) return;
        LiveRecord& kept = (g.kind == dir::Kind::Model ? dff_ : txd_)[static_cast<std::size_t>(name)];
        // The first record taken for a name and kind stays; a later duplicate finds index already
        // set and is ignored.
        if (kept.index < 0) kept = LiveRecord{records.OffsetAt(i), records.SizeAt(i), static_cast<int>(i)};
    });
}

std::optional<std::uint64_t> LoadedArchive::DigestOf(const LiveRecord& r) {
    if (!Possible(r)) return std::nullopt;
    if (r.digested) return r.digest;
    if (!in_) in_ = Open();
    if (!buffer_) buffer_ = std::make_unique<char[]>(kDigestChunk);
    // Read throws before Remember runs, so a failed read leaves the record undigested and the next
    // call tries again.
    Remember(r, Read(*in_, buffer_.get(), r));
    return r.digest;
}

std::optional<std::string> LoadedArchive::BytesOf(const LiveRecord& r, std::uint64_t limit) {
    if (!Possible(r) || static_cast<std::uint64_t>(r.size) * kSectorSize > limit) return std::nullopt;
    if (!in_) in_ = Open();
    std::string bytes(static_cast<std::size_t>(r.size) * kSectorSize, '\0');
    // The string starts as zeros, so a short read leaves the rest as the padding wanted.
    const std::int64_t got = in_->ReadAt(static_cast<std::int64_t>(r.offset) * kSectorSize, bytes.data(),
                                         static_cast<std::int64_t>(bytes.size()));
    if (got < 0) return std::nullopt;
    return bytes;
}

std::unique_ptr<platform::RangeSource> LoadedArchive::Open() const {
    auto in = std::make_unique<platform::RangeSource>(img_);
    if (!in->IsOpen()) throw Error("Could not open the archive " + PathText(img_) + " to read what the game loads.");
    return in;
}

const platform::RangeSource* LoadedArchive::Shared() {
    if (!in_) {
        // Kept local until it is known to be open, so in_ stays null after a failure. in_ is set
        // without a lock: make the first call before reader threads start.
        auto in = std::make_unique<platform::RangeSource>(img_);
        if (in->IsOpen()) in_ = std::move(in);
    }
    return in_.get();
}

std::uint64_t LoadedArchive::Read(const platform::RangeSource& in, char* buffer, const LiveRecord& r) const {
    std::int64_t at = static_cast<std::int64_t>(r.offset) * kSectorSize;
    Digester d;
    std::uint64_t left = static_cast<std::uint64_t>(r.size) * kSectorSize;
    while (true) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kDigestChunk));
        const std::int64_t got = in.ReadAt(at, buffer, static_cast<std::int64_t>(n));
        if (got < 0) throw Error("Could not read the archive " + PathText(img_) + ".");
        // The buffer is reused, so after a short read its tail would still hold older bytes.
        std::memset(buffer + got, 0, n - static_cast<std::size_t>(got));
        at += static_cast<std::int64_t>(n);
        left -= n;
        // The last piece goes to Finish even when full: a record of exactly two chunks makes one
        // Blocks call, then Finish. An empty record goes straight to Finish with n = 0.
        if (left == 0) return d.Finish(buffer, n);
        d.Blocks(buffer, n);
    }
}

}  // namespace kerb
