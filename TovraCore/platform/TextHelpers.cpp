#include "TovraCore/platform/TextHelpers.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "TovraCore/platform/GraphemeBreaks.hpp"

namespace tovra {

std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

namespace {

/// Reading one character of UTF-8 or UTF-16, as ICU reads it (a malformed sequence or a lone surrogate
/// is one character, U+FFFD).
template <class Char>
struct Encoding;

template <>
struct Encoding<char> {
    static constexpr std::string_view ellipsis = "\u2026";

    /// The character at `at`; `at` moves past it.
    static UChar32 next(std::string_view text, std::size_t& at) {
        auto i = static_cast<std::int32_t>(at);
        UChar32 c = 0;
        U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        at = static_cast<std::size_t>(i);
        return c < 0 ? 0xFFFD : c;
    }

    /// `nextWellFormed`, reading a character without a branch on its length: a little slower where the
    /// lengths follow a pattern, much faster where they do not (marks of a block of two-unit characters
    /// and of one of three units at random, say).
    static UChar32 nextWellFormedOfAnyLength(std::string_view text, std::size_t& at) {
        if (text.size() - at < 4) {
            return nextWellFormed(text, at);
        }
        // The sequence's length by its first unit (0 where it is no first unit), its units in the low
        // bytes of `sequence`, and what a well-formed sequence of that length has: the bits that carry
        // the character, the marks of its trail units, and the least character that needs that length.
        static constexpr std::array<std::uint8_t, 32> kLengths{
            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 4, 0};
        static constexpr std::array<std::uint32_t, 8> kShifts{24, 24, 16, 8, 0};
        static constexpr std::array<std::uint32_t, 8> kPayloads{0, 0x7F, 0x1F3F, 0x0F3F3F, 0x073F3F3F};
        static constexpr std::array<std::uint32_t, 8> kTrails{0, 0, 0xC0, 0xC0C0, 0xC0C0C0};
        static constexpr std::array<std::uint32_t, 8> kTrailMarks{1, 0, 0x80, 0x8080, 0x808080};
        static constexpr std::array<std::uint32_t, 8> kLeast{0, 0, 0x80, 0x800, 0x10000};
        std::uint32_t four = 0;
        std::memcpy(&four, text.data() + at, sizeof four);
        four = __builtin_bswap32(four);
        const std::uint32_t length = kLengths[four >> 27];
        const std::uint32_t sequence = four >> kShifts[length];
        // The character's bits gathered; the trail units' marks fall out, and a one-unit character's bit 6
        // stays in the first mask.
        const std::uint32_t bits = sequence & kPayloads[length];
        const std::uint32_t c =
            (bits & 0x7F) | ((bits >> 2) & 0xFC0) | ((bits >> 4) & 0x3F000) | ((bits >> 6) & 0x1C0000);
        const bool wellFormed = ((sequence & kTrails[length]) == kTrailMarks[length]) &
                                (c >= kLeast[length]) & (c <= 0x10FFFF) & ((c >> 11) != (0xD800 >> 11));
        if (!wellFormed) {
            return -1;
        }
        at += length;
        return static_cast<UChar32>(c);
    }

    /// The well-formed character at `at`, with `at` moved past it; negative, `at` unmoved, where the
    /// text ends or the sequence there is malformed. Kept small for the loops that read long runs.
    static UChar32 nextWellFormed(std::string_view text, std::size_t& at) {
        const auto* const units = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t left = text.size() - at;
        const unsigned lead = left > 0 ? units[at] : 0x100;
        const auto trail = [&](std::size_t i) { return units[at + i] ^ 0x80U; };  // 0 to 63 when a trail
        if (lead < 0x80) {
            ++at;
            return static_cast<UChar32>(lead);
        }
        if (lead >= 0xC2 && lead < 0xE0 && left >= 2 && trail(1) < 0x40) {
            const auto c = static_cast<UChar32>(((lead & 0x1FU) << 6) | trail(1));
            at += 2;
            return c;
        }
        if (lead >= 0xE0 && lead < 0xF0 && left >= 3 && trail(1) < 0x40 && trail(2) < 0x40) {
            const auto c = static_cast<UChar32>(((lead & 0x0FU) << 12) | (trail(1) << 6) | trail(2));
            if (c < 0x800 || U_IS_SURROGATE(c)) {
                return -1;
            }
            at += 3;
            return c;
        }
        if (lead >= 0xF0 && lead < 0xF5 && left >= 4 && trail(1) < 0x40 && trail(2) < 0x40 &&
            trail(3) < 0x40) {
            const auto c =
                static_cast<UChar32>(((lead & 0x07U) << 18) | (trail(1) << 12) | (trail(2) << 6) | trail(3));
            if (c < 0x10000 || c > 0x10FFFF) {
                return -1;
            }
            at += 4;
            return c;
        }
        return -1;
    }

