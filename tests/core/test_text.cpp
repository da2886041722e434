/*
 * Checks the text helpers on in-memory strings: trimming and splitting, ASCII case folding, list
 * order, and the escaping of control characters. Most checks are tables whose loop passes the
 * case's name to the failure message, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include "core/text.h"

using namespace kerb;

// Helpers of exactly this signature fit the table. The texts are std::string, not char pointers,
// because some hold NULs in the middle.
struct TextCase {
    const char* name;
    std::string (*fn)(std::string_view);
    std::string in;
    std::string out;
};

TEST(TextHelpers, TableOfCases) {
    // Texts with NULs are built with an explicit length, as a bare literal would end at the first
    // one. "\x10" "c" is split because a hex escape takes every hex digit after it, and c is one.
    const TextCase cases[] = {
        {"StripNulls drops NUL and code 16 anywhere", StripNulls, std::string("a\0b\x10" "c\0", 6), "abc"},
        {"StripNulls of only NULs", StripNulls, std::string("\0\0\x10", 3), ""},
        {"SpacesToNulls keeps length", SpacesToNulls, "a b  c", std::string("a\0b\0\0c", 6)},
        {"FirstField after leading spaces, at a comma", FirstField, "  ABC, 12", "ABC"},
        {"FirstField at a space", FirstField, "ABC 12", "ABC"},
        {"FirstField whole text", FirstField, "ABC", "ABC"},
        {"FirstField of empty", FirstField, "", ""},
        {"FirstField of spaces", FirstField, "    ", ""},
        {"FirstField of a leading comma", FirstField, ",ABC", ""},
        {"FirstField keeps a leading tab", FirstField, "\tABC 12", "\tABC"},
        {"StripTabs", StripTabs, "\tAvoid", "Avoid"},
        {"StripTabs inside", StripTabs, "A\tB", "AB"},
        {"LastPathComponent of a folder path", LastPathComponent, "C:\\data\\models\\army", "army"},
        {"LastPathComponent with forward slashes", LastPathComponent, "/opt/kw/data/models/cop", "cop"},
        {"LastPathComponent of a trailing separator", LastPathComponent, "C:\\data\\", ""},
        {"LastPathComponent without a separator", LastPathComponent, "army", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name;
}

TEST(TextHelpers, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("COP.TXD", "cop.txd"));
    EXPECT_FALSE(EqualsNoCase("cop.txd", "cop.tx"));
    // 8-bit characters are left alone rather than mangled by a locale.
    EXPECT_EQ(ToLower("\xC4" "BC"), "\xC4" "bc");
}

TEST(TextHelpers, ListOrderIgnoresCaseAndBreaksTiesExactly) {
    // By plain bytes "Cop" would come first, as C is 0x43 and a is 0x61. With case ignored, a
    // sorts before c; exact bytes decide only between texts that are otherwise equal, so "Cop"
    // precedes "cop".
    EXPECT_TRUE(ListOrderLess("army", "Cop"));
    EXPECT_TRUE(ListOrderLess("Cop", "cop"));
    EXPECT_FALSE(ListOrderLess("cop", "Cop"));
    EXPECT_FALSE(ListOrderLess("b", "B"));
}

// Names and paths reach messages and terminals: controls are escaped, letters of
// other languages are not.
TEST(TextHelpers, EscapedControlsKeepsUtf8AndEscapesEveryControl) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain", "cop.dff", "cop.dff"},
        {"C0 and DEL", std::string("a\nb\x1B[2J\x7F\0", 9), "a\\x0Ab\\x1B[2J\\x7F\\x00"},
        {"a lone C1 byte", "c\x9B.dff", "c\\x9B.dff"},
        {"a UTF-8 encoded C1 control", "a\xC2\x9B" "b", "a\\xC2\\x9Bb"},
        {"two-byte letters", "/home/\xC5\x81ukasz/Gry/\xC3\xA9", "/home/\xC5\x81ukasz/Gry/\xC3\xA9"},
        {"a no-break space", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x8E\xAE", "\xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"a cut sequence ends the text", "a\xE2\x82", "a\xE2\\x82"},
        {"Latin-1 letters", "\xE9t\xE9", "\xE9t\xE9"},
    };
    // C2 9B decodes to U+009B, a control, so both its bytes are escaped, while C2 A0 is U+00A0,
    // just past the controls, and stays. In the cut E2 82 each byte stands alone: 82 lies in 80 to
    // 9F and is escaped, E2 does not and is kept.
    for (const auto& c : cases) EXPECT_EQ(EscapedControls(c.in), c.out) << c.name;
}

// A malformed sequence is no letter: its bytes count one by one, so an overlong
// form of a line feed cannot pass as a character.
TEST(TextHelpers, EscapedControlsTakesMalformedUtf8ByteByByte) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"an overlong line feed", "a\xE0\x80\x8A" "b", "a\xE0\\x80\\x8Ab"},
        {"an overlong C1 control", "\xF0\x80\x82\x9B", "\xF0\\x80\\x82\\x9B"},
        {"a surrogate", "\xED\xA0\x80", "\xED\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\\x90\\x80\\x80"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    // E0 80 8A would decode to U+000A if overlong forms were accepted. Taken singly, E0 stays and
    // 80 and 8A are escaped; in the surrogate, A0 stays too, being above 9F.
    for (const auto& c : cases) EXPECT_EQ(EscapedControls(c.in), c.out) << c.name;
}

TEST(TextHelpers, SplitTokensSkipsRunsOfSeparators) {
    EXPECT_EQ(SplitTokens(" a,\t b ,,c  ", " ,\t"), (std::vector<std::string>{"a", "b", "c"}));
    // Text made only of separators gives no tokens, not one empty token.
    EXPECT_TRUE(SplitTokens(" , ", " ,").empty());
}
