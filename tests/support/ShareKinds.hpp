#pragma once

// The kinds of share a test sets beside a local folder: one that never answers, bindfs that answers, and
// bindfs whose server the test stops, mounted together in a mount namespace of the test's own.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/AnsweringShare.hpp"

namespace tovra::test {

/// The two bindfs shares of `runWithShareKinds`; the test stops the second's server when it likes
/// (`stopped.fallSilent` with a patience).
struct ShareKinds {
    AnsweringShare& answering;
    AnsweringShare& stopped;
};

/// Runs `body` in a forked child with a mount namespace of its own, in which a share that never
/// answers is mounted on `dir/silent` and bindfs shows `dir/source` on `dir/answering` and on
/// `dir/stopped` (each of them an existing folder). What `body` returned, followed by "\nthe share was
/// cut off" when a watchdog had to end the silent share or let the stopped one go on (something waited
/// on it past `patience`); "bindfs did not mount" when it did not. Absent when the child could not run
/// (no root, no /dev/fuse).
[[nodiscard]] std::optional<std::string> runWithShareKinds(
    const std::string& dir, std::chrono::milliseconds patience,
    const std::function<std::string(ShareKinds&)>& body);

/// Whether `runWithShareKinds` can run here: root, /dev/fuse and bindfs.
[[nodiscard]] bool canRunWithShareKinds();

}  // namespace tovra::test
