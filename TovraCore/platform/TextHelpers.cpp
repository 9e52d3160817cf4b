#include "TovraCore/platform/TextHelpers.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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

    /// Past the characters from `at` that lie in the block of 64 starting at `first` and are among
    /// `members` (a bit for each of its characters): all units but the last are the block's own.
    static std::size_t pastBlock(std::string_view text, std::size_t at, UChar32 first,
                                 std::uint64_t members) {
        const auto* const units = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        const auto member = [&](std::size_t i) {
            const unsigned low = units[i] ^ 0x80U;
            return low < 0x40 && ((members >> low) & 1U) != 0;
        };
        if (first < 0x80) {
            return at;
        }
        if (first < 0x800) {
            const auto lead = static_cast<unsigned char>(0xC0 | (first >> 6));
            while (size - at >= 2 && units[at] == lead && member(at + 1)) {
                at += 2;
            }
        } else if (first < 0x10000) {
            const auto lead = static_cast<unsigned char>(0xE0 | (first >> 12));
            const auto second = static_cast<unsigned char>(0x80 | ((first >> 6) & 0x3F));
            while (size - at >= 3 && units[at] == lead && units[at + 1] == second && member(at + 2)) {
                at += 3;
            }
        } else {
            const auto lead = static_cast<unsigned char>(0xF0 | (first >> 18));
            const auto second = static_cast<unsigned char>(0x80 | ((first >> 12) & 0x3F));
            const auto third = static_cast<unsigned char>(0x80 | ((first >> 6) & 0x3F));
            while (size - at >= 4 && units[at] == lead && units[at + 1] == second && units[at + 2] == third &&
                   member(at + 3)) {
                at += 4;
            }
        }
        return at;
    }

    /// Past the run of combining diacritical marks (U+0300 to U+036F, but the grapheme joiner U+034F)
    /// that starts at `at`.
    static std::size_t pastMarks(std::string_view text, std::size_t at) {
        while (at + 1 < text.size()) {
            const auto lead = static_cast<unsigned char>(text[at]);
            const auto trail = static_cast<unsigned char>(text[at + 1]);
            const bool mark = (lead == 0xCC && trail >= 0x80 && trail <= 0xBF) ||
                              (lead == 0xCD && trail >= 0x80 && trail <= 0xAF && trail != 0x8F);
            if (!mark) {
                break;
            }
            at += 2;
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

    static std::size_t pastBlock(std::u16string_view text, std::size_t at, UChar32 first,
                                 std::uint64_t members) {
        const std::size_t size = text.size();
        if (first < 0x10000) {
            const auto block = static_cast<unsigned>(first >> 6);
            while (at < size && (text[at] >> 6U) == block && ((members >> (text[at] & 63U)) & 1U) != 0) {
                ++at;
            }
            return at;
        }
        // A block of 64 lies within one lead surrogate's 1,024 characters.
        const char16_t lead = U16_LEAD(first);
        const auto trailBlock = static_cast<unsigned>(U16_TRAIL(first) >> 6);
        while (size - at >= 2 && text[at] == lead && (text[at + 1] >> 6U) == trailBlock &&
               ((members >> (text[at + 1] & 63U)) & 1U) != 0) {
            at += 2;
        }
        return at;
    }

    static std::size_t pastMarks(std::u16string_view text, std::size_t at) {
        while (at < text.size() && text[at] >= 0x300 && text[at] <= 0x36F && text[at] != 0x34F) {
            ++at;
        }
        return at;
    }
};

/// What the grapheme rules ask of a character: its Grapheme_Cluster_Break value, whether it is
/// Extended_Pictographic, and its part in an Indic conjunct.
struct Kind {
    UGraphemeClusterBreak gcb = U_GCB_OTHER;
    bool pictographic = false;
    /// A consonant of a script whose virama joins it to the next consonant.
    bool linkingConsonant = false;
    bool virama = false;
    /// A combining mark (Extend with a combining class) or a zero-width joiner, which may stand
    /// between a consonant, its virama and the next consonant.
    bool conjunctExtend = false;

    friend bool operator==(const Kind&, const Kind&) = default;
};

Kind kindOf(UChar32 c) {
    // The common characters without a look-up: below U+0300 only controls break, and © and ® are
    // pictographs; the combining diacritical marks extend (all but the grapheme joiner have a class).
    if (c < 0x300) {
        if (c == '\r' || c == '\n') {
            return {.gcb = c == '\r' ? U_GCB_CR : U_GCB_LF};
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD;
        return {.gcb = control ? U_GCB_CONTROL : U_GCB_OTHER, .pictographic = c == 0xA9 || c == 0xAE};
    }
    if (c <= 0x36F) {
        return {.gcb = U_GCB_EXTEND, .conjunctExtend = c != 0x34F};
    }
    Kind kind{
        .gcb = static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)),
        .pictographic = u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) != 0};
    kind.conjunctExtend = (kind.gcb == U_GCB_EXTEND && u_getCombiningClass(c) != 0) || kind.gcb == U_GCB_ZWJ;
    kind.virama = c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
    if (c >= 0x0900 && c <= 0x0D7F &&
        u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_CONSONANT) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        kind.linkingConsonant = script == USCRIPT_DEVANAGARI || script == USCRIPT_BENGALI ||
                                script == USCRIPT_GUJARATI || script == USCRIPT_ORIYA ||
                                script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM;
    }
    return kind;
}

