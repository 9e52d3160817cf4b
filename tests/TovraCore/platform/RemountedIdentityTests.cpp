#include "TovraCore/platform/RemountedIdentity.hpp"

#include <sys/sysmacros.h>
#include <gtest/gtest.h>

namespace tovra {
namespace {

// Which device an item recorded below an automount point is expected on now. The table's shares:
// "/net/server" mounted by the automount point "/net" (0:70), "/data" mounted over the direct automount
// point of the same path (0:71), "/mnt/nfs" mounted by no automount point (0:72); the recorded device
// 0:99 is mounted nowhere.
TEST(RemountedIdentity, OnlyAShareBelowAnAutomountPointWhoseOldDeviceIsGoneTakesItsNewDevice) {
    const std::string base =
        "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
        "2 1 0:60 / /net rw - autofs auto.net rw\n"
        "3 2 0:70 / /net/server rw - nfs4 server:/ rw\n"
        "4 1 0:61 / /data rw - autofs auto.direct rw\n"
        "5 4 0:71 / /data rw - nfs4 server:/data rw\n"
        "6 1 0:72 / /mnt/nfs rw - nfs4 other:/ rw\n";
    const FileIdentity recorded{makedev(0, 99), 42, FileKind::directory, BirthTime{7, 0}};
    const auto onDevice = [&recorded](unsigned minor) {
        FileIdentity now = recorded;
        now.device = makedev(0, minor);
        return now;
    };
    struct Case {
        const char* name;
        std::string table;
        std::string path;
        FileIdentity expected;
    };
    const Case cases[] = {
        {"below an automount point", base, "/net/server/home/x", onDevice(70)},
        {"a direct automount point", base, "/data/x", onDevice(71)},
        {"no automount point above", base, "/mnt/nfs/x", recorded},
        {"on the local disk", base, "/home/al/x", recorded},
        // The automount point itself, with nothing mounted there (yet): nothing to expect elsewhere.
        {"the automount point not mounted", base, "/net/other/x", recorded},
        // The device the scan saw still holds something: whatever leads elsewhere now is another object.
        {"the recorded device still mounted", base + "7 1 0:99 / /mnt/old rw - nfs4 old:/ rw\n",
         "/net/server/home/x", recorded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identityAfterRemount(recorded, c.path, MountTable::parseMountInfo(c.table)), c.expected)
            << c.name;
    }
    // Already on the device that holds it: unchanged.
    EXPECT_EQ(identityAfterRemount(onDevice(70), "/net/server/x", MountTable::parseMountInfo(base)),
              onDevice(70));
}

}  // namespace
}  // namespace tovra
