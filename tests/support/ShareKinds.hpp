#pragma once

// The kinds of share a test sets beside a local folder: one that never answers, bindfs that answers,
// bindfs whose server the test stops, and one that answers for its root and never for a name in it,
// mounted together in a mount namespace of the test's own; and the deadlines a test gives them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "support/AnsweringShare.hpp"
#include "support/RootOnlyShare.hpp"

namespace tovra::test {

/// How long a test's job gives a share that answers: longer than any loaded machine takes to let it
/// answer. It answers at once, so no test waits for it.
inline constexpr std::chrono::milliseconds kAnsweringShareDeadline{10'000};
/// How long a test's job gives a share that does not answer (the silent share, the root-only share,
/// bindfs whose server the test stops), against which the test checks how long the job waited.
inline constexpr std::chrono::milliseconds kSilentShareDeadline{300};

/// The deadlines of a test's job among its shares: kSilentShareDeadline for the types of the shares
/// that do not answer, kAnsweringShareDeadline for every other file system.
[[nodiscard]] AnswerDeadlines shareDeadlines();

/// The shares of `runWithShareKinds` that the test may act on: it stops the second bindfs's server when
/// it likes (`stopped.fallSilent` with a patience; its type is "fuse.tovra-stopped", whose deadline in
/// `shareDeadlines` is short), and may make the root-only share fall silent altogether.
struct ShareKinds {
    AnsweringShare& answering;
    AnsweringShare& stopped;
    RootOnlyShare& rootOnly;
};

/// Runs `body` in a forked child with a mount namespace of its own, in which a share that never
/// answers is mounted on `dir/silent`, bindfs shows `dir/source` on `dir/answering` and on
/// `dir/stopped`, and a share that answers only for its root is mounted on `dir/root-only` (each of them
/// an existing folder, but for `dir/root-only`, which is made when missing). What `body` returned,
/// followed by "\nthe share was cut off" when a watchdog had to end a share that does not answer or let
/// the stopped one go on (something waited on it past `patience`); "bindfs did not mount" when it did
/// not. Absent when the child could not run (no root, no /dev/fuse).
[[nodiscard]] std::optional<std::string> runWithShareKinds(
    const std::string& dir, std::chrono::milliseconds patience,
    const std::function<std::string(ShareKinds&)>& body);

/// Whether `runWithShareKinds` can run here: root, /dev/fuse and bindfs.
[[nodiscard]] bool canRunWithShareKinds();

}  // namespace tovra::test
