#pragma once
// Where an appended file goes, worked out from the lengths alone before
// anything is written: the new entry starts at the first whole sector past
// the end of the .img (a ragged end is padded with zeros first).
#include <cstdint>
#include <filesystem>

namespace kerb {

struct AppendPlan {
    std::int32_t offset = 0;  // first sector of the new entry
    std::int32_t size = 0;    // sectors
    std::int64_t pad = 0;     // zero bytes that first bring the .img to a whole sector
};

// Sectors that hold `bytes`.
std::int32_t SectorsFor(std::int64_t bytes);

// Lengths are -1 for a file that is missing or not an ordinary file. Throws
// kerb::Error for what cannot be appended: a missing or empty source, a
// missing archive file, a .dir that is not whole records, the 2 GiB limits.
AppendPlan PlanAppend(const std::filesystem::path& src, std::int64_t srcLen, const std::filesystem::path& img,
                      std::int64_t imgLen, const std::filesystem::path& dir, std::int64_t dirLen, bool dirWasPartial);

}  // namespace kerb
