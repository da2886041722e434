// What platform.h gives alike everywhere; the rest is in platform_posix*.cpp
// and platform_windows.cpp.
#include "platform.h"

namespace kerb::platform {

std::string Reason(const std::error_code& ec) {
    if (!ec) return "it failed";
    if (ec == std::errc::file_too_large) return "the file would grow past the size this system allows (is the disk full?)";
    if (IsDiskFull(ec)) return "the disk is full";
    return ec.message();
}

}  // namespace kerb::platform