    /// Where the character that ends at `at` starts, in a stretch of well-formed characters.
    static std::size_t previousStart(std::string_view text, std::size_t at) {
        do {
            --at;
        } while ((static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80);
        return at;
    }

    /// Past the well-formed characters from `at` that lie in the 128 starting at `first` (a multiple of
    /// 128, at least U+0080) and whose bits are set in `members` (the first 64, then the others): all
    /// units but the last are the same for the 64 characters of a block, and all but the last two for
    /// the 128.
    static std::size_t pastPair(std::string_view text, std::size_t at, char32_t first,
                                const std::array<std::uint64_t, 2>& members) {
        const auto* const units = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        // Whether the unit at `i` is a trail unit whose character is a member, the unit before it telling
        // which block of the two it is in.
        const auto member = [&](std::size_t i) {
            const unsigned low = units[i] ^ 0x80U;
            return low < 0x40 && ((members[units[i - 1] & 1U] >> low) & 1U) != 0;
        };
        if (first < 0x800) {
            const unsigned lead = 0xC0 | (first >> 6);
            while (size - at >= 2 && (units[at] | 1U) == (lead | 1U) && member(at + 1)) {
                at += 2;
            }
        } else if (first < 0x10000) {
            const unsigned lead = 0xE0 | (first >> 12);
            const unsigned second = 0x80 | ((first >> 6) & 0x3F);
            while (size - at >= 3 && units[at] == lead && (units[at + 1] | 1U) == (second | 1U) &&
                   member(at + 2)) {
                at += 3;
            }
        } else {
            const unsigned lead = 0xF0 | (first >> 18);
            const unsigned second = 0x80 | ((first >> 12) & 0x3F);
            const unsigned third = 0x80 | ((first >> 6) & 0x3F);
            while (size - at >= 4 && units[at] == lead && units[at + 1] == second &&
                   (units[at + 2] | 1U) == (third | 1U) && member(at + 3)) {
                at += 4;
            }
        }
        return at;
    }
};

template <>
struct Encoding<char16_t> {
    static constexpr std::u16string_view ellipsis = u"\u2026";

    static UChar32 next(std::u16string_view text, std::size_t& at) {
        auto i = static_cast<std::int32_t>(at);
        UChar32 c = 0;
        U16_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        at = static_cast<std::size_t>(i);
        return U_IS_SURROGATE(c) ? 0xFFFD : c;
    }

    static UChar32 nextWellFormedOfAnyLength(std::u16string_view text, std::size_t& at) {
        return nextWellFormed(text, at);
    }

    static UChar32 nextWellFormed(std::u16string_view text, std::size_t& at) {
        if (at >= text.size()) {
            return -1;
        }
        const char16_t unit = text[at];
        if (!U16_IS_SURROGATE(unit)) {
            ++at;
            return unit;
        }
        if (U16_IS_LEAD(unit) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1])) {
            const UChar32 c = U16_GET_SUPPLEMENTARY(unit, text[at + 1]);
            at += 2;
            return c;
        }
        return -1;
    }

    static std::size_t previousStart(std::u16string_view text, std::size_t at) {
        --at;
        return U16_IS_TRAIL(text[at]) ? at - 1 : at;
    }

