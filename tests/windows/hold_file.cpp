// Holds a file open as the running game holds its archives: others may read it,
// nobody may write, rename or delete it. Writes PATH.held once the file is open
// and lets go when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::wstring file = std::filesystem::path(argv[1]).wstring();
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    const std::wstring marker = file + L".held";
    HANDLE m = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
    while (std::fgetc(stdin) != EOF) {
    }
    CloseHandle(h);
    DeleteFileW(marker.c_str());
    return 0;
}
