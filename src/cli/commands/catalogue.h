#pragma once
// What the catalogue commands (models, heads, switch, restore) share.
#include <iosfwd>
#include <string>

#include "cli/command.h"


namespace kerb::cli {

// Id, tab, list text; in the order of the window's lists.
void ListCatalogue(std::ostream& out, const ModelCollection& c);

// The entry of the id as the catalogue spells it, else the one entry that
// matches it without regard to case; UsageError otherwise.
const clsModel& FindEntry(const ModelCollection& c, const std::string& id, bool heads);

// Reads what the game loads into cx.state.game, for status and restore --all;
// Failure when the catalogue or the game cannot tell it.
void ReadStateOrFail(Context& cx);

// switch and restore: [--head] TARGET [WITH].
int SwitchOrRestore(Context& cx, bool restore);
void CheckSwitchWords(const Command& self, const std::vector<std::string>& args);

}  // namespace kerb::cli
