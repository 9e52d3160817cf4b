// The texts read from /proc: a process's command line, the target of its exe link, and a sandboxed
// application's .flatpak-info. Arguments are well-formed UTF-8 and, for well-formed input, joined
// back they give the bytes they came from; an application id holds only its allowed characters.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/ProcFS.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);

    const auto arguments = ProcFS::parseCommandLine(text);
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        check(FS::isValidUtf8(arguments[i]), "arguments are well-formed UTF-8");
        joined += (i > 0 ? std::string(1, '\0') : std::string()) + arguments[i];
    }
    if (FS::isValidUtf8(text)) {
        const auto withoutLastNul = text.ends_with('\0') ? text.substr(0, text.size() - 1) : text;
        check(joined == withoutLastNul, "the arguments are the bytes between the NULs");
    }

    const std::string executable = ProcFS::executablePathFromLink(text);
    check(text == executable || text == executable + " (deleted)", "only the kernel's suffix is dropped");

    if (const auto id = ProcFS::parseFlatpakAppID(text)) {
        check(!id->empty() && id->size() <= 255, "application ids are 1 to 255 characters");
        for (const char c : *id) {
            check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-',
                  "application ids hold letters, digits, '.', '_' and '-' only");
        }
    }
    return 0;
}
