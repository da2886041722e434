// The range copy every extracted file goes through: each way of moving the
// bytes gives the same file, zeros past the end of the source, and a link in
// the target's place is not written through; and the folder held open that
// the first run makes its files in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/platform.h"
#include "core/textfile.h"
#include "support/tempdir.h"

namespace kerb {
namespace {

namespace fs = std::filesystem;
using platform::CopyRangeToNewFile;
using platform::CopyResult;
using platform::CopyWay;
using platform::RangeSource;

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
    return s;
}

void Write(const fs::path& p, const std::string& bytes) { SafeReplaceFile(p, bytes); }

TEST(RangeCopy, EveryWayWritesTheSameBytesAndZerosPastTheEnd) {
    testing::TempDir dir;
    const std::string src = Pattern(3 * 2048 + 100);
    Write(dir / "src.img", src);
    RangeSource from(dir / "src.img");
    ASSERT_TRUE(from.IsOpen());
    EXPECT_EQ(from.Size(), static_cast<std::int64_t>(src.size()));

    struct Case {
        std::int64_t offset, length;
    };
    const Case cases[] = {{0, 2048}, {2048, 2 * 2048}, {2048, 3 * 2048}, {3 * 2048, 2048}, {5 * 2048, 2048}, {0, 0}};
    for (CopyWay way : {CopyWay::Fastest, CopyWay::CopyFileRange, CopyWay::SendFile, CopyWay::ReadWrite}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(way)) + " at " + std::to_string(c.offset) + " for " +
                         std::to_string(c.length));
            const fs::path to = dir / "out.dff";
            // A file already there is neither opened nor emptied: the copy is exclusive.
            const std::string older = "an older, longer file" + std::string(20000, 'x');
            Write(to, older);
            ASSERT_EQ(CopyRangeToNewFile(from, c.offset, c.length, to, way), CopyResult::Taken);
            EXPECT_EQ(ReadFileBytes(to), older);
            fs::remove(to);
            ASSERT_EQ(CopyRangeToNewFile(from, c.offset, c.length, to, way), CopyResult::Done);
            std::string expected = c.offset < static_cast<std::int64_t>(src.size())
                                       ? src.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.length))
                                       : std::string();
            expected.resize(static_cast<std::size_t>(c.length), '\0');
            EXPECT_EQ(ReadFileBytes(to), expected);
        }
    }
    char buf[16];
    EXPECT_EQ(from.ReadAt(static_cast<std::int64_t>(src.size()) - 4, buf, 16), 4);
    EXPECT_EQ(std::string(buf, 4), src.substr(src.size() - 4));
}

TEST(RangeCopy, ALinkInTheTargetsPlaceIsNotWrittenThrough) {
    testing::TempDir dir;
    Write(dir / "src.img", Pattern(2048));
    Write(dir / "elsewhere.txt", "keep me");
    std::error_code ec;
    fs::create_symlink(dir / "elsewhere.txt", dir / "cop.dff", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    RangeSource from(dir / "src.img");
    EXPECT_EQ(CopyRangeToNewFile(from, 0, 2048, dir / "cop.dff"), CopyResult::Taken);
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere.txt"), "keep me");
}

TEST(RangeCopy, AMissingSourceDoesNotOpen) {
    testing::TempDir dir;
    RangeSource from(dir / "missing.img");
    EXPECT_FALSE(from.IsOpen());
    EXPECT_EQ(from.Size(), -1);
}

// Length and time as std::filesystem gives them (digests kept on disk go by
// them), to the nanosecond; Missing exactly where a lookup of the length says
// there is nothing, so a path through a file or a folder is no missing file.
TEST(FileStamp, AgreesWithTheStandardLibrary) {
    testing::TempDir dir;
    Write(dir / "a.dff", Pattern(5000));
    Write(dir / "empty.txd", "");
    fs::create_directories(dir / "folder");
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30) + std::chrono::nanoseconds(123456789);
    fs::last_write_time(dir / "a.dff", when);

    const platform::FileStamp a = platform::StampOf(dir / "a.dff");
    ASSERT_EQ(a.status, platform::FileStamp::Ok);
    EXPECT_EQ(a.size, 5000u);
    EXPECT_EQ(a.time, fs::last_write_time(dir / "a.dff"));
    const platform::FileStamp empty = platform::StampOf(dir / "empty.txd");
    EXPECT_EQ(empty.status, platform::FileStamp::Ok);
    EXPECT_EQ(empty.size, 0u);

    for (const char* name : {"missing.dff", "nowhere/a.dff", "a.dff/inside", "folder"}) {
        SCOPED_TRACE(name);
        std::error_code ec;
        static_cast<void>(fs::file_size(dir / name, ec));
        ASSERT_TRUE(ec);
        const platform::FileStamp st = platform::StampOf(dir / name);
        EXPECT_NE(st.status, platform::FileStamp::Ok);
        EXPECT_EQ(st.status == platform::FileStamp::Missing, ec == std::errc::no_such_file_or_directory);
    }
}

