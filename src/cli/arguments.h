#pragma once
// What the commands take from their words: lists, FIELD=VALUE assignments,
// numbers, choices from a list and the record a word names.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/keyed_collection.h"

namespace kerb::cli {

// A comma-separated list; an empty value is an empty list, an empty item is refused.
std::vector<std::string> SplitList(const std::string& field, const std::string& value);

// FIELD=VALUE arguments from `from` on, each field at most once, only the allowed ones.
std::map<std::string, std::string> ParseAssignments(const std::vector<std::string>& args, std::size_t from,
                                                    const std::vector<std::string>& allowed,
                                                    const std::vector<std::string>& fixed = {});

// The entry of a list of choices that `value` names, as the list spells it.
// An exact key match (case ignored) first; then an entry equal once the spaces
// at its ends are removed, as the window matches walk styles.
std::optional<std::string> Choose(const TextCollection& choices, const std::string& value);

bool HasBlankOrControl(const std::string& s);
// Strict whole decimal number (no sign) within [0, max].
std::optional<int> WholeNumber(const std::string& s, int max);
// Strict hexadecimal number within [0, max].
std::optional<int> HexNumber(const std::string& s, int max);

// The record a command names; UsageError when there is none.
template <class T>
T& Record(KeyedCollection<T>& c, const std::string& name, const std::string& what) {
    T* r = c.Find(name);
    if (!r) throw UsageError{"No " + what + " named " + name + "."};
    return *r;
}

}  // namespace kerb::cli
