#pragma once
// Drawable figures for the sample game's catalogue entries: a simple body and
// head per ped, a face per cut-scene head, in a colour and build of its own,
// so the demo and the screenshots show what the previews do.
#include <functional>
#include <string>

namespace kerb::sample {

// For Options::recordContent: a model or texture dictionary of our own making
// for each catalogue entry's record, nothing for other records.
std::function<std::string(const std::string& recordName)> FigureRecords();

}  // namespace kerb::sample
