// A Trash info file ("info/NAME.trashinfo"), which any program of the user may have written. The path
// it names holds no NUL byte, and written out again as this program writes info files it reads back
// the same.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    if (const auto path = trashInfoPath(text)) {
        check(path->find('\0') == std::string::npos, "a named path holds no NUL byte");
        check(trashInfoPath(trashInfoText(*path, Date{})) == path,
              "the path written out reads back the same");
    }
    if (const auto decoded = decodeTrashInfoPath(text)) {
        check(decodeTrashInfoPath(encodeTrashInfoPath(*decoded)) == decoded, "encoding undoes decoding");
    }
    return 0;
}
