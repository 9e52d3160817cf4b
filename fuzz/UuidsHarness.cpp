// UUIDs of the stored records. One that reads is written as its 36-character upper-case form, the
// input in upper case, and reads back the same.

#include <cctype>
#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/model/Uuid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    const auto uuid = Uuid::parse(text);
    if (!uuid) {
        return 0;
    }
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    check(uuid->text() == upper, "a UUID is written as its input in upper case");
    check(Uuid::parse(uuid->text()) == uuid, "a written UUID reads back the same");
    return 0;
}
