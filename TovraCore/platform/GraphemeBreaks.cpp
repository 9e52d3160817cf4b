#include "TovraCore/platform/GraphemeBreaks.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace tovra {
namespace {

/// What the grapheme rules ask of a character: its Grapheme_Cluster_Break value, whether it is
/// Extended_Pictographic, and its part in an Indic conjunct.
struct CharacterKind {
    UGraphemeClusterBreak gcb = U_GCB_OTHER;
    bool pictographic = false;
    /// A consonant of a script whose virama joins it to the next consonant.
    bool linkingConsonant = false;
    bool virama = false;
    /// A combining mark (Extend with a combining class) or a zero-width joiner, which may stand
    /// between a consonant, its virama and the next consonant.
    bool conjunctExtend = false;

    friend bool operator==(const CharacterKind&, const CharacterKind&) = default;
};

/// The properties of a character the rules ask for, as one number: its Grapheme_Cluster_Break value,
/// whether it is Extended_Pictographic, whether its canonical combining class is not 0, whether it is a
/// linking consonant and whether it is a virama. `kindOfProperties` makes a `CharacterKind` of it.
std::size_t propertiesOf(UChar32 c) {
    const auto gcb = static_cast<std::size_t>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
    const bool pictographic = u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
    const bool combining = u_getCombiningClass(c) != 0;
    const bool virama =
        c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
    bool linkingConsonant = false;
    if (c >= 0x0900 && c <= 0x0D7F &&
        u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_CONSONANT) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        linkingConsonant = script == USCRIPT_DEVANAGARI || script == USCRIPT_BENGALI ||
                           script == USCRIPT_GUJARATI || script == USCRIPT_ORIYA ||
                           script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM;
    }
    return gcb << 4 | std::size_t{pictographic} << 3 | std::size_t{combining} << 2 |
           std::size_t{linkingConsonant} << 1 | std::size_t{virama};
}

/// How many numbers `propertiesOf` can give.
std::size_t propertiesCount() {
    return (static_cast<std::size_t>(u_getIntPropertyMaxValue(UCHAR_GRAPHEME_CLUSTER_BREAK)) + 1) << 4;
}

CharacterKind kindOfProperties(std::size_t properties) {
    const auto gcb = static_cast<UGraphemeClusterBreak>(properties >> 4);
    const bool combining = (properties & 4) != 0;
    return {.gcb = gcb,
            .pictographic = (properties & 8) != 0,
            .linkingConsonant = (properties & 2) != 0,
            .virama = (properties & 1) != 0,
            .conjunctExtend = (gcb == U_GCB_EXTEND && combining) || gcb == U_GCB_ZWJ};
}

/// The grapheme rules, read one character at a time: the definition the tables are made from.
class GraphemeRules {
public:
    explicit GraphemeRules(const CharacterKind& first) { take(first); }

    /// Whether `next` belongs to the grapheme of the characters taken so far; if so, it is taken.
    bool joins(const CharacterKind& next) {
        const UGraphemeClusterBreak a = last_;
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
                      oddRegionalIndicators_);  // GB12, GB13
        }
        if (joined) {
            take(next);
        }
        return joined;
    }

    friend bool operator==(const GraphemeRules&, const GraphemeRules&) = default;

private:
    enum class Conjunct { none, consonant, linked };

    void take(const CharacterKind& kind) {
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
        // Whether the regional indicators just taken are odd in number: only then does one more join them.
        oddRegionalIndicators_ = kind.gcb == U_GCB_REGIONAL_INDICATOR && !oddRegionalIndicators_;
        last_ = kind.gcb;
    }

    UGraphemeClusterBreak last_ = U_GCB_OTHER;
    bool inPictograph_ = false;
    bool pictographJoiner_ = false;
    Conjunct conjunct_ = Conjunct::none;
    bool oddRegionalIndicators_ = false;
};

