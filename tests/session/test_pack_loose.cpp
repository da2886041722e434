// A build without the pack reader (the Windows build, for now) says so when
// given a pack, and still takes loose files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/textfile.h"
#include "session/pack.h"
#include "support/tempdir.h"

using namespace kerb;

TEST(PackReader, ABuildWithoutItSaysItReadsLooseFilesOnly) {
    if (CanReadPacks()) GTEST_SKIP() << "this build reads packs";
    kerb::testing::TempDir dir("kerb-pack-loose");
    const auto zip = dir.path() / "peds.zip";
    WriteWholeOrNothing(zip, std::string("PK\x03\x04", 4) + std::string(40, '\0'));
    ASSERT_TRUE(IsPackFile(zip));
    try {
        ReadPack(zip);
        ADD_FAILURE() << "the pack was read";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("This build reads loose files only"));
    }
}
