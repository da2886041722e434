/*
 * Settles by arithmetic whether and where an entry can be appended; the archive calls it both for
 * its check beforehand, dropping the plan, and for the append itself, so both apply the same
 * limits.
 */
#include "archive/appendplan.h"

#include "archive/dirrecord.h"
#include "archive/messages.h"
#include "core/error.h"
#include "core/textfile.h"

namespace kerb {

using archive_text::CannotOpen;

std::int32_t SectorsFor(std::int64_t bytes) {
    // Rounds up; the narrowing needs a bounded length, which PlanAppend checks first.
    return static_cast<std::int32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

AppendPlan PlanAppend(const std::filesystem::path& src, std::int64_t srcLen, const std::filesystem::path& img,
                      std::int64_t imgLen, const std::filesystem::path& dir, std::int64_t dirLen, bool dirWasPartial) {
    if (srcLen < 0) throw Error(CannotOpen("file", src));
    if (srcLen == 0)
        throw Error("The file " + PathText(src) + " is empty; an empty file is not put into the archive " +
                    PathText(img) + ".");
    if (srcLen >= std::int64_t(kMaxSectors) * kSectorSize)
        throw Error("The file " + PathText(src) + " is 2 GiB or larger; the archive " + PathText(img) +
                    " cannot hold it.");
    if (dirLen < 0) throw Error(CannotOpen("archive directory", dir));
    if (imgLen < 0) throw Error(CannotOpen("archive", img));
    // The flag describes the directory as loaded, dirLen the file now; a record added after a torn
    // one would start off a record boundary.
    if (dirWasPartial || dirLen % std::int64_t(kRecordSize) != 0)
        throw Error("The archive directory " + PathText(dir) + " is damaged: its length (" + std::to_string(dirLen) +
                    " bytes) is not a whole number of 32-byte records. Nothing was added to it.");
    AppendPlan p;
    const std::int64_t offset = (imgLen + kSectorSize - 1) / kSectorSize;
    p.size = SectorsFor(srcLen);
    // Compared in 64 bits before the offset is narrowed; ending exactly at kMaxSectors is allowed.
    if (offset + p.size > kMaxSectors)
        throw Error("The archive " + PathText(img) + " would grow past 2 GiB; nothing was added to it.");
    p.offset = static_cast<std::int32_t>(offset);
    // An .img one byte past 5 sectors gives offset 6 and pad kSectorSize - 1.
    p.pad = offset * kSectorSize - imgLen;
    return p;
}

}  // namespace kerb
