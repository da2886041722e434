// Holds a file open as the running game holds its archives: others may read it,
// nobody may write, rename or delete it. With --lock it holds a game folder's
// writer lock instead, as a second Kerbwright would. Writes PATH.held once it
// holds and lets go when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/gamelock.h"

int main(int argc, char** argv) {
    const bool lock = argc == 3 && std::strcmp(argv[1], "--lock") == 0;
    if (argc != 2 && !lock) return 2;
    const std::filesystem::path target(argv[argc - 1]);
    HANDLE h = INVALID_HANDLE_VALUE;
    std::unique_ptr<kerb::WriterLock> writer;
    if (lock) {
        writer = std::make_unique<kerb::WriterLock>(target);
    } else {
        h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
    }
    std::filesystem::path marker = target;
    marker += ".held";
    HANDLE m = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
    while (std::fgetc(stdin) != EOF) {
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    writer.reset();
    DeleteFileW(marker.c_str());
    return 0;
}
