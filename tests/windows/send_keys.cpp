// Types keys into a running program's window, as a user at the keyboard would, for
// the check of the shipped kerbwright.exe under Wine (where keys sent through the X
// server do not reach a window without a window manager).
//   kerb-send-keys <title prefix> <key>...    keys: tab, enter, space, down, up, home,
//   esc, close (asks the window to close), text:<characters>, window:<title prefix>
//   (the keys after it go to that window, once it is there), or gone:<title prefix>
//   (waits until no visible window has that title, as a user waits for a progress
//   window), idle (waits until the window's program has used no processor time
//   for a second: it has finished filling its lists), or wait:<milliseconds>
// Waits up to 60 s for each window; exit 1 when one did not come or go.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    if (!IsWindowVisible(w)) return TRUE;
    wchar_t title[512];
    const int n = GetWindowTextW(w, title, 512);
    if (n >= 0 && std::wstring(title, static_cast<std::size_t>(n)).rfind(s->prefix, 0) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

void Key(HWND w, UINT vk) {
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(w, WM_KEYDOWN, vk, 1 | (scan << 16));
    if (vk == VK_RETURN || vk == VK_SPACE || vk == VK_ESCAPE || vk == VK_TAB)
        PostMessageW(w, WM_CHAR, vk == VK_RETURN ? L'\r' : vk == VK_SPACE ? L' ' : vk == VK_ESCAPE ? 27 : L'\t',
                     1 | (scan << 16));
    PostMessageW(w, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

// The processor time the program of window `w` has used, in 100 ns steps; -1 when unknown.
long long CpuTime(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return -1;
    FILETIME created, ended, kernel, user;
    const BOOL ok = GetProcessTimes(p, &created, &ended, &kernel, &user);
    CloseHandle(p);
    if (!ok) return -1;
    const auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

// Waits up to 60 s until the program of `w` has been idle for a second.
void WaitIdle(HWND w) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long long last = CpuTime(w);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long long now = CpuTime(w);
        if (now == last) return;
        last = now;
    }
}

// The visible window whose title starts with `prefix`, waited for up to 60 s.
HWND WaitFor(const std::wstring& prefix) {
    Search s{prefix};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!s.found && std::chrono::steady_clock::now() < until) {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (!s.found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!s.found) {
        std::fprintf(stderr, "kerb-send-keys: no window titled %ls...\n", prefix.c_str());
        return nullptr;
    }
    SetForegroundWindow(s.found);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return s.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kerb-send-keys <title prefix> <key>...\n");
        return 2;
    }
    HWND target = WaitFor(argv[1]);
    if (!target) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::wstring k = argv[i];
        if (k == L"tab") Key(target, VK_TAB);
        else if (k == L"enter") Key(target, VK_RETURN);
        else if (k == L"space") Key(target, VK_SPACE);
        else if (k == L"down") Key(target, VK_DOWN);
        else if (k == L"up") Key(target, VK_UP);
        else if (k == L"home") Key(target, VK_HOME);
        else if (k == L"esc") Key(target, VK_ESCAPE);
        else if (k == L"close") PostMessageW(target, WM_CLOSE, 0, 0);
        else if (k == L"idle")
            WaitIdle(target);
        else if (k.rfind(L"wait:", 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(k.substr(5))));
        else if (k.rfind(L"window:", 0) == 0) {
            if (!(target = WaitFor(k.substr(7)))) return 1;
        } else if (k.rfind(L"gone:", 0) == 0) {
            Search other{k.substr(5)};
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            do {
                other.found = nullptr;
                EnumWindows(Visit, reinterpret_cast<LPARAM>(&other));
                if (other.found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } while (other.found && std::chrono::steady_clock::now() < limit);
            if (other.found) {
                std::fprintf(stderr, "kerb-send-keys: the window %ls... stayed\n", k.substr(5).c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else if (k.rfind(L"text:", 0) == 0)
            for (wchar_t c : k.substr(5)) PostMessageW(target, WM_CHAR, c, 1);
        else {
            std::fprintf(stderr, "kerb-send-keys: unknown key %ls\n", k.c_str());
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
}
