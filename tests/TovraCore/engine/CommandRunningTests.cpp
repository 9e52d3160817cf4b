/*
 * Checks the small value types around running external commands: the allowed tools and their
 * stored names, command errors and their equality, and the outcome type that holds either a result
 * or an error.
 */
#include <gtest/gtest.h>

#include "TovraCore/engine/CommandRunning.hpp"
#include "support/CommandPrinters.hpp"

namespace tovra {
namespace {

// Exactly docker and tmutil, in that order. Parsing accepts only the exact stored text, so a
// different case or a trailing space gives no tool.
TEST(AllowedTool, StoredTextsAreExact) {
    EXPECT_EQ(allCases<AllowedTool>(), (std::array{AllowedTool::docker, AllowedTool::tmutil}));
    EXPECT_EQ(fromStoredText<AllowedTool>("tmutil"), AllowedTool::tmutil);
    EXPECT_EQ(storedText(AllowedTool::docker), "docker");
    EXPECT_FALSE(fromStoredText<AllowedTool>("Docker"));
    EXPECT_FALSE(fromStoredText<AllowedTool>("docker "));
}

TEST(CommandError, EqualityGoesByCaseAndText) {
    EXPECT_EQ(CommandError::toolNotFound("docker"), CommandError::toolNotFound("docker"));
    EXPECT_NE(CommandError::toolNotFound("docker"), CommandError::toolNotFound("tmutil"));
    EXPECT_NE(CommandError::toolNotFound("docker"), CommandError::toolUntrusted("docker"));
    EXPECT_NE(CommandError::launchFailed("x"), CommandError::toolUntrusted("x"));
    EXPECT_EQ(CommandError::cancelled(), CommandError::cancelled());
    // Cancellation carries no text, so a stray one never makes two cancellations differ.
    EXPECT_EQ((CommandError{CommandError::Kind::cancelled, "stray"}), CommandError::cancelled());
}

// A non-zero exit status and a time-out are still a value, not an error. Reading value() from an
// error outcome throws std::bad_variant_access, and an error outcome differs from an outcome
// holding false.
TEST(CommandOutcome, HoldsEitherAValueOrAnError) {
    const CommandOutcome<CommandResult> result = CommandResult{3, "out", "", false, true};
    ASSERT_TRUE(result.hasValue());
    EXPECT_FALSE(result.isCancelled());
    EXPECT_EQ(result->exitStatus, 3);
    EXPECT_TRUE(result->timedOut);

    const CommandOutcome<bool> cancelled = CommandError::cancelled();
    EXPECT_FALSE(cancelled.hasValue());
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_THROW((void)cancelled.value(), std::bad_variant_access);

    const CommandOutcome<bool> failed = CommandError::launchFailed("no");
    EXPECT_FALSE(failed.isCancelled());
    EXPECT_EQ(failed.error(), CommandError::launchFailed("no"));
    EXPECT_NE(failed, CommandOutcome<bool>(false));
}

}  // namespace
}  // namespace tovra
