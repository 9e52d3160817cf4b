/*
 * Checks appScanOptions: the megabyte threshold becomes bytes and stops at the int64 maximum, and
 * the chosen folders pass through untouched for the scanner to resolve.
 */
#include <gtest/gtest.h>

#include <limits>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::TempDir;

TEST(AppScanOptions, ThresholdsSaturateAndRootsResolveInTheScan) {
    TempDir dir;
    test::makeDirs(dir / "a");
    test::makeLink(dir / "a", dir / "link");
    struct Row {
        std::int64_t megabytes;
        std::int64_t bytes;
    };
    // A megabyte is 1,000,000 bytes: 9,223,372,036,854 of them still fit below the int64 maximum
    // of 9,223,372,036,854,775,807; one more would overflow and is held at the maximum.
    const Row rows[] = {
        {500, 500'000'000},
        {0, 0},
        {9'223'372'036'854, 9'223'372'036'854'000'000},
        {9'223'372'036'855, std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(appScanOptions({}, row.megabytes).largeFileThreshold, row.bytes) << row.megabytes;
    }
    // Taken as given, so that nothing is looked at on the window's thread; the scan resolves them, and
    // leaves out one that does not resolve.
    const std::vector<std::string> folders{dir / "link", dir / "missing", dir / "a/../a"};
    const ScanOptions options = appScanOptions(folders, 1);
    EXPECT_EQ(options.selectedRoots, folders);
    const std::string a = *FS::canonicalPath(dir / "a");
    const DiskScanner scanner =
        appScanner({}, RuleBook::load(), std::make_shared<test::FixedProcessListing>(), dir / "home");
    // The link and "a/../a" both resolve to a, kept twice, and the missing folder drops out.
    EXPECT_EQ(scanner.scan(options, {}, nullptr, {}).roots, (std::vector<std::string>{a, a}));
}

}  // namespace
}  // namespace tovra
