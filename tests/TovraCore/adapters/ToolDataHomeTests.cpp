// The tool-data adapters over one developer home, each reporting its own part of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TovraCore/adapters/AndroidAdapter.hpp"
#include "TovraCore/adapters/AppStorageAdapter.hpp"
#include "TovraCore/adapters/IOSBackupAdapter.hpp"
#include "TovraCore/adapters/SystemAdapter.hpp"
#include "TovraCore/adapters/XcodeAdapter.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

TEST(ToolDataHome, EachAdapterReportsWhatTheHomeHolds) {
    test::TempDir home;
    // Fills the home and returns the finding IDs each adapter is expected to report, keyed by
    // adapter id.
    const test::ToolDataHome expected = test::writeToolDataHome(home.path());
    const ScanContext context = test::makeScanContext(home.path());

    // All five adapters scan the same context, so each one must pick out only its own part of the
    // shared home.
    const std::vector<std::shared_ptr<const ScannerAdapter>> adapters{
        std::make_shared<XcodeAdapter>(), std::make_shared<AppStorageAdapter>(),
        std::make_shared<IOSBackupAdapter>(), std::make_shared<AndroidAdapter>(),
        std::make_shared<SystemAdapter>()};
    for (const auto& adapter : adapters) {
        const AdapterOutput output = adapter->scan(context);
        std::vector<std::string> ids;
        for (const auto& finding : output.findings) {
            ids.push_back(finding.id);
            // Every reported finding must carry a measured or estimated size, never an unavailable
            // one.
            EXPECT_NE(finding.size.confidence, MeasurementConfidence::unavailable) << finding.id;
        }
        // IDs are compared in order; at() throws if an adapter's id has no entry in the expected
        // map.
        EXPECT_EQ(ids, expected.findingIDs.at(std::string(adapter->id()))) << adapter->id();
        EXPECT_TRUE(output.issues.empty()) << adapter->id();
    }
}

}  // namespace
}  // namespace tovra
