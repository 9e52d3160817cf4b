// A string table of the core resource bundle ("<code>.lproj/Localizable.json"). It round-trips like
// every stored document, and filling its texts never reads past them: a text without "%" comes out
// as written.

#include <map>
#include <string>

#include "JsonRoundTrip.hpp"
#include "TovraCore/engine/Localizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    fuzz::checkJsonRoundTrip<std::map<std::string, std::string>>(text);
    const auto table = json::decodeDocument<std::map<std::string, std::string>>(text);
    if (!table) {
        return 0;
    }
    for (const auto& [key, value] : *table) {
        const std::string filled = Localizer::format(value, {key, "%@"});
        if (value.find('%') == std::string::npos) {
            check(filled == value, "a text without placeholders comes out as written");
        }
    }
    return 0;
}
