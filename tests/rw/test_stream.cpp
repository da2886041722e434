#include <gtest/gtest.h>

#include "rw/stream.h"
#include "rwwriter.h"

using namespace kerb::rw;

TEST(RwStream, LibraryStampsOfBothEncodings) {
    struct Case {
        std::uint32_t stamp, version, build;
    } cases[] = {
        {0x00000310, 0x31000, 0},      {0x00000320, 0x32000, 0},      {0x00000302, 0x30200, 0},
        {0x0401FFFF, 0x31001, 0xFFFF}, {0x0800FFFF, 0x32000, 0xFFFF}, {0x0C02FFFF, 0x33002, 0xFFFF},
        {0x1003FFFF, 0x34003, 0xFFFF}, {0x1803FFFF, 0x36003, 0xFFFF},
    };
    for (const Case& c : cases) {
        const Version v = DecodeLibraryStamp(c.stamp);
        EXPECT_EQ(v.version, c.version) << std::hex << c.stamp;
        EXPECT_EQ(v.build, c.build) << std::hex << c.stamp;
        // 3.2 and later are written packed, as later tools write them.
        if (c.version <= 0x31000 || c.build) {
            EXPECT_EQ(EncodeLibraryStamp(c.version), c.stamp) << std::hex << c.stamp;
        }
    }
    EXPECT_EQ(VersionText(0x34003), "3.4.0.3");
}

TEST(RwStream, FindSkipsOtherChunksAndChecksSizes) {
    using namespace kerb::rwtest;
    const std::string bytes = ChunkBytes(0x7777, "junk") + ChunkBytes(kString, "name") + ChunkBytes(kStruct, U32(7));
    Cursor c(bytes);
    EXPECT_EQ(StringOf(c.Find(kString)), "name");
    Cursor s = Inside(c.Find(kStruct));
    EXPECT_EQ(s.U32(), 7u);
    EXPECT_THROW(s.U8(), CannotRead);
    EXPECT_THROW(c.Find(kStruct), CannotRead);  // nothing left

    // A chunk claiming more than its parent holds.
    std::string big = ChunkBytes(kStruct, "abcd");
    big[4] = 9;
    Cursor b(big);
    try {
        b.NextChunk();
        FAIL();
    } catch (const CannotRead& e) {
        EXPECT_NE(std::string(e.what()).find("claims 9 bytes"), std::string::npos) << e.what();
    }
    // Counts beyond what is left are refused before anything is allocated.
    Cursor n(std::string_view("12345678"));
    EXPECT_EQ(n.CheckCount(2, 4, "vertex"), 2u);
    EXPECT_THROW(n.CheckCount(3, 4, "vertex"), CannotRead);
    EXPECT_THROW(n.CheckCount(-1, 4, "vertex"), CannotRead);
    EXPECT_THROW(n.CheckCount(0x7FFFFFFF, 12, "vertex"), CannotRead);
}
