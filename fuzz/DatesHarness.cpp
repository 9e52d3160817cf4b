// ISO 8601 dates of the stored records. A date that reads has whole seconds and reads back the
// same from the text it is written as.

#include "FuzzCheck.hpp"
#include "TovraCore/platform/Date.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto date = parseIso8601(fuzz::textOf(data, size));
    if (!date) {
        return 0;
    }
    check(wholeSeconds(*date) == *date, "stored dates have whole seconds");
    const std::string text = formatIso8601(*date);
    check(text.size() == 20 && text.ends_with('Z'), "dates are written as YYYY-MM-DDTHH:MM:SSZ");
    check(parseIso8601(text) == date, "a written date reads back the same");
    check(compactUtcStamp(*date).size() == 16, "file-name stamps are YYYYMMDDTHHMMSSZ");
    return 0;
}
