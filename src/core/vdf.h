#pragma once
// A small reader of Valve's text KeyValues files (libraryfolders.vdf,
// appmanifest_*.acf): quoted or bare keys and values, nested braces, the
// usual escapes, // comments and [$PLATFORM] conditions (which are skipped).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

struct VdfNode {
    std::string key;
    std::string value;              // a value node's text
    std::vector<VdfNode> children;  // an object's entries, in file order
    bool object = false;

    // The first entry named `key`, compared without regard to case as Steam
    // does; nullptr when there is none.
    const VdfNode* Find(std::string_view key) const;
};

// The top-level entries of a file as the children of an unnamed object.
// Throws kerb::Error (naming `fileName` and the line) on text it cannot read:
// an unterminated string, an unbalanced brace, a key without a value,
// nesting deeper than kVdfMaxDepth or a text longer than kVdfMaxBytes. Steam's
// library and manifest files are a few kilobytes, four levels deep.
inline constexpr int kVdfMaxDepth = 8;
inline constexpr std::size_t kVdfMaxBytes = 1u << 20;
VdfNode ParseVdf(std::string_view text, const std::string& fileName = "VDF text");

// The text form ParseVdf reads back as the same tree (quoted, escaped, tabs).
std::string WriteVdf(const VdfNode& root);

// The Steam library folders a libraryfolders.vdf lists, in its order: the old
// format's numbered entries holding a path and the new format's numbered
// objects with a "path" entry. Throws kerb::Error as ParseVdf does.
std::vector<std::string> VdfLibraryPaths(std::string_view text, const std::string& fileName = "libraryfolders.vdf");

}  // namespace kerb
