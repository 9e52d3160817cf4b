/*
 * Reads disk figures through DiskMetricsReader for the root, a temporary folder, unusable paths
 * and a home inside a privately mounted volume, and checks homeVolumePath on a path that does not
 * exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// The root reading comes from statvfs, with a name and with available capacity never above total.
// A folder reading keeps the path as given but shares the figures and name of the mount point that
// holds it.
TEST(DiskMetricsReader, ReadsTheVolumeHoldingAPath) {
    test::TempDir dir;
    const auto root = DiskMetricsReader::read("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->volumePath, "/");
    EXPECT_EQ(root->source, "statvfs");
    EXPECT_TRUE(root->volumeName);
    ASSERT_TRUE(root->totalCapacity && root->availableCapacity);
    EXPECT_GT(*root->totalCapacity, 0);
    EXPECT_GE(*root->availableCapacity, 0);
    EXPECT_LE(*root->availableCapacity, *root->totalCapacity);
    EXPECT_FALSE(root->availableForImportantUsage);

    // A folder gives its volume's figures, with the path as given.
    const auto folder = DiskMetricsReader::read(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->volumePath, dir.path());
    // The mount point is found through MountTable, and its later reading must not be timestamped
    // before the root's.
    const auto volume = DiskMetricsReader::read(*MountTable::mountPointHolding(dir.path()));
    EXPECT_EQ(folder->totalCapacity, volume->totalCapacity);
    EXPECT_EQ(folder->volumeName, volume->volumeName);
    EXPECT_GE(volume->measuredAt, root->measuredAt);

    // The folder exists, but its name is not valid UTF-8, and no reading is returned for it.
    test::makeDirs(dir / "caf\xe9");
    EXPECT_FALSE(DiskMetricsReader::read(dir / "caf\xe9"));  // a reading that could not be stored
    EXPECT_FALSE(DiskMetricsReader::read(dir / "missing"));
}

// A small file system is mounted on "Home Volume" for the lambda. The home is created before the
// mount and again inside it, since the mount hides the folder's earlier contents. Inside,
// homeVolumePath gives the mount point, whose reading yields its name and size, joined with "|"
// for one comparison.
TEST(DiskMetricsReader, HomeVolumeAndItsName) {
    test::TempDir dir;
    const std::string home = dir / "Home Volume/al";
    test::makeDirs(home);
    const auto outcome = test::runWithPrivateMount(dir / "Home Volume", [&] {
        test::makeDirs(home);
        const std::string volume = DiskMetricsReader::homeVolumePath(home);
        const auto metrics = DiskMetricsReader::read(volume);
        return volume + "|" + metrics->volumeName.value_or("-") + "|" +
               std::to_string(*metrics->totalCapacity);
    });
    if (!outcome) {
        GTEST_SKIP() << "this system does not allow a private mount";
    }
    // The small file system mounted for the test: 4 MiB, named after its mount point.
    EXPECT_EQ(*outcome, dir / "Home Volume|Home Volume|4194304");
    // A missing path comes back unchanged as its own volume path.
    EXPECT_EQ(DiskMetricsReader::homeVolumePath(dir / "missing"), dir / "missing");
}

}  // namespace
}  // namespace tovra