/// The kind of a combining diacritical mark (U+0300 to U+036F, but the grapheme joiner U+034F), which
/// `Encoding::pastMarks` passes over.
constexpr Kind kDiacriticalKind{.gcb = U_GCB_EXTEND, .conjunctExtend = true};

/// A character's kind, as the memo below keeps it.
struct KindMemoEntry {
    UChar32 character = -1;
    Kind kind;
};

/// The kinds of the characters one cut meets: ICU is asked once per character that a run of them
/// holds, not once per character read.
class KindMemo {
public:
    /// The kind of `c`, valid until the next call.
    const Kind& of(UChar32 c) {
        if (c <= 0x36F) {
            latest_ = kindOf(c);
            return latest_;
        }
        if (!entries_) {
            entries_.emplace();
        }
        // 64 places, chosen by a multiplicative hash: neighbouring characters get places of their own.
        KindMemoEntry& entry = (*entries_)[(static_cast<std::uint32_t>(c) * 2654435761U) >> 26];
        if (entry.character != c) {
            entry = {c, kindOf(c)};
        }
        return entry.kind;
    }

private:
    Kind latest_;
    /// Made for the first character past the combining diacritical marks.
    std::optional<std::array<KindMemoEntry, 64>> entries_;
};

/// The extended grapheme cluster rules of Unicode's text segmentation (UAX #29 of Unicode 15, with the
/// Indic conjuncts of ICU's rules), fed one character after another from the start of a grapheme: they
/// tell whether the next character still belongs to it.
class GraphemeRules {
public:
    GraphemeRules() = default;
    explicit GraphemeRules(Kind first) { take(first); }

    /// Whether `next` belongs to the grapheme of the characters taken so far; if so, it is taken.
    bool joins(const Kind& next) {
        const UGraphemeClusterBreak a = last_.gcb;
        const UGraphemeClusterBreak b = next.gcb;
        const auto isControl = [](UGraphemeClusterBreak k) {
            return k == U_GCB_CONTROL || k == U_GCB_CR || k == U_GCB_LF;
        };
        bool joined = false;
        if (a == U_GCB_CR && b == U_GCB_LF) {
            joined = true;  // GB3
        } else if (isControl(a) || isControl(b)) {
            joined = false;  // GB4, GB5
        } else if (a == U_GCB_L) {
            joined = b == U_GCB_L || b == U_GCB_V || b == U_GCB_LV || b == U_GCB_LVT;  // GB6
        } else if ((a == U_GCB_LV || a == U_GCB_V) && (b == U_GCB_V || b == U_GCB_T)) {
            joined = true;  // GB7
        } else if ((a == U_GCB_LVT || a == U_GCB_T) && b == U_GCB_T) {
            joined = true;  // GB8
        }
        if (!joined && !isControl(a) && !isControl(b)) {
            joined = b == U_GCB_EXTEND || b == U_GCB_ZWJ || b == U_GCB_SPACING_MARK ||  // GB9, GB9a
                     a == U_GCB_PREPEND ||                                              // GB9b
                     (conjunct_ == Conjunct::linked && next.linkingConsonant) ||        // GB9c
                     (pictographJoiner_ && next.pictographic) ||                        // GB11
                     (a == U_GCB_REGIONAL_INDICATOR && b == U_GCB_REGIONAL_INDICATOR &&
                      regionalIndicators_ % 2 == 1);  // GB12, GB13
        }
        if (joined) {
            take(next);
        }
        return joined;
    }

