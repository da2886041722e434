/*
 * Tests a name first for emptiness and dots, then character by character, and last for Windows
 * device names; a separate function masks control characters for display.
 */
#include "archive/entryname.h"

#include "core/text.h"

namespace kerb {

namespace {
// The parameter is unsigned because bytes from 0x80 up would be negative in a signed char and pass
// for controls.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

bool IsSafeEntryFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (char ch : name) {
        if (IsControl(static_cast<unsigned char>(ch))) return false;
        // Separators, drive letters and the characters Windows refuses in a name.
        switch (ch) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
    }
    // Device names that Windows opens whatever the extension ("nul.dff").
    const std::string_view stem = name.substr(0, name.find('.'));
    // The device names below have three or four characters, so other lengths are done here:
    // "console.dff" passes, while "com1.dff" goes on and is refused.
    if (stem.size() != 3 && stem.size() != 4) return true;
    for (const char* d : {"CON", "PRN", "AUX", "NUL"})
        if (EqualsNoCase(stem, d)) return false;
    if (stem.size() == 4 && (EqualsNoCase(stem.substr(0, 3), "COM") || EqualsNoCase(stem.substr(0, 3), "LPT")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return false;
    return true;
}

std::string MaskedName(std::string_view name) {
    std::string out;
    for (char ch : name) out += IsControl(static_cast<unsigned char>(ch)) ? '?' : ch;
    return out;
}

}  // namespace kerb
