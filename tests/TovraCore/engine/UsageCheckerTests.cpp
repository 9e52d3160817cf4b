/*
 * Tests UsageChecker's verdict for a list of process guards against a process table, and
 * DynamicGuards::owningAppRunning for cache folders. Each table-driven case builds a ProcessTable
 * marked as fully listed and compares the whole verdict: state, text key and argument. The helpers
 * fill in defaults, so each case states only what it tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovraCore/engine/DynamicGuards.hpp"
#include "TovraCore/engine/UsageChecker.hpp"

namespace tovra {
namespace {

using Match = ProcessGuard::Match;
using Scope = ProcessGuard::Scope;
using Effect = ProcessGuard::Effect;
using Args = std::vector<std::string>;

// Effect comes before scope here, unlike in ProcessGuard's own field order, so most cases can
// leave the scope at global.
ProcessGuard guard(Match match, std::string value, Effect effect = Effect::inUse, Scope scope = Scope::global,
                   std::optional<std::string> argumentContains = std::nullopt) {
    return ProcessGuard{match, std::move(value), scope, effect, std::move(argumentContains)};
}

// Every snapshot gets the same id 100; an absent field stands for information the process table
// could not provide.
ProcessInfoSnapshot snapshot(std::optional<std::string> exe, std::optional<Args> args = std::nullopt,
                             std::optional<std::string> cwd = std::nullopt,
                             std::optional<std::string> bundleID = std::nullopt) {
    return ProcessInfoSnapshot{100, std::move(exe), std::move(args), std::move(cwd), std::move(bundleID)};
}

// The default verdict is what is expected when no guard matches anything.
const UsageVerdict kInactive{};

// The name is the matched executable's last path component, or the guard's value when the process
// has no executable path.
UsageVerdict inUse(std::string name) {
    return {ProtectionState::inUse, LocalizedText{"usage.inUse", {std::move(name)}}};
}

UsageVerdict uncertain(std::string name) {
    return {ProtectionState::usageUncertain, LocalizedText{"usage.uncertain", {std::move(name)}}};
}

// This verdict carries no name, because no single process caused it.
const UsageVerdict kListUnavailable{ProtectionState::usageUncertain,
                                    LocalizedText{"usage.processListUnavailable", {}}};

TEST(UsageChecker, VerdictsForGuardsAndProcesses) {
    const auto editor = snapshot("/app/bin/editor", Args{"editor"}, "/home/al", "org.example.Editor");
    const auto code = snapshot("/usr/share/code/code", Args{"code", "--reuse"}, "/home/al");
    const auto emulator = snapshot("/opt/android/emulator/qemu/linux-x86_64/qemu-system-x86_64");
    // The bundle id alone identifies this process, so a match has to report the guard's value
    // instead of a name.
    const auto noExecutable = snapshot(std::nullopt, std::nullopt, std::nullopt, "org.example.Editor");
    // Builds the processes for the project-scoped cases, with a chosen working directory and
    // arguments.
    const auto gradle = [](std::optional<std::string> cwd, std::optional<Args> args) {
        return snapshot("/usr/lib/jvm/bin/java", std::move(args), std::move(cwd));
    };
    // With project scope, a match counts as in use only if the process is shown to work inside the
    // project root.
    const auto projectGuard = guard(Match::executableName, "java", Effect::inUse, Scope::project);

    struct Case {
        const char* name;
        std::vector<ProcessGuard> guards;
        std::optional<std::string> projectRoot;
        std::vector<ProcessInfoSnapshot> processes;
        UsageVerdict expected;
    };
    // In the guard-order cases, inUse beats uncertain wherever it appears. Among equals, the
    // earliest guard decides, not the earliest process: with processes {code, editor} and two
    // uncertain guards for editor and then code, the verdict names editor. For project scope,
    // "/pq" is no child of "/p", and a trailing slash on the root still matches. An argument
    // ending in the root counts. With no working directory, no arguments or no root, the result is
    // uncertain rather than inactive.
    const std::vector<Case> cases{
        {"no guards", {}, std::nullopt, {editor, code}, kInactive},
        {"no processes", {guard(Match::executableName, "code")}, std::nullopt, {}, kInactive},
        {"bundle id",
         {guard(Match::bundleID, "org.example.Editor")},
         std::nullopt,
         {code, editor},
         inUse("editor")},
        {"bundle id is case-sensitive",
         {guard(Match::bundleID, "org.example.editor")},
         std::nullopt,
         {editor},
         kInactive},
        {"executable name",
         {guard(Match::executableName, "code")},
         std::nullopt,
         {editor, code},
         inUse("code")},
        {"executable name is the whole last component",
         {guard(Match::executableName, "cod")},
         std::nullopt,
         {code},
         kInactive},
        {"path contains",
         {guard(Match::executablePathContains, "qemu-system-", Effect::uncertain)},
         std::nullopt,
         {emulator},
         uncertain("qemu-system-x86_64")},
        {"no executable: the guard's value names it",
         {guard(Match::bundleID, "org.example.Editor")},
         std::nullopt,
         {noExecutable},
         inUse("org.example.Editor")},
        {"in use wins over an earlier uncertain",
         {guard(Match::executableName, "editor", Effect::uncertain), guard(Match::executableName, "code")},
         std::nullopt,
         {editor, code},
         inUse("code")},
        {"the first in use stays",
         {guard(Match::executableName, "code"), guard(Match::executableName, "editor", Effect::uncertain),
          guard(Match::executableName, "editor")},
         std::nullopt,
         {editor, code},
         inUse("code")},
        {"the first uncertain stays",
         {guard(Match::executableName, "editor", Effect::uncertain),
          guard(Match::executableName, "code", Effect::uncertain)},
         std::nullopt,
         {code, editor},
         uncertain("editor")},
        {"argument found",
         {guard(Match::executableName, "code", Effect::inUse, Scope::global, "reuse")},
         std::nullopt,
         {code},
         inUse("code")},
        {"argument missing",
         {guard(Match::executableName, "code", Effect::inUse, Scope::global, "gradle")},
         std::nullopt,
         {code},
         kInactive},
        {"arguments unknown pass the argument test",
         {guard(Match::executableName, "qemu-system-x86_64", Effect::inUse, Scope::global, "avd")},
         std::nullopt,
         {emulator},
         inUse("qemu-system-x86_64")},
        {"project: working directory inside",
         {projectGuard},
         "/p",
         {gradle("/p/sub", Args{})},
         inUse("java")},
        {"project: working directory is the root",
         {projectGuard},
         "/p/",
         {gradle("/p/", Args{})},
         inUse("java")},
        {"project: a sibling with the same prefix",
         {projectGuard},
         "/p",
         {gradle("/pq", Args{"/pq"})},
         kInactive},
        {"project: argument inside",
         {projectGuard},
         "/p",
         {gradle(std::nullopt, Args{"/x", "/p/file"})},
         inUse("java")},
        {"project: argument ends with the root",
         {projectGuard},
         "/p",
         {gradle("/", Args{"--dir=/p"})},
         inUse("java")},
        {"project: nothing to tell by",
         {projectGuard},
         "/p",
         {gradle(std::nullopt, std::nullopt)},
         uncertain("java")},
        {"project: no project root", {projectGuard}, std::nullopt, {gradle("/p", Args{})}, uncertain("java")},
    };
    for (const Case& c : cases) {
        // true marks the table as a complete listing; the next test covers a failed one.
        const ProcessTable table{c.processes, true};
        // The case name is streamed into the failure message so a mismatch names its row.
        EXPECT_EQ(UsageChecker(table).verdict(c.guards, c.projectRoot), c.expected) << c.name;
    }
}

TEST(UsageChecker, AnUnlistedTableLeavesGuardedRulesUncertain) {
    // A table that could not be listed: with a guard present the answer is uncertain, and with no
    // guards there is nothing to be uncertain about.
    const ProcessTable failed{{}, false};
    EXPECT_EQ(UsageChecker(failed).verdict({guard(Match::executableName, "code")}, "/p"), kListUnavailable);
    EXPECT_EQ(UsageChecker(failed).verdict({}, "/p"), kInactive);
    // Whatever part of the table was read does not make it trustworthy.
    const ProcessTable partial{{snapshot("/usr/bin/code")}, false};
    // The vim guard matches nothing that was read, yet the verdict is uncertain rather than
    // inactive, because the listing is incomplete.
    EXPECT_EQ(UsageChecker(partial).verdict({guard(Match::executableName, "vim")}, std::nullopt),
              kListUnavailable);
}

TEST(DynamicGuards, OwningApplicationFolders) {
    // Two bundle ids that differ only in case, a plain executable, a process with no executable,
    // and an executable whose name has capitals.
    const ProcessTable running{{snapshot("/app/bin/app", std::nullopt, std::nullopt, "com.example.app"),
                                snapshot("/app/bin/other", std::nullopt, std::nullopt, "com.example.App"),
                                snapshot("/usr/lib/thunderbird/thunderbird"), snapshot(std::nullopt),
                                snapshot("/opt/google/chrome/Google-Chrome")},
                               true};
    const ProcessTable nothingRuns{{}, true};
    const ProcessTable failed{{}, false};
    const std::string cache = "/home/al/.cache";
    // The reported id is the folder's own name, not the running process's spelling of it.
    const auto appRunning = [](std::string id) {
        return UsageVerdict{ProtectionState::inUse, LocalizedText{"usage.appRunning", {std::move(id)}}};
    };
    struct Case {
        std::optional<std::string> path;
        const ProcessTable& table;
        std::optional<UsageVerdict> expected;
    };
    // Folders directly in the cache folder match an application id or an executable name
    // case-insensitively. Under Library/Caches only ids of at least three non-empty dot-separated
    // parts match. A .ShipIt suffix matches anywhere, but only the exact id. A failed table makes
    // a candidate folder uncertain, while a folder that is no candidate stays absent.
    const std::vector<Case> cases{
        {std::nullopt, running, std::nullopt},
        // Directly in the cache folder: a sandboxed application's id or an executable's name.
        {cache + "/com.example.APP", running, appRunning("com.example.APP")},
        {cache + "/thunderbird", running, appRunning("thunderbird")},
        {cache + "/google-chrome", running, appRunning("google-chrome")},
        {cache + "/Thunderbird", running, appRunning("Thunderbird")},
        {cache + "/thunderbird", nothingRuns, std::nullopt},
        {cache + "/mozilla", running, std::nullopt},
        {cache + "/mozilla/thunderbird", running, std::nullopt},  // not directly in it
        {"/home/al/other/thunderbird", running, std::nullopt},
        {cache + "/anything", failed, kListUnavailable},
        // The original platform's folders.
        {"/home/al/Library/Caches/com.example.APP", running, appRunning("com.example.APP")},
        {"/home/al/Library/Caches/com.example.Other", running, std::nullopt},
        {"/home/al/Library/Caches/com.example", running, std::nullopt},   // two parts: no application id
        {"/home/al/Library/Caches/com..example", running, std::nullopt},  // empty parts do not count
        {"/home/al/Library/Caches/thunderbird", running, std::nullopt},
        {"/anywhere/com.example.App.ShipIt", running, appRunning("com.example.App")},
        {"/anywhere/com.example.APP.ShipIt", running, std::nullopt},  // exact id only
        {cache + "/com.example.App.ShipIt", running, appRunning("com.example.App")},
        {"/home/al/Library/Caches/com.example.app", failed, kListUnavailable},
        {"/anywhere/com.example.App.ShipIt", failed, kListUnavailable},
        {"/home/al/projects/app", failed, std::nullopt},
    };
    for (const Case& c : cases) {
        // An absent path is printed as "(absent)" so the failing row can still be told apart.
        EXPECT_EQ(DynamicGuards::owningAppRunning(c.path, c.table, cache), c.expected)
            << c.path.value_or("(absent)");
    }
}

}  // namespace
}  // namespace tovra
