/*
 * Tests how a protected entry is built from a finding for each entry kind, and how marking
 * findings as protected rewrites their state. The table test builds findings with the local helper
 * and compares `protectedEntryFor` against complete expected entries. The session test runs
 * `markProtectedFindings` and checks both the ids it returns and each finding's resulting state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/model/Protection.hpp"

namespace tovra::app {
namespace {

// Every expected entry carries this one fixed date, so `ProtectedEntry` equality depends only on
// kind and value.
const Date kProtectedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14};

// Each finding starts as `inactiveVerified`, so any other state seen after marking must come from
// the code under test.
Finding finding(std::string id, std::vector<Target> targets, std::optional<std::string> ownerPath = {},
                FindingCategory category = FindingCategory::nodeModules) {
    Finding f;
    f.id = std::move(id);
    f.targets = std::move(targets);
    f.ownerPath = std::move(ownerPath);
    f.category = category;
    f.protection = ProtectionState::inactiveVerified;
    return f;
}

TEST(Protection, EntryValueByKind) {
    using Kind = ProtectedEntry::Kind;
    struct Row {
        const char* name;
        Finding finding;
        Kind kind;
        std::string value;
    };
    const auto path = Target::forPath("/w/app/node_modules", std::nullopt);
    // The value falls back by kind. A target entry uses the first target's prefixed form
    // ("path:/w/app/node_modules") or the id when there is no target. A project entry uses the
    // owner path, else a path target's path, else the id; an image target falls through to
    // "docker:img". A category entry uses the category's name.
    const Row rows[] = {
        {"path target", finding("node:/w/app/node_modules", {path}), Kind::target,
         "path:/w/app/node_modules"},
        {"image target", finding("docker:img", {Target::forDockerImage("sha256:ab")}), Kind::target,
         "docker-image:sha256:ab"},
        {"build cache", finding("docker.buildCache", {Target::forDockerBuildCache()}), Kind::target,
         "docker-build-cache"},
        {"no target", finding("system.x", {}), Kind::target, "system.x"},
        {"owner path", finding("node:/w/app/node_modules", {path}, "/w/app"), Kind::project, "/w/app"},
        {"primary path", finding("node:/w/app/node_modules", {path}), Kind::project, "/w/app/node_modules"},
        {"neither", finding("docker:img", {Target::forDockerImage("sha256:ab")}), Kind::project,
         "docker:img"},
        {"nothing", finding("system.x", {}), Kind::project, "system.x"},
        {"category", finding("x", {}, {}, FindingCategory::xcodeDerivedData), Kind::category,
         "xcodeDerivedData"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(protectedEntryFor(row.finding, row.kind, kProtectedAt),
                  (ProtectedEntry{row.kind, row.value, kProtectedAt}))
            << row.name;
    }
}

TEST(Protection, MarkingReplacesAnyStateOfCoveredFindingsOnly) {
    ScanSession session;
    session.findings = {
        finding("a", {Target::forPath("/w/a/node_modules", std::nullopt)}, "/w/a"),
        finding("b", {Target::forPath("/w/b/node_modules", std::nullopt)}, "/w/b"),
        finding("c", {Target::forPath("/w/c/dist", std::nullopt)}, "/w/c", FindingCategory::nodeBuildCache),
    };
    // Finding b starts `inUse` with a reason, so the test shows that marking replaces a state
    // other than the starting one.
    session.findings[1].protection = ProtectionState::inUse;
    session.findings[1].protectionReason = LocalizedText{"usage.inUse", {"node"}};
    // Finding c is a `nodeBuildCache`, outside the `nodeModules` entry, and is copied so that it
    // can be checked as unchanged in every field.
    const Finding untouched = session.findings[2];

    const auto marked = markProtectedFindings(
        session, {ProtectedEntry{ProtectedEntry::Kind::category, "nodeModules", kProtectedAt}});

    // Marking returns the ids of the covered findings, in session order.
    EXPECT_EQ(marked, (std::vector<std::string>{"a", "b"}));
    for (const Finding& f : {session.findings[0], session.findings[1]}) {
        EXPECT_EQ(f.protection, ProtectionState::userProtected) << f.id;
        EXPECT_EQ(f.protectionReason, (LocalizedText{"protection.user", {}})) << f.id;
    }
    EXPECT_EQ(session.findings[2], untouched);
    // With no entries, nothing is marked and the result is empty.
    EXPECT_TRUE(markProtectedFindings(session, {}).empty());
}

}  // namespace
}  // namespace tovra::app
