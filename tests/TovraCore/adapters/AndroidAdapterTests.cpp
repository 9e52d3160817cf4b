/*
 * Tests the Android device adapter at three levels: the check that a description file's "path"
 * names a plain absolute device folder, the verdict that a running emulator puts a device in use,
 * and whole scans of a temporary home. Each scan is rooted at home_ through makeScanContext, and a
 * test overrides only the process table or the rule book. A device folder is made by writing a
 * 4096-byte userdata.img into it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovraCore/adapters/AndroidAdapter.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using Args = std::vector<std::string>;

// Builds a process with pid 77 from an executable and an argument list, either of which may be
// unknown; the two trailing fields stay empty.
ProcessInfoSnapshot process(std::optional<std::string> executable, std::optional<Args> args) {
    return ProcessInfoSnapshot{77, std::move(executable), std::move(args), std::nullopt, std::nullopt};
}

// The two executables the tests treat as emulators; the "emulator only inside the path" case shows
// that a directory named emulator does not make an executable one.
const std::string kQemu = "/opt/android-sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64";
const std::string kEmulator = "/opt/android-sdk/emulator/emulator";

class AndroidAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    // Built from home_, which is declared first and so is initialized first; swapping the two
    // members would read a TempDir not yet made.
    const std::string avd_ = home_ / ".android/avd";

    [[nodiscard]] AdapterOutput scan(test::ScanFixtureOptions options = {}) const {
        // A fresh adapter on each call; empty options leave the context as makeScanContext builds
        // it.
        return AndroidAdapter{}.scan(test::makeScanContext(home_.path(), std::move(options)));
    }

    void writeDevice(const std::string& folder) const {
        test::writeFileOfSize(folder + "/userdata.img", 4096);
    }
};

TEST(AndroidDevicePath, OnlyAPlainAbsoluteDeviceFolderIsTrusted) {
    // Only a path that is absolute, has no ".", ".." or empty component, no trailing slash, and
    // ends in a lower-case ".avd" after a non-empty name passes; where it lies, in the home or on
    // another disk, does not matter.
    const std::pair<const char*, bool> cases[] = {
        {"/home/al/.android/avd/Pixel.avd", true},
        {"/mnt/big/avd/Pixel.avd", true},
        {"relative/Pixel.avd", false},
        {"~/.android/avd/Pixel.avd", false},
        {"/home/al/.android/avd/../../Documents/Pixel.avd", false},
        {"/home/al/.android/avd/./Pixel.avd", false},
        {"/home/al//.android/avd/Pixel.avd", false},
        {"/home/al/.android/avd/Pixel.avd/", false},
        {"/home/al/Documents", false},
        {"/home/al/.android/avd/.avd", false},
        {"/home/al/.android/avd/Pixel.AVD", false},
        {"", false},
    };
    for (const auto& [value, trusted] : cases) {
        // A trusted path comes back exactly as given, not rewritten.
        EXPECT_EQ(trustedDevicePath(value), trusted ? std::optional<std::string>(value) : std::nullopt)
            << value;
    }
}

TEST(AndroidEmulatorUsage, AnEmulatorRunningTheDeviceMarksItInUse) {
    struct Case {
        const char* name;
        ProcessInfoSnapshot process;
        bool inUse;
    };
    // The device is named by "-avd" and its name or by "@" and its name, matched whole ("_b" is
    // another device); a "-avd" with nothing after it names none. Only an emulator executable
    // counts, and one whose arguments cannot be read is taken to run the device.
    const std::vector<Case> cases{
        {"qemu with -avd", process(kQemu, Args{"qemu-system-x86_64", "-avd", "Pixel_7_API_34"}), true},
        {"launcher with @name", process(kEmulator, Args{"emulator", "@Pixel_7_API_34"}), true},
        {"arguments unknown", process(kEmulator, std::nullopt), true},
        {"another device", process(kQemu, Args{"qemu-system-x86_64", "-avd", "Tablet"}), false},
        {"-avd last", process(kQemu, Args{"qemu-system-x86_64", "-avd"}), false},
        {"name without -avd", process(kQemu, Args{"qemu-system-x86_64", "Pixel_7_API_34"}), false},
        {"a longer name", process(kEmulator, Args{"emulator", "@Pixel_7_API_34_b"}), false},
        {"not an emulator", process("/usr/bin/adb", Args{"adb", "@Pixel_7_API_34"}), false},
        {"emulator only inside the path", process("/opt/emulator/bin/adb", std::nullopt), false},
        {"no executable", process(std::nullopt, std::nullopt), false},
    };
    // The reason carries the device's name, so the shown text can say which device runs.
    const UsageVerdict running{ProtectionState::inUse,
                               LocalizedText{"usage.emulatorRunning", {"Pixel_7_API_34"}}};
    for (const auto& c : cases) {
        const auto verdict = emulatorUsage("Pixel_7_API_34", ProcessTable{{c.process}});
        EXPECT_EQ(verdict, c.inUse ? std::optional(running) : std::nullopt) << c.name;
    }
}

TEST_F(AndroidAdapterTest, DevicesFromTheirDescriptionFiles) {
    // "path" names the folder beside the file; the configuration gives both rows.
    writeDevice(avd_ + "/A_Pixel.avd");
    // The description file lies beside the folder with the device's name and ".ini"; its stem
    // becomes the finding's name.
    test::writeFile(avd_ + "/A_Pixel.ini",
                    "avd.ini.encoding=UTF-8\npath=" + avd_ + "/A_Pixel.avd\ntarget=android-34\n");
    test::writeFile(
        avd_ + "/A_Pixel.avd/config.ini",
        "hw.device.name=pixel_7\nimage.sysdir.1=system-images/android-34/google_apis/arm64-v8a/\n");
    // No "path": the folder beside the file; a configuration with only the system image.
    writeDevice(avd_ + "/B_NoPath.avd");
    test::writeFile(avd_ + "/B_NoPath.ini", "target=android-34\n");
    test::writeFile(avd_ + "/B_NoPath.avd/config.ini", "image.sysdir.1=system-images/android-33/\n");
    // A stale "path": the folder beside the file.
    writeDevice(avd_ + "/C_Moved.avd");
    test::writeFile(avd_ + "/C_Moved.ini", "path=" + home_ / "gone/C_Moved.avd\n");
    // A device kept elsewhere on purpose is reported there; the rule may not trash it there.
    writeDevice(home_ / "big-disk/D_Elsewhere.avd");
    test::writeFile(avd_ + "/D_Elsewhere.ini", "path=" + home_ / "big-disk/D_Elsewhere.avd\n");
    // Neither folder exists.
    test::writeFile(avd_ + "/E_Missing.ini", "path=" + home_ / "gone/E_Missing.avd\n");
    // Not candidates by themselves.
    writeDevice(avd_ + "/F_Orphan.avd");
    writeDevice(avd_ + "/G_Upper.avd");
    test::writeFile(avd_ + "/G_Upper.INI", "path=" + avd_ + "/G_Upper.avd\n");

    // E_Missing has no folder either way, F_Orphan has no description file and G_Upper's ends in
    // ".INI", so none of them gives a finding.
    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    struct Expected {
        std::string path;
        std::string name;
        std::vector<DetailRow> details;
        OperationKind operation;
    };
    // Listed in file-name order, and compared by index, so the adapter must report devices in that
    // order. C_Moved and D_Elsewhere have no config.ini, hence no detail rows; only the device
    // outside the avd folder is analyzeOnly.
    const std::vector<Expected> expected{
        {avd_ + "/A_Pixel.avd",
         "A_Pixel",
         {{{"detail.device", {}}, "pixel_7"},
          {{"detail.systemImage", {}}, "system-images/android-34/google_apis/arm64-v8a/"}},
         OperationKind::moveToTrash},
        {avd_ + "/B_NoPath.avd",
         "B_NoPath",
         {{{"detail.systemImage", {}}, "system-images/android-33/"}},
         OperationKind::moveToTrash},
        {avd_ + "/C_Moved.avd", "C_Moved", {}, OperationKind::moveToTrash},
        {home_ / "big-disk/D_Elsewhere.avd", "D_Elsewhere", {}, OperationKind::analyzeOnly},
    };
    ASSERT_EQ(output.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& finding = output.findings[i];
        // The id joins "android.avd" with the device folder the scan settled on, so a fallback
        // shows here as the folder beside the file.
        EXPECT_EQ(finding.id, "android.avd:" + expected[i].path);
        EXPECT_EQ(finding.owner, "Android");
        EXPECT_EQ(finding.title.args, std::vector<std::string>{expected[i].name});
        EXPECT_EQ(finding.details, expected[i].details) << expected[i].name;
        EXPECT_EQ(finding.operation, expected[i].operation) << expected[i].name;
        EXPECT_EQ(finding.protection, ProtectionState::inactiveVerified) << expected[i].name;
    }
}

TEST_F(AndroidAdapterTest, AHostilePathFallsBackToTheDefaultFolder) {
    // Folders that exist, but that no description file may lead the scan to.
    writeDevice(home_ / "Documents/Secret.avd");
    writeDevice(home_ / "Documents/Thesis");
    test::makeLink(home_ / "Documents/Thesis", home_ / "Documents/Linked.avd");
    // Each entry would lead outside the avd folder: up through "..", a relative path, a folder
    // without ".avd", a trailing slash, a link, and an embedded NUL byte.
    const std::vector<std::string> hostile{
        avd_ + "/../../Documents/Secret.avd",
        "../../Documents/Secret.avd",
        home_ / "Documents/Thesis",
        home_ / "Documents/Secret.avd/",
        home_ / "Documents/Linked.avd",  // a link is never a device folder
        // Cut at its NUL byte, as the system reads it, this names the thesis folder.
        home_ / "Documents/Thesis" + std::string("\0/x.avd", 7),
    };
    std::vector<std::string> expected;
    // Each hostile path gets its own description file and a real folder beside it for the
    // fallback; with six entries, Hostile0 to Hostile5 sort in index order, which the expected ids
    // rely on.
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string base = "Hostile" + std::to_string(i);
        test::writeFile(avd_ + "/" + base + ".ini", "path=" + hostile[i] + "\n");
        writeDevice(avd_ + "/" + base + ".avd");
        expected.push_back("android.avd:" + avd_ + "/" + base + ".avd");
    }
    // Without a default folder the device is passed over.
    test::writeFile(avd_ + "/Lonely.ini", "path=" + avd_ + "/../../Documents/Secret.avd\n");

    const AdapterOutput output = scan();
    std::vector<std::string> ids;
    for (const auto& finding : output.findings) {
        ids.push_back(finding.id);
    }
    // Only the folders beside the files appear: none in Documents, none for Lonely.
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(output.issues.empty());
}

TEST_F(AndroidAdapterTest, ARunningEmulatorKeepsItsDeviceInUse) {
    for (const char* name : {"Pixel_7_API_34", "Tablet"}) {
        writeDevice(avd_ + "/" + name + ".avd");
        test::writeFile(avd_ + "/" + name + ".ini", "target=android-34\n");
    }
    // Other options come before "-avd", so the pair is found wherever it stands in the arguments.
    const ProcessTable processes{
        {process(kQemu, Args{"qemu-system-x86_64", "-netdelay", "none", "-avd", "Pixel_7_API_34"})}};

    const AdapterOutput output = scan({.processes = processes});
    ASSERT_EQ(output.findings.size(), 2u);
    EXPECT_EQ(output.findings[0].protection, ProtectionState::inUse);
    EXPECT_EQ(output.findings[0].protectionReason,
              (LocalizedText{"usage.emulatorRunning", {"Pixel_7_API_34"}}));
    // Another device is not known to be in use, but while an emulator runs it is not known to be idle.
    EXPECT_EQ(output.findings[1].title.args, std::vector<std::string>{"Tablet"});
    EXPECT_EQ(output.findings[1].protection, ProtectionState::usageUncertain);
}

TEST_F(AndroidAdapterTest, AMissingRuleGivesOneIssuePerDevice) {
    writeDevice(avd_ + "/Pixel.avd");
    // Empty description files: each device falls back to the folder beside its file.
    test::writeFile(avd_ + "/Pixel.ini", "");
    test::writeFile(avd_ + "/Gone.ini", "");
    RuleBook rules = RuleBook::load();
    // Without the Android rule the adapter finds devices it may not judge.
    rules.rules.erase("android.avd");

    const AdapterOutput output = scan({.rules = rules});
    EXPECT_TRUE(output.findings.empty());
    // One issue, for Pixel only: Gone has no folder, so there is no device to report. The issue is
    // filed under "rules" and names the missing rule's id.
    EXPECT_EQ(output.issues, (std::vector<ScanIssue>{{"rules", ScanIssueKind::other, avd_ + "/Pixel.avd",
                                                      LocalizedText{"issue.ruleMissing", {"android.avd"}}}}));
}

}  // namespace
}  // namespace tovra
