#pragma once
// Named points in the file layer where tests inject a failure (or end the
// process) to show what a failing disk or a kill leaves behind.
#include <filesystem>
#include <functional>
#include <string_view>

namespace kerb::faults {

using Hook = std::function<void(std::string_view point, const std::filesystem::path& file)>;

// Installs a hook (nullptr removes it). The hook may throw kerb::Error or end the process.
void SetHook(Hook hook);
// True while a hook is installed: a caller may skip building the path.
bool Active();
// Called by the file layer before each step that changes a file.
void Check(std::string_view point, const std::filesystem::path& file);

// Installs a hook for as long as the guard lives.
class ScopedHook {
public:
    explicit ScopedHook(Hook hook) { SetHook(std::move(hook)); }
    ~ScopedHook() { SetHook(nullptr); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;
};

}  // namespace kerb::faults
