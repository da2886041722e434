// The only file with platform-specific calls.
#include "platform.h"

#include <cstdlib>
#include <system_error>

#include "error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kerb::platform {

void SyncFile(const std::filesystem::path& file) {
#ifdef _WIN32
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
#else
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Error("Could not replace " + to.string());
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw Error("Could not replace " + to.string() + ": " + ec.message());
#endif
}

std::filesystem::path ExecutableFolder() {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return p.parent_path();
#endif
}

bool IsHiddenOrSystem(const std::filesystem::path& file) {
#ifdef _WIN32
    DWORD a = GetFileAttributesW(file.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#else
    // Dot files are the hidden files of POSIX systems.
    auto name = file.filename().string();
    return !name.empty() && name[0] == '.';
#endif
}

std::filesystem::path HomeFolder() {
#ifdef _WIN32
    if (const wchar_t* v = _wgetenv(L"USERPROFILE"); v && *v) return std::filesystem::path(v);
#else
    if (const char* v = std::getenv("HOME"); v && *v) return std::filesystem::path(v);
#endif
    return {};
}

std::optional<std::string> ReadRegistryText(const std::string& hive, const std::string& key,
                                            const std::string& name) {
#ifdef _WIN32
    HKEY root = hive == "HKCU" ? HKEY_CURRENT_USER : hive == "HKLM" ? HKEY_LOCAL_MACHINE : nullptr;
    if (!root) return std::nullopt;
    auto wide = [](const std::string& s) { return std::filesystem::path(s).wstring(); };
    const std::wstring k = wide(key), n = wide(name);
    DWORD bytes = 0;
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes == 0)
        return std::nullopt;
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buf.data(), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    return std::filesystem::path(buf).string();
#else
    (void)hive;
    (void)key;
    (void)name;
    return std::nullopt;
#endif
}

}  // namespace kerb::platform
