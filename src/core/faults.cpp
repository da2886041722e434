/*
 * Keeps one process-wide hook and calls it at named points; with none installed, a check does
 * nothing and returns.
 */
#include "faults.h"

namespace kerb::faults {

namespace {
Hook& CurrentHook() {
    static Hook hook;
    return hook;
}
}  // namespace

void SetHook(Hook hook) { CurrentHook() = std::move(hook); }

bool Active() { return static_cast<bool>(CurrentHook()); }

void Check(std::string_view point, const std::filesystem::path& file) {
    if (auto& hook = CurrentHook()) hook(point, file);
}

}  // namespace kerb::faults
