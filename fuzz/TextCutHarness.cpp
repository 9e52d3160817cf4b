// The cut of every outside text before it is shown (a file's name, a tool's output, a stored text). The
// first byte picks the limit, the rest is the text, in UTF-8 and, read two bytes a unit, in UTF-16
// (lone surrogates included). Whatever the text: the cut has at most the limit's characters (one "…"
// where the limit is 0), cutting it again changes nothing, and it is the text cut without a limit, cut
// short, with "…" at its end. A well-formed text cut without a limit keeps the graphemes ICU's break
// iterator finds, each with its first 31 characters and "…" for the others.

#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace {

using tovra::fuzz::check;

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

/// How many characters `text` holds, as the cut counts them (a malformed sequence or a lone surrogate
/// is one).
std::size_t charactersOf(std::string_view text) {
    std::size_t count = 0;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(text.size()); ++count) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), c);
    }
    return count;
}

std::size_t charactersOf(std::u16string_view text) {
    std::size_t count = 0;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(text.size()); ++count) {
        UChar32 c = 0;
        U16_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), c);
    }
    return count;
}

/// `utf16` cut grapheme by grapheme where ICU's break iterator finds them.
std::u16string graphemesByIcu(const std::u16string& utf16) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> breaks(
        ubrk_open(UBRK_CHARACTER, "en", utf16.data(), static_cast<std::int32_t>(utf16.size()), &status),
        ubrk_close);
    check(U_SUCCESS(status), "ICU's break iterator opens");
    std::u16string cut;
    std::int32_t at = ubrk_first(breaks.get());
    for (std::int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        std::size_t count = 0;
        while (at < end) {
            const std::int32_t start = at;
            U16_FWD_1(utf16.data(), at, end);
            if (++count <= tovra::kMaxJoinedCharacters + 1) {
                cut.append(utf16, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
            }
        }
        if (count > tovra::kMaxJoinedCharacters + 1) {
            cut += u'\u2026';
        }
    }
    return cut;
}

/// The checks that hold for any text of either form.
template <class Text>
void checkCut(const Text& text, std::size_t limit, const Text& ellipsis) {
    const Text cut = tovra::boundedText(text, limit);
    // A limit of 0 gives "…" for a text that is not empty.
    check(charactersOf(cut) <= std::max<std::size_t>(limit, 1),
          "the cut keeps at most the limit's characters");
    check(tovra::boundedText(cut, limit) == cut, "cutting the cut changes nothing");
    const Text whole = tovra::boundedText(text, kUnlimited);
    if (cut != whole) {
        check(cut.size() >= ellipsis.size() && cut.ends_with(ellipsis),
              "a text cut short ends in an ellipsis");
        check(whole.starts_with(cut.substr(0, cut.size() - ellipsis.size())),
              "a text cut short is the start of the text cut without a limit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // 0 to 254 characters, or none at all.
    const std::size_t limit = data[0] == 0xFF ? kUnlimited : data[0];
    const std::string utf8(reinterpret_cast<const char*>(data + 1), size - 1);
    checkCut(utf8, limit, std::string("\u2026"));

    std::u16string units;
    for (std::size_t at = 1; at + 1 < size; at += 2) {
        units += static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    }
    checkCut(units, limit, std::u16string(u"\u2026"));

    // A well-formed text, in both forms, keeps ICU's graphemes.
    std::u16string utf16(utf8.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) {
        utf16.resize(static_cast<std::size_t>(length));
        const std::u16string expected = graphemesByIcu(utf16);
        check(tovra::boundedText(utf16, kUnlimited) == expected, "UTF-16 keeps ICU's graphemes");
        std::string expectedUtf8(expected.size() * 3, '\0');
        std::int32_t expectedLength = 0;
        u_strToUTF8(expectedUtf8.data(), static_cast<std::int32_t>(expectedUtf8.size()), &expectedLength,
                    expected.data(), static_cast<std::int32_t>(expected.size()), &status);
        check(U_SUCCESS(status), "ICU's graphemes convert back");
        expectedUtf8.resize(static_cast<std::size_t>(expectedLength));
        check(tovra::boundedText(utf8, kUnlimited) == expectedUtf8, "UTF-8 keeps ICU's graphemes");
    }
    return 0;
}
