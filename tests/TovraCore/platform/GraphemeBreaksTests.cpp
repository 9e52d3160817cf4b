#include <gtest/gtest.h>

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/platform/GraphemeBreaks.hpp"

namespace tovra {
namespace {

/// Where ICU's character break iterator ends each grapheme of `text`, in units.
std::vector<std::int32_t> breaksByIcu(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> breaks(
        ubrk_open(UBRK_CHARACTER, "en", text.data(), static_cast<std::int32_t>(text.size()), &status),
        ubrk_close);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<std::int32_t> ends;
    static_cast<void>(ubrk_first(breaks.get()));
    for (std::int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        ends.push_back(end);
    }
    return ends;
}

/// Where the machine ends each grapheme of `text`, in units.
std::vector<std::int32_t> breaksByMachine(const std::u16string& text) {
    const GraphemeBreaks::Reader machine = GraphemeBreaks::shared().reader();
    std::vector<std::int32_t> ends;
    GraphemeBreaks::State state = GraphemeBreaks::kBreak;
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < size;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U16_NEXT(text.data(), at, size, c);
        const GraphemeBreaks::Kind kind = machine.kindOf(static_cast<char32_t>(c));
        const GraphemeBreaks::State next =
            state == GraphemeBreaks::kBreak ? GraphemeBreaks::kBreak : machine.after(state, kind);
        if (next == GraphemeBreaks::kBreak) {
            if (start > 0) {
                ends.push_back(start);
            }
            state = machine.first(kind);
        } else {
            EXPECT_EQ(machine.keeps(state, static_cast<char32_t>(c)), next == state)
                << std::hex << static_cast<std::uint32_t>(c);
            state = next;
        }
    }
    if (size > 0) {
        ends.push_back(size);
    }
    return ends;
}

void append(std::u16string& text, char32_t c) {
    if (c >= 0x10000) {
        text += static_cast<char16_t>(U16_LEAD(c));
        text += static_cast<char16_t>(U16_TRAIL(c));
    } else {
        text += static_cast<char16_t>(c);
    }
}

// Every character, after and before each kind of character the rules tell apart, breaks where ICU breaks:
// the machine's table of kinds and its states agree with ICU for all of Unicode. The planes of letters
// and symbols are read whole; in the others (ideographs, unassigned, private use), one character of each
// block of 64.
TEST(GraphemeBreaks, EveryCharacterBreaksAsIcuBreaksItInEveryContext) {
    // Around each character: a letter, a prepended sign, Hangul jamo and syllables, a pictograph and its
    // joiner, a regional indicator, line ends and a control, a mark; a consonant and its virama, with the
    // character between them or between the virama and the next consonant.
    const std::pair<std::u16string, std::u16string> contexts[] = {
        {u"a", u"b"},
        {u"\u0600", u"b"},
        {u"\u1100", u"b"},
        {u"\u1161", u"b"},
        {u"\u11A8", u"b"},
        {u"\uAC00", u"b"},
        {u"\uAC01", u"b"},
        {u"\U0001F469\u200D", u"b"},
        {u"\U0001F1F9", u"b"},
        {u"\r", u"b"},
        {u"\u0001", u"b"},
        {u"a\u0301", u"b"},
        {u"a", u"\n"},
        {u"a", u"\u0301"},
        {u"a", u"\u200D\U0001F469"},
        {u"\u0915", u"\u094D\u0915"},
        {u"\u0915\u094D", u"\u0915"},
    };
    std::vector<char32_t> characters;
    for (char32_t c = 0; c <= GraphemeBreaks::kLastCharacter; ++c) {
        const bool whole = c < 0x20000 || (c >= 0xE0000 && c < 0xE1000);
        if (!U_IS_SURROGATE(c) && (whole || c % 64 == 0) && (c < 0x30000 || c >= 0x40000)) {
            characters.push_back(c);
        }
    }
    for (const auto& [before, after] : contexts) {
        std::u16string text;
        for (const char32_t c : characters) {
            text += before;
            append(text, c);
            text += after;
        }
        EXPECT_EQ(breaksByMachine(text), breaksByIcu(text))
            << "between U+" << std::hex << int(before[0]) << " and U+" << int(after[0]);
    }
}

// A run of marks of any classes, a variation selector and a grapheme joiner among them, leaves the
// machine in one state: reading it is a bit of a table for each.
TEST(GraphemeBreaks, MarksOfEveryClassKeepTheStateAfterALetter) {
    const GraphemeBreaks::Reader machine = GraphemeBreaks::shared().reader();
    const GraphemeBreaks::State afterLetter =
        machine.after(machine.first(machine.kindOf(U'x')), machine.kindOf(0x0301));
    ASSERT_NE(afterLetter, GraphemeBreaks::kBreak);
    for (const char32_t mark :
         {0x0300, 0x0316, 0x0345, 0x034F, 0x05B0, 0x0E34, 0x1DC0, 0x20D0, 0xFE0F, 0xFE20}) {
        EXPECT_TRUE(machine.keeps(afterLetter, mark)) << std::hex << static_cast<std::uint32_t>(mark);
        EXPECT_EQ(machine.after(afterLetter, machine.kindOf(mark)), afterLetter)
            << std::hex << static_cast<std::uint32_t>(mark);
    }
    EXPECT_FALSE(machine.keeps(afterLetter, U'x'));
    EXPECT_EQ(machine.after(afterLetter, machine.kindOf(U'x')), GraphemeBreaks::kBreak);
}

// The kinds of a block are asked of ICU by the first thread that reads one of its characters; threads
// that read the same blocks at once all get the kinds one thread alone gets.
TEST(GraphemeBreaks, ThreadsReadingNewBlocksAtOnceGetTheSameKinds) {
    // Plane 3 (ideographs and unassigned), which no other test reads.
    std::vector<char32_t> characters;
    for (char32_t c = 0x30000; c < 0x40000; c += 7) {
        characters.push_back(c);
    }
    const GraphemeBreaks::Reader machine = GraphemeBreaks::shared().reader();
    std::vector<std::vector<GraphemeBreaks::Kind>> seen(4);
    std::vector<std::thread> threads;
    for (auto& kinds : seen) {
        threads.emplace_back([&characters, &kinds, machine] {
            for (const char32_t c : characters) {
                kinds.push_back(machine.kindOf(c));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<GraphemeBreaks::Kind> alone;
    for (const char32_t c : characters) {
        alone.push_back(machine.kindOf(c));
    }
    for (const auto& kinds : seen) {
        EXPECT_EQ(kinds, alone);
    }
}

}  // namespace
}  // namespace tovra
