#pragma once

// Where one grapheme (a letter and its marks, a flag, a joined emoji, a Hangul syllable, an Indic
// conjunct) ends and the next begins: the grapheme rules of Unicode's text segmentation, with ICU's
// joining of conjuncts, as a small state machine over the kinds of characters. Reading a character takes
// two table look-ups and one step of the machine, whatever the character, so a run of any characters is
// read in time linear in its length.
//
// A grapheme's first character puts the machine in `first(kindOf(c))`; each further character either
// joins the grapheme (`after` gives the next state) or begins the next one (`after` gives `kBreak`, and
// the new grapheme starts in `first` of that character's kind). Equal states take whatever follows
// alike: two stretches of text that start in one state and hold the same characters end in one state,
// and every state is told apart from every other by some text.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace tovra {

class GraphemeBreaks {
public:
    /// The machine's state after the characters of a grapheme read so far.
    using State = std::uint8_t;
    /// What a character is to the grapheme rules: characters of one kind are taken alike everywhere.
    using Kind = std::uint8_t;
    /// What `after` gives for a character that begins a new grapheme.
    static constexpr State kBreak = 0xFF;
    /// The last code point.
    static constexpr char32_t kLastCharacter = 0x10FFFF;

    /// The machine, made on first use and shared by every thread.
    [[nodiscard]] static const GraphemeBreaks& shared();

    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    /// Reads the machine's tables. A copy is meant to live in the loop that reads a text: the places of
    /// the tables are then the loop's own values, which it keeps at hand although each character's
    /// block is found with an acquiring load.
    class Reader {
    public:
        /// The kind of `c`, a code point up to `kLastCharacter`. The kinds of a block of 64 characters
        /// are asked of ICU the first time one of them is read, in whichever thread, and kept.
        [[nodiscard]] Kind kindOf(char32_t c) const {
            const Kind* kinds = blocks_[c >> kBlockBits].load(std::memory_order_acquire);
            if (kinds == nullptr) [[unlikely]] {
                kinds = breaks_->kindsOfBlock(c >> kBlockBits);
            }
            return kinds[c & (kBlockSize - 1)];
        }

        /// The state after a grapheme's first character, of kind `kind`.
        [[nodiscard]] State first(Kind kind) const { return firsts_[kind]; }

        /// The state after a character of kind `kind` read in state `state`: `kBreak` when the character
        /// begins a new grapheme, otherwise the state once it has joined.
        [[nodiscard]] State after(State state, Kind kind) const {
            return transitions_[(static_cast<std::size_t>(state) << kKindBits) | kind];
        }

        /// Whether `c` (a code point up to `kLastCharacter`), read in `state`, joins the grapheme and
        /// leaves the machine in `state`: true for most characters of the runs that make graphemes long
        /// (marks after marks, say), answered from a table of a bit for each character and state.
        [[nodiscard]] bool keeps(State state, char32_t c) const {
            return ((keeping(state, c) >> (c & (kBlockSize - 1))) & 1U) != 0;
        }

        /// `keeps` for each character of the block of 64 that holds `c`: a bit for each, by its place.
        [[nodiscard]] std::uint64_t keeping(State state, char32_t c) const {
            const std::uint64_t* keeping = keeping_[c >> kBlockBits].load(std::memory_order_acquire);
            if (keeping == nullptr) [[unlikely]] {
                keeping = breaks_->keepingOfBlock(c >> kBlockBits);
            }
            return keeping[state];
        }

    private:
        friend class GraphemeBreaks;

        const GraphemeBreaks* breaks_ = nullptr;
        const std::atomic<const Kind*>* blocks_ = nullptr;
        const std::atomic<const std::uint64_t*>* keeping_ = nullptr;
        const State* firsts_ = nullptr;
        const State* transitions_ = nullptr;
    };

    [[nodiscard]] Reader reader() const;

    /// How many kinds and states the rules need (about a dozen of each).
    [[nodiscard]] std::size_t kindCount() const { return firsts_.size(); }
    [[nodiscard]] std::size_t stateCount() const { return transitions_.size() >> kKindBits; }

private:
    static constexpr unsigned kBlockBits = 6;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kBlockCount = (std::size_t{kLastCharacter} >> kBlockBits) + 1;
    /// At most 2^`kKindBits` kinds: the rules tell fewer than 30 apart.
    static constexpr unsigned kKindBits = 6;
    using Block = std::array<Kind, kBlockSize>;

    GraphemeBreaks();

    /// The kinds of the characters of `block`, asked of ICU and kept.
    const Kind* kindsOfBlock(std::size_t block) const;
    /// For each state, a bit for each character of `block` that `keeps` it; made with its kinds.
    const std::uint64_t* keepingOfBlock(std::size_t block) const;
    /// Makes the kinds and the bits of `block`; called with `mutex_` held.
    void learn(std::size_t block) const;

    /// The kind of each way the rules can see a character (`CharacterKind` in the source).
    std::vector<Kind> kindOfProperties_;
    /// By kind.
    std::vector<State> firsts_;
    /// By state, then by kind: a row of 2^`kKindBits` entries for each state.
    std::vector<State> transitions_;

    /// The kinds of each block, and its bits for `keeps`, once they are known; blocks whose characters
    /// are all of one kind share those of `uniform_` and `uniformKeeping_`.
    mutable std::array<std::atomic<const Kind*>, kBlockCount> blocks_{};
    mutable std::array<std::atomic<const std::uint64_t*>, kBlockCount> keeping_{};
    mutable std::mutex mutex_;
    mutable std::deque<Block> known_;
    mutable std::deque<std::vector<std::uint64_t>> knownKeeping_;
    std::vector<Block> uniform_;
    std::vector<std::vector<std::uint64_t>> uniformKeeping_;
};

}  // namespace tovra
