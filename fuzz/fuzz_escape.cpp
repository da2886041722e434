// The one function that makes outside text printable: whatever the bytes, what
// it gives holds no control character a terminal would act on (C0, DEL, C1 as
// a lone byte or encoded in UTF-8), keeps every byte that is none, and gives
// the same again when given its own output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_support.h"

using namespace kerb;

namespace {

// The length of a well-formed UTF-8 sequence at `i` and its code point, or 0.
std::size_t Utf8At(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    const std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool Control(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = EscapedControls(in);
    for (std::size_t i = 0; i < out.size();) {
        std::uint32_t cp = 0;
        if (const std::size_t n = Utf8At(out, i, cp)) {
            KERB_FUZZ_CHECK(!Control(cp), "an encoded control at " + std::to_string(i));
            i += n;
            continue;
        }
        KERB_FUZZ_CHECK(!Control(static_cast<unsigned char>(out[i])), "a control byte at " + std::to_string(i));
        ++i;
    }
    KERB_FUZZ_CHECK(EscapedControls(out) == out, "escaping its own output changes it");
    // Nothing but controls is changed: without escapes, the printable input is kept whole.
    bool printable = true;
    for (std::size_t i = 0; i < in.size() && printable;) {
        std::uint32_t cp = 0;
        const std::size_t n = Utf8At(in, i, cp);
        printable = n ? !Control(cp) : !Control(static_cast<unsigned char>(in[i]));
        i += n ? n : 1;
    }
    if (printable && in.find('\\') == std::string_view::npos) KERB_FUZZ_CHECK(out == in, "printable text changed");
    return 0;
}