    /// The same state: the rules take whatever follows alike.
    friend bool operator==(const GraphemeRules&, const GraphemeRules&) = default;

private:
    enum class Conjunct { none, consonant, linked };

    void take(const Kind& kind) {
        // A pictograph, then marks, then a joiner, joins the next pictograph.
        pictographJoiner_ = kind.gcb == U_GCB_ZWJ && inPictograph_;
        inPictograph_ = kind.pictographic || (inPictograph_ && kind.gcb == U_GCB_EXTEND);
        // A consonant, then marks, a virama and marks, joins the next consonant.
        if (kind.linkingConsonant) {
            conjunct_ = Conjunct::consonant;
        } else if (conjunct_ != Conjunct::none && kind.virama) {
            conjunct_ = Conjunct::linked;
        } else if (!kind.conjunctExtend) {
            conjunct_ = Conjunct::none;
        }
        regionalIndicators_ = kind.gcb == U_GCB_REGIONAL_INDICATOR ? regionalIndicators_ + 1 : 0;
        last_ = kind;
    }

    Kind last_;
    bool inPictograph_ = false;
    bool pictographJoiner_ = false;
    Conjunct conjunct_ = Conjunct::none;
    std::size_t regionalIndicators_ = 0;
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

/// The last characters one grapheme took: the position after each, the rules' state there and its kind.
/// Where the state after a character is the state after one a few before, the stretch between them can
/// repeat any number of times, each repeat taken alike: a dropped run of one mark, or of one joined
/// emoji, is passed over by comparing its units, and a run of other characters of the same kinds in the
/// same order by reading them without asking for their properties.
class RecentCharacters {
public:
    /// The longest stretch looked for, in characters: a joined emoji with a skin tone and a variation
    /// selector, twice over.
    static constexpr std::size_t kLongest = 8;

    /// Notes the character that ends at `at`, of `kind`, after which the rules are in state `rules`.
    void add(std::size_t at, const GraphemeRules& rules, const Kind& kind) {
        entries_[next_] = {at, rules, kind};
        next_ = (next_ + 1) % kEntries;
        size_ = std::min(size_ + 1, kEntries);
        ++sinceLook_;
    }

    /// Where the characters after the last one noted (dropped) stop repeating a stretch the rules take
    /// alike, read whole stretches at a time; that last one's end when they do not repeat one. The rules'
    /// state there is the state after the last one. Looks once per `kLongest` characters noted, so that
    /// a run of no such stretch costs little more than reading it.
    template <class Char>
    std::size_t pastRepeats(std::basic_string_view<Char> text, KindMemo& kinds) {
        const Entry& last = back(0);
        if (sinceLook_ < kLongest) {
            return last.at;
        }
        sinceLook_ = 0;
        std::size_t shortest = 0;
        for (std::size_t n = 1; n < size_; ++n) {
            const Entry& before = back(n);
            if (!(before.rules == last.rules)) {
                continue;
            }
            const std::size_t period = last.at - before.at;
            const std::size_t copies = repeatedUnits(text, last.at, period) / period;
            if (copies >= 2) {
                // The last copy is left to be read: how its last character reads may depend on the units
                // after it.
                const std::size_t past = last.at + (copies - 1) * period;
                clear();
                return past;
            }
            if (shortest == 0) {
                shortest = n;
            }
        }
        if (shortest == 0) {
            return last.at;
        }
        std::array<Kind, kLongest> cycle;
        for (std::size_t k = 0; k < shortest; ++k) {
            cycle[k] = back(shortest - 1 - k).kind;
        }
        const std::size_t past = pastSameKinds(text, last.at, {cycle.data(), shortest}, kinds);
        if (past != last.at) {
            clear();
        }
        return past;
    }

private:
    static constexpr std::size_t kEntries = kLongest + 1;

    /// Forgets them: a run was passed over.
    void clear() {
        size_ = 0;
        sinceLook_ = 0;
    }

    struct Entry {
        std::size_t at = 0;
        GraphemeRules rules;
        Kind kind;
    };

    /// The entry `n` before the last one noted.
    [[nodiscard]] const Entry& back(std::size_t n) const {
        return entries_[(next_ + kEntries - 1 - n) % kEntries];
    }