    static std::size_t pastPair(std::u16string_view text, std::size_t at, char32_t first,
                                const std::array<std::uint64_t, 2>& members) {
        const std::size_t size = text.size();
        const std::uint64_t low = members[0];
        const std::uint64_t high = members[1];
        const auto member = [&](char16_t unit) {
            return (((unit & 64U) != 0 ? high : low) >> (unit & 63U) & 1U) != 0;
        };
        if (first < 0x10000) {
            for (; at < size; ++at) {
                // Below `first`, the offset wraps round to beyond the 128.
                const std::uint32_t offset = static_cast<std::uint32_t>(text[at]) - first;
                if (offset >= 128 || (((offset < 64 ? low : high) >> (offset & 63U)) & 1U) == 0) {
                    break;
                }
            }
            return at;
        }
        // 128 characters lie within one lead surrogate's 1,024.
        const char16_t lead = U16_LEAD(first);
        const auto trailPair = static_cast<char16_t>(U16_TRAIL(first) >> 7);
        while (size - at >= 2 && text[at] == lead && (text[at + 1] >> 7U) == trailPair &&
               member(text[at + 1])) {
            at += 2;
        }
        return at;
    }
};

/// How many units of `text` from `at` on repeat the `period` units before `at` (each equal to the unit
/// `period` before it).
template <class Char>
std::size_t repeatedUnits(std::basic_string_view<Char> text, std::size_t at, std::size_t period) {
    const Char* const from = text.data() + at;
    const Char* const before = from - period;
    const std::size_t end = text.size() - at;
    // The first two periods unit by unit: most stretches differ at once, and fewer than two say nothing.
    std::size_t same = 0;
    const std::size_t first = std::min(end, 2 * period);
    while (same < first && from[same] == before[same]) {
        ++same;
    }
    if (same < first) {
        return same;
    }
    // Then in growing blocks, which memcmp compares many units at a time.
    std::size_t block = 64;
    while (same < end) {
        const std::size_t count = std::min(block, end - same);
        const Char* const part = from + same;
        if (std::memcmp(part, before + same, count * sizeof(Char)) != 0) {
            return same +
                   static_cast<std::size_t>(std::mismatch(part, part + count, before + same).first - part);
        }
        same += count;
        block = std::min<std::size_t>(block * 2, std::size_t{1} << 16);
    }
    return same;
}

/// The longest stretch whose repeats are passed over by comparing units, in characters: a joined emoji
/// with a skin tone and a variation selector, twice over.
constexpr std::size_t kLongestStretch = 8;
/// How far into a run, in units, repeats are first looked for, and the longest wait between looks that
/// find none: a run without repeats is looked at less and less often, so that it costs little more than
/// reading it.
constexpr std::size_t kFirstLookUnits = 16;
constexpr std::size_t kLongestWaitUnits = 4096;
/// How many times a run tries in vain to pass over characters of 128 by comparing their units before it
/// stops trying.
constexpr std::size_t kPairMisses = 16;

/// Past the whole repeats, all but the last, of a stretch of a multiple of `step` characters (at most
/// `kLongestStretch`) that ends at `at`; `at` when there is none. The characters from `start` to `at`
/// are well-formed, and the machine's state after each is the state `step` characters on: so the state
/// after each repeat is the state at `at`.
template <class Char>
std::size_t pastRepeats(std::basic_string_view<Char> text, std::size_t start, std::size_t at,
                        std::size_t step) {
    std::size_t from = at;
    for (std::size_t n = 1; n <= kLongestStretch && from > start; ++n) {
        from = Encoding<Char>::previousStart(text, from);
        if (n % step != 0) {
            continue;
        }
        const std::size_t period = at - from;
        const std::size_t copies = repeatedUnits(text, at, period) / period;
        if (copies >= 2) {
            // The last copy is left to be read: how its last character reads may depend on the units
            // after it.
            return at + (copies - 1) * period;
        }
    }
    return at;
}

/// When to look for repeats in a run, in units: soon at first, then less and less often while none
/// are found, and soon again after some were passed over.
class Looks {
public:
    explicit Looks(std::size_t at) : next_(at + kFirstLookUnits) {}

    [[nodiscard]] bool due(std::size_t at) const { return at >= next_; }

