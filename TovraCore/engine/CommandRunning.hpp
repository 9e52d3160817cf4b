#pragma once

// The one way the core runs an external program: one of a closed set of tools, a list of separate
// argument texts (never a shell command line) and a time limit.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "TovraCore/model/StoredEnum.hpp"

namespace tovra {

/// The programs that may ever be run.
enum class AllowedTool { docker, tmutil };

template <>
struct EnumTexts<AllowedTool> {
    static constexpr std::array<std::string_view, 2> texts{"docker", "tmutil"};
};

/// What a finished run yields. A run stopped at its time limit is still a result.
struct CommandResult {
    /// The exit code of a child that exited; 128 + the signal number for a child killed by a signal
    /// (so a signal death is never 0).
    std::int32_t exitStatus = 0;
    /// The kept bytes of standard output, decoded as UTF-8 with invalid sequences replaced by U+FFFD.
    std::string stdout;
    /// The same for standard error.
    std::string stderr;
    /// Some output of either stream was dropped at the runner's per-stream limit.
    bool truncated = false;
    /// The run was stopped because it passed its time limit.
    bool timedOut = false;
    /// The signal that ended the child, when one did (`exitStatus` is then 128 + it).
    std::optional<int> endingSignal = std::nullopt;

    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

/// Why a run did not happen or was abandoned.
struct CommandError {
    enum class Kind {
        /// No candidate location holds a trusted executable; `text` is the tool's stored text.
        toolNotFound,
        /// A request was refused as unsafe before anything ran; `text` describes it.
        toolUntrusted,
        /// The child could not be started (or, from the Docker client, its command failed); `text`
        /// is the reason.
        launchFailed,
        /// The caller's stop token was triggered before the launch or while the child ran.
        cancelled,
    };

    Kind kind = Kind::cancelled;
    /// Empty for `cancelled`.
    std::string text;

    [[nodiscard]] static CommandError toolNotFound(std::string tool) {
        return {Kind::toolNotFound, std::move(tool)};
    }
    [[nodiscard]] static CommandError toolUntrusted(std::string description) {
        return {Kind::toolUntrusted, std::move(description)};
    }
    [[nodiscard]] static CommandError launchFailed(std::string reason) {
        return {Kind::launchFailed, std::move(reason)};
    }
    [[nodiscard]] static CommandError cancelled() { return {Kind::cancelled, {}}; }

    [[nodiscard]] bool isCancelled() const { return kind == Kind::cancelled; }

    /// Same case and, except for `cancelled`, the same text.
    friend bool operator==(const CommandError& a, const CommandError& b) {
        return a.kind == b.kind && (a.kind == Kind::cancelled || a.text == b.text);
    }
};

/// Either a value or the `CommandError` that prevented it. Runs report failure through this value
/// rather than by throwing, so that nothing is thrown across a worker thread.
template <class T>
class CommandOutcome {
public:
    CommandOutcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    CommandOutcome(CommandError error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool hasValue() const { return state_.index() == 0; }
    [[nodiscard]] bool isCancelled() const { return !hasValue() && error().isCancelled(); }

    /// Precondition: `hasValue()` (otherwise std::bad_variant_access).
    [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
    [[nodiscard]] T& value() & { return std::get<0>(state_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] const T& operator*() const& { return value(); }
    [[nodiscard]] const T* operator->() const { return &value(); }

    /// Precondition: `!hasValue()`.
    [[nodiscard]] const CommandError& error() const { return std::get<1>(state_); }

    friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;

private:
    std::variant<T, CommandError> state_;
};

/// A time limit in seconds.
using CommandTimeout = std::chrono::duration<double>;

/// Runs allowed tools. Implementations keep no per-run state and may be used by several threads at
/// once (the adapters of one scan run concurrently).
class CommandRunning {
public:
    virtual ~CommandRunning() = default;

    /// The absolute, resolved path at which `run` would start `tool`; absent exactly when `run` would
    /// fail with `toolNotFound`.
    [[nodiscard]] virtual std::optional<std::string> executablePath(AllowedTool tool) const = 0;

    /// Runs `tool` with `arguments` (without the program name; each element reaches the child as one
    /// argument) and blocks until the child has ended and its output is collected. A child still
    /// running at `timeout` is stopped and yields a result with `timedOut` set. Errors:
    /// `toolNotFound`, `launchFailed`, and `cancelled` when `stop` is triggered before the launch or
    /// while the child runs (a run that already timed out stays a timed-out result). A non-zero exit
    /// status, standard-error output, truncation and a time-out are results for the caller to judge.
    [[nodiscard]] virtual CommandOutcome<CommandResult> run(AllowedTool tool,
                                                            const std::vector<std::string>& arguments,
                                                            CommandTimeout timeout,
                                                            std::stop_token stop) const = 0;
};

}  // namespace tovra