    /// Past the whole repeats of `cycle` (the kinds of a stretch the rules take alike) from `at`.
    template <class Char>
    static std::size_t pastSameKinds(std::basic_string_view<Char> text, std::size_t at,
                                     std::span<const Kind> cycle, KindMemo& kinds) {
        if (cycle.size() == 1 && cycle[0] == kDiacriticalKind) {
            at = Encoding<Char>::pastMarks(text, at);
        }
        // For each place in the cycle, the characters of a few blocks of 64 known to be of its kind, a
        // block to a slot: a run of marks of a block or two is read without a look-up.
        struct Known {
            UChar32 block = -1;
            std::uint64_t members = 0;
        };
        using KnownBlocks = std::array<Known, 8>;
        const auto slotOf = [](KnownBlocks& blocks, UChar32 c) -> Known& {
            return blocks[static_cast<std::size_t>(c >> 6) % blocks.size()];
        };
        const auto isKnown = [&](KnownBlocks& blocks, UChar32 c) {
            const Known& slot = slotOf(blocks, c);
            return slot.block == (c >> 6) && ((slot.members >> (c & 63)) & 1U) != 0;
        };
        std::array<KnownBlocks, kLongest> known{};
        constexpr std::size_t kBlockMisses = 16;
        std::size_t blockMisses = 0;
        std::size_t read = at;
        std::size_t k = 0;
        while (read < text.size()) {
            if (cycle.size() == 1) {
                // Marks of one kind, the run's most common form: as long as each is a known one, a
                // tight loop reads them.
                for (std::size_t next = read;;) {
                    const UChar32 c = Encoding<Char>::nextWellFormed(text, next);
                    if (c < 0 || !isKnown(known[0], c)) {
                        break;
                    }
                    // Marks of one block most often follow each other: their units are compared, as long
                    // as that passes over some of them.
                    if (blockMisses < kBlockMisses) {
                        const Known& slot = slotOf(known[0], c);
                        const std::size_t past =
                            Encoding<Char>::pastBlock(text, next, slot.block << 6, slot.members);
                        blockMisses += past == next ? 1 : 0;
                        next = past;
                    }
                    read = next;
                }
                at = read;
                if (read == text.size()) {
                    break;
                }
            }
            const UChar32 c = Encoding<Char>::next(text, read);
            if (!isKnown(known[k], c)) {
                if (!(kinds.of(c) == cycle[k])) {
                    break;
                }
                Known& slot = slotOf(known[k], c);
                if (slot.block != (c >> 6)) {
                    slot = {c >> 6, 0};
                }
                slot.members |= std::uint64_t{1} << (c & 63);
            }
            if (++k == cycle.size()) {
                k = 0;
                at = read;
            }
        }
        return at;
    }

    std::array<Entry, kEntries> entries_;
    std::size_t next_ = 0;
    std::size_t size_ = 0;
    std::size_t sinceLook_ = 0;
};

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
    KindMemo kinds;
    // The last characters a grapheme keeps and those it drops are noted, from this one on, afresh for
    // each grapheme that long.
    constexpr std::size_t firstNoted = kMaxJoinedCharacters + 1 - RecentCharacters::kLongest;
    std::optional<RecentCharacters> recent;
    std::size_t at = 0;
    while (at < text.size()) {
        // One grapheme: its first character and those that join it, of which so many are kept.
        const std::size_t start = at;
        GraphemeRules rules(kinds.of(E::next(text, at)));
        // Characters read one by one; past the kept ones, dropped runs are passed over uncounted.
        std::size_t count = 1;
        std::size_t kept = at;
        while (at < text.size()) {
            std::size_t after = at;
            const Kind& kind = kinds.of(E::next(text, after));
            if (!rules.joins(kind)) {
                break;
            }
            at = after;
            if (++count <= kMaxJoinedCharacters + 1) {
                kept = at;
            }
            if (count >= firstNoted) {
                if (count == firstNoted) {
                    recent.emplace();
                }
                recent->add(at, rules, kind);
                if (count > kMaxJoinedCharacters + 1) {
                    at = recent->pastRepeats(text, kinds);
                }
            }
        }
        if (!add(text.substr(start, kept - start), std::min(count, kMaxJoinedCharacters + 1)) ||
            (kept < at && !add(E::ellipsis, 1))) {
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
