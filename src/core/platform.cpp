// The only file with platform-specific calls.
#include "platform.h"

#include <system_error>

#include "error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kerb::platform {

// Failures to open or flush are ignored, so a return does not prove that the data reached the
// disk.
void SyncFile(const std::filesystem::path& file) {
#ifdef _WIN32
    // Flushing needs a handle with write access. OPEN_EXISTING keeps a wrong path from creating an
    // empty file.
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

// Both paths must lie on the same volume, because neither branch falls back to copying.
// SafeReplaceFile meets this by keeping its work file in the target's folder.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // Write-through makes the call return only after the move has been carried out on disk.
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
    // On Linux this link points at the running binary. Where it cannot be read, the current folder
    // is the answer instead.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return p.parent_path();
#endif
}

bool IsHiddenOrSystem(const std::filesystem::path& file) {
#ifdef _WIN32
    // The query fails for a file that does not exist, and the answer is then false.
    DWORD a = GetFileAttributesW(file.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#else
    // Dot files are the hidden files of POSIX systems.
    auto name = file.filename().string();
    return !name.empty() && name[0] == '.';
#endif
}

}  // namespace kerb::platform
