#pragma once
// A PNG file of a drawn picture: 8-bit RGB, stored without compression, so
// nothing beyond the standard library is needed to write it.
#include <string>

#include "rw/painter.h"

namespace kerb::rw {

std::string EncodePng(const RgbImage& picture);

}  // namespace kerb::rw
