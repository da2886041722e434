// model.des: the name read from any description text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "models/catalogue.h"

using namespace kerb;
using namespace kerb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string name = ReadDescriptionName(input);

    // The name is one piece of the first line, never more than the text holds.
    KERB_FUZZ_CHECK(input.find(name) != std::string::npos, Quote(name));
    KERB_FUZZ_CHECK(name.find_first_of("\r\n") == std::string::npos, Quote(name));
    const auto firstLineEnd = input.find_first_of("\r\n");
    KERB_FUZZ_CHECK(input.substr(0, firstLineEnd).find(name) != std::string::npos, Quote(name));
    const auto start = input.find_first_not_of(" \t");
    const bool quoted = start != std::string::npos && input[start] == '"';
    if (quoted) {
        KERB_FUZZ_CHECK(name.find('"') == std::string::npos, Quote(name));
    } else {
        KERB_FUZZ_CHECK(name.find(',') == std::string::npos, Quote(name));
        KERB_FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.front() != '\t'), Quote(name));
        KERB_FUZZ_CHECK(name.empty() || (name.back() != ' ' && name.back() != '\t'), Quote(name));
    }
    // A name read back from "name",rest gives the same name.
    KERB_FUZZ_CHECK(name.find('"') != std::string::npos || ReadDescriptionName("\"" + name + "\",x\r\n") == name,
                    Quote(name));
    return 0;
}
