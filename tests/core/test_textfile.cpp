/*
 * Checks how text is split into lines and joined again, and that SafeReplaceFile leaves either the
 * new content or the untouched old one. The replace tests put a file in a temporary folder, make
 * the save succeed or fail, then read the target's bytes and mostly look for a leftover work file.
 * Failures come from a fault hook that throws at a named step, or from folders blocking the work
 * file's names.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/faults.h"
#include "core/textfile.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WorkFileIn;
using kerb::testing::WriteFile;
using Lines = std::vector<std::string>;

TEST(LineReader, EndsLinesAtCrCrLfAndLf) {
    struct Case {
        const char* name;
        std::string content;
        Lines lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF, as the game writes", "a\nb\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"empty lines kept", "\r\n\r\na\n\n", {"", "", "a", ""}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is one line end, as the game reads it", "a\r\r\nb\r\r\n", {"a", "b"}},
        {"CRs not followed by LF each end a line", "a\r\rb", {"a", "", "b"}},
        {"empty file", "", {}},
    };
    // A final line end opens no further line: "a\nb\n" gives two lines, and an empty file gives
    // none. In "a\r\rb" the second CR ends an empty line, but in "a\r\r\nb" the LF joins both CRs
    // into one end.
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.content), c.lines) << c.name;
}

TEST(LineWriter, EndsEveryLineWithCrLf) {
    // The last line gets its CR LF too, so splitting the result gives the same three lines back.
    EXPECT_EQ(JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinLinesCrLf({}), "");
}

TEST(LineReader, MissingFileNamesTheFile) {
    TempDir dir;
    try {
        ReadTextLines(dir / "nothere.dat");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nothere.dat"), std::string::npos);
    }
}

TEST(SafeReplace, WritesTheNewContentAndRemovesTheWorkFile) {
    TempDir dir;
    WriteFile(dir / "ped.dat", "old\n");
    SafeReplaceFile(dir / "ped.dat", "new\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "ped.dat"), "new\r\n");
    EXPECT_FALSE(WorkFileIn(dir.path(), "ped.dat"));
}

TEST(SafeReplace, AFailureAtAnyStepLeavesTheTargetByteIdentical) {
    for (const char* point : {"replace.open", "replace.write", "replace.rename"}) {
        TempDir dir;
        const std::string before = "line 1\nline 2\n";
        WriteFile(dir / "pedgrp.dat", before);
        // The hook lasts for one pass of the loop, so each step fails alone, in a fresh folder.
        faults::ScopedHook hook([&](std::string_view p, const std::filesystem::path&) {
            if (p == point) throw Error("injected failure");
        });
        try {
            SafeReplaceFile(dir / "pedgrp.dat", "something else\r\n");
            // Unlike FAIL, this does not leave the test, so the target is still checked and the
            // remaining steps still run.
            ADD_FAILURE() << point << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("pedgrp.dat"), std::string::npos) << point;
        }
        EXPECT_EQ(ReadFileBytes(dir / "pedgrp.dat"), before) << point;
        EXPECT_FALSE(WorkFileIn(dir.path(), "pedgrp.dat")) << point;
    }
}

TEST(SafeReplace, AWorkFileThatCannotBeCreatedIsReported) {
    TempDir dir;
    WriteFile(dir / "default.ide", "x\n");
    // Every name the next save will try is held by a non-empty folder, which
    // is neither opened nor removable (not even by root).
    const std::string next = WorkFileName("default.ide");
    // The work file's name ends in a dash and a counter. If it ended in -7, the stem would keep
    // the dash and the loop below would block 8 to 23. A save that tried names beyond those 16
    // could find a free one, and the expected error would not come.
    const std::string stem = next.substr(0, next.rfind('-') + 1);
    const int count = std::stoi(next.substr(next.rfind('-') + 1));
    for (int i = 1; i <= 16; ++i) std::filesystem::create_directories(dir / (stem + std::to_string(count + i)) / "blocker");
    EXPECT_THROW(SafeReplaceFile(dir / "default.ide", "y\r\n"), Error);
    EXPECT_EQ(ReadFileBytes(dir / "default.ide"), "x\n");
}