    /// After a look from `at` that reached `past`.
    void looked(std::size_t at, std::size_t past) {
        wait_ = past == at ? std::min(wait_ * 2, kLongestWaitUnits) : kFirstLookUnits;
        next_ = past + wait_;
    }

private:
    std::size_t next_;
    std::size_t wait_ = kFirstLookUnits;
};

/// Past the characters from `at` that leave the machine in `state` (marks after marks, say, the most
/// common long run): one bit of a table for each. Repeats of a stretch are passed over by comparing
/// units; once a look has found none, so are the characters of 128 that follow each other (a varied run
/// of one or two blocks' marks), as long as that passes over some.
template <class Char>
std::size_t pastRun(std::basic_string_view<Char> text, std::size_t at, GraphemeBreaks::State state,
                    const GraphemeBreaks::Reader breaks) {
    using E = Encoding<Char>;
    const std::size_t start = at;
    Looks looks(at);
    std::size_t pairMisses = kPairMisses;
    for (;;) {
        std::size_t after = at;
        const UChar32 c = E::nextWellFormedOfAnyLength(text, after);
        if (c < 0 || !breaks.keeps(state, static_cast<char32_t>(c))) {
            return at;
        }
        at = after;
        if (looks.due(at)) {
            const std::size_t past = pastRepeats(text, start, at, 1);
            looks.looked(at, past);
            pairMisses = past == at ? std::min(pairMisses, kPairMisses - 1) : kPairMisses;
            at = past;
        } else if (pairMisses < kPairMisses && c >= 0x80) {
            const auto first = static_cast<char32_t>(c) & ~char32_t{0x7F};
            const std::size_t past = E::pastPair(
                text, at, first, {breaks.keeping(state, first), breaks.keeping(state, first | 0x40)});
            pairMisses += past == at ? 1 : 0;
            at = past;
        }
    }
}

/// Past the characters from `at` that take the machine round `cycle` (from `cycle[0]`, the state at
/// `at`, to `cycle[1]` and on, back to `cycle[0]`), such as the consonants and viramas of a conjunct or
/// the pictographs and joiners of a joined emoji; `state` is left the state where they stop. Each
/// character is checked against the state it must lead to, which is known before it is read. Repeats of
/// a stretch are passed over by comparing units. The characters' lengths follow the cycle, so they are
/// read with a branch on their length.
template <class Char>
std::size_t pastCycle(std::basic_string_view<Char> text, std::size_t at,
                      std::span<const GraphemeBreaks::State> cycle, GraphemeBreaks::State& state,
                      const GraphemeBreaks::Reader breaks) {
    using E = Encoding<Char>;
    const std::size_t start = at;
    Looks looks(at);
    std::size_t k = 0;
    for (;;) {
        std::size_t after = at;
        const UChar32 c = E::nextWellFormed(text, after);
        const std::size_t next = k + 1 == cycle.size() ? 0 : k + 1;
        if (c < 0 || breaks.after(cycle[k], breaks.kindOf(static_cast<char32_t>(c))) != cycle[next]) {
            state = cycle[k];
            return at;
        }
        at = after;
        k = next;
        if (k == 0 && looks.due(at)) {
            const std::size_t past = pastRepeats(text, start, at, cycle.size());
            looks.looked(at, past);
            at = past;
        }
    }
}

/// The end of the grapheme whose characters up to `at` left the machine in `state`: its other
/// characters are read without keeping them. Each is looked up in two tables, until the states the
/// machine goes through repeat: a run that keeps one state, or a cycle of up to `kLongestStretch`
/// states, is then read faster (`pastRun`, `pastCycle`).
template <class Char>
std::size_t pastJoined(std::basic_string_view<Char> text, std::size_t at, GraphemeBreaks::State state,
                       const GraphemeBreaks::Reader breaks) {
    using E = Encoding<Char>;
    // The states after the last characters read one by one, the latest at `count - 1`.
    constexpr std::size_t kRecent = 2 * kLongestStretch;
    std::array<GraphemeBreaks::State, kRecent> recent{};
    std::size_t count = 0;
    const auto back = [&](std::size_t n) { return recent[(count - 1 - n) % kRecent]; };
    for (;;) {
        std::size_t after = at;
        UChar32 c = E::nextWellFormedOfAnyLength(text, after);
        if (c < 0) {
            if (at == text.size()) {
                return at;
            }
            c = E::next(text, after);
        }
        state = breaks.after(state, breaks.kindOf(static_cast<char32_t>(c)));
        if (state == GraphemeBreaks::kBreak) {
            return at;
        }
        at = after;
        recent[count % kRecent] = state;
        ++count;
        // A run in one state, after four characters in it; a cycle, after two rounds of it.
        if (count >= 4 && back(1) == state && back(2) == state && back(3) == state) {
            at = pastRun(text, at, state, breaks);
            count = 0;
            continue;
        }
        for (std::size_t period = 2; period <= kLongestStretch && 2 * period <= count; ++period) {
            std::size_t same = 0;
            while (same < period && back(same) == back(same + period)) {
                ++same;
            }
            if (same == period) {
                std::array<GraphemeBreaks::State, kLongestStretch> cycle{};
                for (std::size_t n = 0; n < period; ++n) {
                    cycle[n] = back((period - n) % period);
                }
                at = pastCycle(text, at, std::span(cycle.data(), period), state, breaks);
                count = 0;
                break;
            }
        }
    }
}

template <class Char>
std::basic_string<Char> boundedAnyText(std::basic_string_view<Char> text, std::size_t limit) {
    using E = Encoding<Char>;
    using String = std::basic_string<Char>;
    // Offsets are read as ICU reads them, in 32 bits.
    text = text.substr(0, std::min<std::size_t>(text.size(), INT32_MAX));

    String shown;
    std::size_t characters = 0;
    std::size_t fitting = 0;  // `shown`'s length after the last part that leaves room for a final "…"
    const auto add = [&](std::basic_string_view<Char> part, std::size_t count) {
        shown += part;
        characters += count;
        if (characters < limit) {
            fitting = shown.size();
        }
        return characters <= limit;
    };
    const GraphemeBreaks::Reader breaks = GraphemeBreaks::shared().reader();
    const auto kindAt = [&](std::size_t& at) {
        return breaks.kindOf(static_cast<char32_t>(E::next(text, at)));
    };
    std::size_t at = 0;
    while (at < text.size()) {
        // One grapheme: its first character and those that join it, of which so many are kept.
        const std::size_t start = at;
        GraphemeBreaks::State state = breaks.first(kindAt(at));
        std::size_t count = 1;
        while (count <= kMaxJoinedCharacters && at < text.size()) {
            std::size_t after = at;
            const GraphemeBreaks::State next = breaks.after(state, kindAt(after));
            if (next == GraphemeBreaks::kBreak) {
                break;
            }
            state = next;
            at = after;
            ++count;
        }
        const std::size_t kept = at;
        if (count > kMaxJoinedCharacters) {
            at = pastJoined(text, at, state, breaks);
        }
        if (!add(text.substr(start, kept - start), count) || (kept < at && !add(E::ellipsis, 1))) {
            break;
        }
    }
    if (characters <= limit) {
        return shown;
    }
    if (fitting == 0) {
        // Not even the first grapheme fits: it is cut inside.
        for (std::size_t count = 0; count + 1 < limit; ++count) {
            static_cast<void>(E::next(shown, fitting));
        }
    }
    shown.resize(fitting);
    return shown + String(E::ellipsis);
}

}  // namespace

std::string boundedText(std::string_view utf8, std::size_t limit) {
    return boundedAnyText(utf8, limit);
}

std::u16string boundedText(std::u16string_view utf16, std::size_t limit) {
    return boundedAnyText(utf16, limit);
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::string withSingleSlashes(std::string_view path) {
    std::string single;
    single.reserve(path.size());
    for (const char c : path) {
        if (c != '/' || !single.ends_with('/')) {
            single += c;
        }
    }
    return std::string(withoutTrailingSlashes(single));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder == "/" ? std::string_view() : folder);
    path.reserve(path.size() + 1 + name.size());
    path += '/';
    path += name;
    return path;
}

bool isBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return path.size() > 1 && path.starts_with('/');
    }
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path == folder || isBelow(path, folder);
}

std::string leadingComponents(std::string_view path, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        end = path.find('/', end + 1);
        if (end == std::string_view::npos) {
            return std::string(path);
        }
    }
    return count == 0 ? std::string("/") : std::string(path.substr(0, end));
}

}  // namespace tovra