/// The grapheme rules as a machine: its states are those `GraphemeRules` reaches from any first
/// character, with states that take whatever follows alike made one (Moore's reduction), so that a run
/// of characters the rules treat alike (marks of any classes, say) stays in one state.
struct Machine {
    std::vector<std::size_t> firsts;
    /// By state, then by kind; `kNone` for a break.
    std::vector<std::vector<std::size_t>> transitions;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

Machine machineOf(const std::vector<CharacterKind>& kinds) {
    Machine machine;
    std::vector<GraphemeRules> states;
    const auto indexOf = [&states](const GraphemeRules& rules) {
        const auto found = std::find(states.begin(), states.end(), rules);
        if (found == states.end()) {
            states.push_back(rules);
            return states.size() - 1;
        }
        return static_cast<std::size_t>(found - states.begin());
    };
    for (const CharacterKind& kind : kinds) {
        machine.firsts.push_back(indexOf(GraphemeRules(kind)));
    }
    for (std::size_t state = 0; state < states.size(); ++state) {
        std::vector<std::size_t> row;
        for (const CharacterKind& kind : kinds) {
            GraphemeRules rules = states[state];
            row.push_back(rules.joins(kind) ? indexOf(rules) : Machine::kNone);
        }
        machine.transitions.push_back(std::move(row));
    }

    // Moore's reduction: states are told apart only by where each kind leads them.
    std::vector<std::size_t> classOf(states.size(), 0);
    std::size_t classes = 1;
    for (;;) {
        std::map<std::vector<std::size_t>, std::size_t> signatures;
        std::vector<std::size_t> refined(states.size());
        for (std::size_t state = 0; state < states.size(); ++state) {
            std::vector<std::size_t> signature{classOf[state]};
            for (const std::size_t next : machine.transitions[state]) {
                signature.push_back(next == Machine::kNone ? Machine::kNone : classOf[next]);
            }
            refined[state] = signatures.emplace(std::move(signature), signatures.size()).first->second;
        }
        classOf = std::move(refined);
        if (signatures.size() == classes) {
            break;
        }
        classes = signatures.size();
    }
    Machine reduced;
    for (const std::size_t first : machine.firsts) {
        reduced.firsts.push_back(classOf[first]);
    }
    reduced.transitions.resize(classes);
    for (std::size_t state = 0; state < states.size(); ++state) {
        std::vector<std::size_t>& row = reduced.transitions[classOf[state]];
        if (!row.empty()) {
            continue;
        }
        for (const std::size_t next : machine.transitions[state]) {
            row.push_back(next == Machine::kNone ? Machine::kNone : classOf[next]);
        }
    }
    return reduced;
}

}  // namespace

const GraphemeBreaks& GraphemeBreaks::shared() {
    static const GraphemeBreaks breaks;
    return breaks;
}

