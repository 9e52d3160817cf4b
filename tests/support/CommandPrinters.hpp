/*
 * Gives GoogleTest a PrintTo overload for command results, command errors and command outcomes.
 * GoogleTest finds them by argument-dependent lookup in namespace tovra, so failed assertions show
 * a command's status, both streams, truncation, timeout and ending signal, an error's kind and
 * text, or whichever side an outcome holds.
 */
#pragma once

// Readable GoogleTest output for command results, errors and outcomes.

#include <ostream>

#include <gtest/gtest.h>

#include "TovraCore/engine/CommandRunning.hpp"

namespace tovra {

inline void PrintTo(const CommandResult& result, std::ostream* os) {
    *os << "{status " << result.exitStatus << ", stdout " << ::testing::PrintToString(result.stdout)
        << ", stderr " << ::testing::PrintToString(result.stderr) << (result.truncated ? ", truncated" : "")
        << (result.timedOut ? ", timed out" : "");
    if (result.endingSignal) {
        *os << ", ended by signal " << *result.endingSignal;
    }
    *os << "}";
}

inline void PrintTo(const CommandError& error, std::ostream* os) {
    // The names are indexed by the kind's integer value, so they must list every CommandError kind
    // in the enum's own order.
    static constexpr const char* kNames[] = {"toolNotFound", "toolUntrusted", "launchFailed", "cancelled"};
    *os << kNames[static_cast<int>(error.kind)] << "(" << ::testing::PrintToString(error.text) << ")";
}

// Each side goes through PrintToString, which reaches the two overloads above when T is a
// CommandResult.
template <class T>
void PrintTo(const CommandOutcome<T>& outcome, std::ostream* os) {
    *os << (outcome.hasValue() ? ::testing::PrintToString(outcome.value())
                               : ::testing::PrintToString(outcome.error()));
}

}  // namespace tovra
