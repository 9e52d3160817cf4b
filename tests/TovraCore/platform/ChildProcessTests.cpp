#include <chrono>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "TovraCore/platform/ChildProcess.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;

// A child's output ends a moment before the child itself: whoever waits for it after its pipes
// closed (the command runner, before it starts the next command) learns of its end when it comes,
// not when the wait is over.
TEST(ChildProcess, WithItsOutputClosedTheWaitEndsWithTheChild) {
    auto spawned = ChildProcess::spawn("/bin/sh", {"sh", "-c", "exec >&- 2>&-; sleep 0.2"}, {});
    ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned));
    auto& child = std::get<ChildProcess>(spawned);
    const ChildProcess::OutputSink ignore = [](ChildProcess::Stream, std::string_view) {};
    const auto started = std::chrono::steady_clock::now();
    while (child.isOutputOpen() && std::chrono::steady_clock::now() - started < 10s) {
        child.readAvailable(10ms, ignore);
    }
    ASSERT_FALSE(child.isOutputOpen());

    const auto waited = std::chrono::steady_clock::now();
    child.readAvailable(20s, ignore);
    // Generous: the child ends after 0.2 s; a wait that sleeps its whole length takes 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - waited, 10s);
    EXPECT_TRUE(child.hasEnded());
    EXPECT_EQ(child.reap(), 0);
}

}  // namespace
}  // namespace tovra