GraphemeBreaks::GraphemeBreaks() {
    // Every way the rules can see a character: any properties without a part in a conjunct, and those
    // of the letters of the scripts that have conjuncts.
    std::vector<CharacterKind> seen;
    const auto see = [&seen](const CharacterKind& kind) {
        const auto found = std::find(seen.begin(), seen.end(), kind);
        if (found != seen.end()) {
            return static_cast<std::size_t>(found - seen.begin());
        }
        seen.push_back(kind);
        return seen.size() - 1;
    };
    for (std::size_t properties = 0; properties < propertiesCount(); properties += 4) {
        see(kindOfProperties(properties));
    }
    for (UChar32 c = 0x0900; c <= 0x0D7F; ++c) {
        see(kindOfProperties(propertiesOf(c)));
    }
    const Machine machine = machineOf(seen);

    // Characters seen in ways that lead every state alike are of one kind.
    std::map<std::vector<std::size_t>, Kind> kinds;
    std::vector<Kind> kindOfWay;
    for (std::size_t way = 0; way < seen.size(); ++way) {
        std::vector<std::size_t> signature{machine.firsts[way]};
        for (const std::vector<std::size_t>& row : machine.transitions) {
            signature.push_back(row[way]);
        }
        const auto [kind, added] = kinds.emplace(std::move(signature), static_cast<Kind>(kinds.size()));
        kindOfWay.push_back(kind->second);
        if (added) {
            firsts_.push_back(static_cast<State>(machine.firsts[way]));
        }
    }
    // Properties no character has (a conjunct's part outside its scripts) are never looked up.
    for (std::size_t properties = 0; properties < propertiesCount(); ++properties) {
        const auto found = std::find(seen.begin(), seen.end(), kindOfProperties(properties));
        kindOfProperties_.push_back(found == seen.end() ? kindOfWay[0] : kindOfWay[found - seen.begin()]);
    }
    if (kinds.size() > (std::size_t{1} << kKindBits) || machine.transitions.size() >= kBreak) {
        throw std::length_error("the grapheme rules tell more kinds or states apart than their tables hold");
    }
    transitions_.assign(machine.transitions.size() << kKindBits, kBreak);
    for (std::size_t way = 0; way < seen.size(); ++way) {
        for (std::size_t state = 0; state < machine.transitions.size(); ++state) {
            const std::size_t next = machine.transitions[state][way];
            if (next != Machine::kNone) {
                transitions_[(state << kKindBits) | kindOfWay[way]] = static_cast<State>(next);
            }
        }
    }
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        Block block;
        block.fill(static_cast<Kind>(kind));
        uniform_.push_back(block);
        std::vector<std::uint64_t> keeping;
        for (std::size_t state = 0; state < stateCount(); ++state) {
            keeping.push_back(transitions_[(state << kKindBits) | kind] == state ? ~std::uint64_t{0} : 0);
        }
        uniformKeeping_.push_back(std::move(keeping));
    }
}

GraphemeBreaks::Reader GraphemeBreaks::reader() const {
    Reader reader;
    reader.breaks_ = this;
    reader.blocks_ = blocks_.data();
    reader.keeping_ = keeping_.data();
    reader.firsts_ = firsts_.data();
    reader.transitions_ = transitions_.data();
    return reader;
}

const GraphemeBreaks::Kind* GraphemeBreaks::kindsOfBlock(std::size_t block) const {
    const std::lock_guard lock(mutex_);
    learn(block);
    return blocks_[block].load(std::memory_order_acquire);
}

const std::uint64_t* GraphemeBreaks::keepingOfBlock(std::size_t block) const {
    const std::lock_guard lock(mutex_);
    learn(block);
    return keeping_[block].load(std::memory_order_acquire);
}

void GraphemeBreaks::learn(std::size_t block) const {
    if (keeping_[block].load(std::memory_order_acquire) != nullptr) {
        return;  // another thread asked first
    }
    Block kinds;
    for (std::size_t n = 0; n < kBlockSize; ++n) {
        kinds[n] = kindOfProperties_[propertiesOf(static_cast<UChar32>((block << kBlockBits) | n))];
    }
    if (std::all_of(kinds.begin(), kinds.end(), [&](Kind kind) { return kind == kinds[0]; })) {
        blocks_[block].store(uniform_[kinds[0]].data(), std::memory_order_release);
        keeping_[block].store(uniformKeeping_[kinds[0]].data(), std::memory_order_release);
        return;
    }
    std::vector<std::uint64_t> keeping(stateCount(), 0);
    for (std::size_t state = 0; state < keeping.size(); ++state) {
        for (std::size_t n = 0; n < kBlockSize; ++n) {
            if (transitions_[(state << kKindBits) | kinds[n]] == state) {
                keeping[state] |= std::uint64_t{1} << n;
            }
        }
    }
    blocks_[block].store(known_.emplace_back(kinds).data(), std::memory_order_release);
    keeping_[block].store(knownKeeping_.emplace_back(std::move(keeping)).data(), std::memory_order_release);
}

}  // namespace tovra