// A folder held open: listed whole each time (what it made since included),
// its files made and flushed inside it. One that cannot be opened goes by its
// path and fails as the path does, until the path is there.
TEST(HeldFolder, ListsMakesAndFlushesInsideItOrGoesByItsPath) {
    testing::TempDir dir;
    Write(dir / "src.img", Pattern(2048));
    RangeSource from(dir / "src.img");
    fs::create_directories(dir / "cop");
    Write(dir / "cop" / "model.des", "x");
    Write(dir / "cop" / "COP.TXD", "y");
    const platform::OpenFolder cop(dir / "cop");
    auto names = [](const platform::OpenFolder& f, std::error_code* ec = nullptr) {
        std::set<std::string> out;
        const std::error_code e = f.List([&](std::string_view n) { out.insert(std::string(n)); });
        if (ec) *ec = e;
        return out;
    };
    EXPECT_EQ(names(cop), (std::set<std::string>{"COP.TXD", "model.des"}));
    EXPECT_EQ(cop.CopyRangeToNewFile(from, 0, 2048, "cop.dff"), CopyResult::Done);
    EXPECT_EQ(cop.CopyRangeToNewFile(from, 0, 2048, "model.des"), CopyResult::Taken);
    EXPECT_EQ(ReadFileBytes(dir / "cop" / "cop.dff"), Pattern(2048));
    EXPECT_EQ(ReadFileBytes(dir / "cop" / "model.des"), "x");
    EXPECT_EQ(names(cop), (std::set<std::string>{"COP.TXD", "cop.dff", "model.des"}));
    cop.StartWriteback("cop.dff");
    EXPECT_FALSE(cop.FlushFile("cop.dff"));
    EXPECT_TRUE(cop.FlushFile("missing.dff"));
    EXPECT_FALSE(cop.Flush());
    // Folders of one file system say so alike (or both do not know).
    EXPECT_EQ(cop.FileSystem(), platform::OpenFolder(dir.path()).FileSystem());
    const std::error_code whole = cop.FlushFileSystem();
    EXPECT_TRUE(!whole || whole == std::errc::not_supported) << whole.message();

    // Not held: the same listing and files, by its path.
    const platform::OpenFolder byPath(dir / "cop", false);
    EXPECT_EQ(names(byPath), names(cop));
    EXPECT_EQ(byPath.CopyRangeToNewFile(from, 0, 2048, "cop.col"), CopyResult::Done);
    EXPECT_TRUE(fs::exists(dir / "cop" / "cop.col"));
    EXPECT_EQ(byPath.FileSystem(), std::nullopt);

    const platform::OpenFolder later(dir / "later");
    std::error_code ec;
    EXPECT_TRUE(names(later, &ec).empty());
    EXPECT_TRUE(ec);
    EXPECT_EQ(later.CopyRangeToNewFile(from, 0, 2048, "army.dff"), CopyResult::CannotCreate);
    EXPECT_EQ(later.FileSystem(), std::nullopt);
    EXPECT_EQ(later.FlushFileSystem(), std::errc::not_supported);
    fs::create_directories(dir / "later");
    EXPECT_EQ(later.CopyRangeToNewFile(from, 0, 2048, "army.dff"), CopyResult::Done);
    EXPECT_EQ(names(later), (std::set<std::string>{"army.dff"}));
    EXPECT_FALSE(later.FlushFile("army.dff"));
}

}  // namespace
}  // namespace kerb

namespace kerb {
namespace {

// A library loaded late: a missing one is named in the reason, a missing function is nothing.
TEST(LateLibrary, AMissingLibraryOrFunctionIsReportedNotFollowed) {
    std::string why;
    EXPECT_EQ(platform::LoadSharedLibrary("libkerb-no-such-library.so.0", why), nullptr);
    if (platform::kWindows) GTEST_SKIP() << "Windows links what it needs";
    EXPECT_NE(why.find("libkerb-no-such-library.so.0"), std::string::npos) << why;
    why.clear();
    void* c = platform::LoadSharedLibrary("libc.so.6", why);
    ASSERT_NE(c, nullptr) << why;
    EXPECT_EQ(why, "");
    EXPECT_EQ(platform::SharedLibraryFunction(c, "kerb_no_such_function"), nullptr);
    using Length = std::size_t (*)(const char*);
    const auto length = reinterpret_cast<Length>(platform::SharedLibraryFunction(c, "strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
}

}  // namespace
}  // namespace kerb
