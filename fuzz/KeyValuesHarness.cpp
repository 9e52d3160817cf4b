// "key = value" files (an emulator's config.ini and other tool data). What is read holds only
// well-formed UTF-8, no key holds "=", and writing the pairs out again reads back the same.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/FS.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto values = FS::parseKeyValues(fuzz::textOf(data, size));
    std::string written;
    for (const auto& [key, value] : values) {
        check(FS::isValidUtf8(key) && FS::isValidUtf8(value), "keys and values are well-formed UTF-8");
        check(key.find('=') == std::string::npos, "no key holds =");
        check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos,
              "no key or value spans lines");
        written += key + " = " + value + "\n";
    }
    check(FS::parseKeyValues(written) == values, "the pairs written out read back the same");
    return 0;
}
