/*
 * Builds test fixtures on disk: property lists, a folder of a chosen allocated size, and a fake
 * home folder holding the files the tool's adapters look for. writeToolDataHome records, for each
 * finding it plants, an entry "rule:path" under the adapter's name in the returned ToolDataHome,
 * so a test can compare a scan's findings with these lists. Some files are planted with no entry,
 * such as a small cache, an access token and a folder reached only through a description file, so
 * a scan that reports them does not match.
 */
#include "support/ToolDataFixtures.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "TovraCore/engine/FileMeasurer.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

void writeDeviceFiles(const std::string& folder) {
    writeFileOfSize(folder + "/data.img", 4096);
}

}  // namespace

void writePlist(const std::string& path, const PlistDictionary& dictionary, PlistFormat format) {
    writeFile(path, propertyListBytes(dictionary, format));
}

// Reserves blocks for what is left after the folder's own allocated size: with atLeast 100000000
// and a folder taking 4096 bytes, 99995904 bytes go to `blob`. The measured result can exceed
// atLeast as the file system rounds to whole blocks; when the folder alone reaches atLeast, blob
// stays empty.
std::int64_t makeFolderOfAllocatedSize(const std::string& folder, std::int64_t atLeast) {
    makeDirs(folder);
    const std::string file = folder + "/blob";
    const std::int64_t folderOwn = FileMeasurer{}.measure(folder).allocatedBytes;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + file);
    }
    const std::int64_t length = atLeast - folderOwn;
    // posix_fallocate returns an error number instead of setting errno; the descriptor is closed
    // before the check, so the throw leaves it closed.
    const int status = length > 0 ? ::posix_fallocate(fd, 0, length) : 0;
    ::close(fd);
    if (status != 0) {
        throw std::runtime_error("cannot reserve blocks for " + file);
    }
    return FileMeasurer{}.measure(folder).allocatedBytes;
}

ToolDataHome writeToolDataHome(const std::string& home) {
    using namespace std::chrono;
    constexpr std::int64_t kLarge = 100'000'000;
    // One date serves as both the archive's creation date and the backup's last backup date.
    const Date lastBackup = sys_days{year{2024} / March / 5};
    ToolDataHome expected;
    // Records an expected finding as "rule:path" under the adapter's name, in the order the
    // fixtures are written.
    const auto expect = [&](const std::string& adapter, const std::string& rule, const std::string& path) {
        expected.findingIDs[adapter].push_back(rule + ":" + path);
    };

    const std::string derivedData = home + "/Library/Developer/Xcode/DerivedData";
    writeFileOfSize(derivedData + "/ModuleCache.noindex/Module.pcm", 2048);
    writeFileOfSize(derivedData + "/MyApp-abcdef/Build/Products/app", 4096);
    writeFile(home + "/Code/Tool/Tool.xcodeproj/project.pbxproj", "// project");
    // The plist names the project file written just above, so that path exists on disk.
    writePlist(derivedData + "/Tool-ghijkl/info.plist",
               {{"WorkspacePath", PlistValue{home + "/Code/Tool/Tool.xcodeproj"}}}, PlistFormat::binary);
    writeFileOfSize(derivedData + "/Tool-ghijkl/Index/data", 4096);
    expect("xcode", "xcode.sharedCache", derivedData + "/ModuleCache.noindex");
    expect("xcode", "xcode.derivedData", derivedData + "/MyApp-abcdef");
    expect("xcode", "xcode.derivedData", derivedData + "/Tool-ghijkl");

    const std::string archive = home + "/Library/Developer/Xcode/Archives/2024-03-05/App 5-3-24.xcarchive";
    writePlist(archive + "/Info.plist",
               {{"Name", PlistValue{std::string("App")}},
                {"CreationDate", PlistValue{lastBackup}},
                {"ApplicationProperties",
                 PlistValue{PlistDictionary{{"CFBundleShortVersionString", PlistValue{std::string("2.1")}},
                                            {"CFBundleVersion", PlistValue{std::string("45")}}}}}},
               PlistFormat::xml);
    writeFileOfSize(archive + "/dSYMs/App.app.dSYM/Contents/Resources/DWARF/App", 4096);
    expect("xcode", "xcode.archive", archive);

    const std::string deviceSupport = home + "/Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)";
    writeFileOfSize(deviceSupport + "/Symbols/dyld", 4096);
    expect("xcode", "xcode.deviceSupport", deviceSupport);

    const std::string devices = home + "/Library/Developer/CoreSimulator/Devices";
    // Two devices with different state values; both are expected as findings.
    for (const auto& [uuid, state] : {std::pair{"0D1C4A9E-1111-2222-3333-444455556666", 3},
                                      std::pair{"7F00AA00-1111-2222-3333-444455556666", 1}}) {
        writePlist(devices + "/" + uuid + "/device.plist",
                   {{"name", PlistValue{std::string("iPhone 15")}},
                    {"runtime", PlistValue{std::string("com.apple.CoreSimulator.SimRuntime.iOS-17-2")}},
                    {"state", PlistValue{static_cast<std::uint64_t>(state)}}},
                   PlistFormat::binary);
        writeDeviceFiles(devices + "/" + uuid + "/data");
        expect("xcode", "xcode.simulator", devices + "/" + uuid);
    }

    const std::string backup = home + "/Library/Application Support/MobileSync/Backup/00008110-000A";
    writePlist(backup + "/Info.plist",
               {{"Device Name", PlistValue{std::string("Test iPhone")}},
                {"Last Backup Date", PlistValue{lastBackup}}},
               PlistFormat::binary);
    writeFileOfSize(backup + "/Manifest.db", 4096);
    expect("iosBackups", "ios.backup", backup);

    const std::string editor = home + "/.config/Code";
    writeFile(editor + "/User/settings.json", "{}");
    expect("apps", "apps.data.vscode", editor);
    const std::string models = home + "/.ollama/models";
    writeFileOfSize(models + "/blobs/sha256-0001", 8192);
    expect("apps", "apps.models", models);
    // The model store lies in the cache folder, beside the tool's access token.
    const std::string caches = home + "/.cache";
    writeFileOfSize(caches + "/huggingface/hub/models--org--tiny/blobs/0002", 8192);
    // Only the hub folder is expected, not its parent that holds the token.
    writeFile(caches + "/huggingface/token", "hf_0000");
    expect("apps", "apps.models", caches + "/huggingface/hub");

    // The three folders of kLarge allocated bytes are expected under the packages and apps
    // adapters; the small cache with one 4096-byte file gets no entry.
    makeFolderOfAllocatedSize(caches + "/Homebrew", kLarge);
    expected.findingIDs["packages"].push_back("packages.cache:" + caches + "/Homebrew");
    makeFolderOfAllocatedSize(caches + "/com.example.App", kLarge);
    expect("apps", "apps.cache", caches + "/com.example.App");
    makeFolderOfAllocatedSize(caches + "/com.example.App.ShipIt", kLarge);
    expect("apps", "apps.updaterCache", caches + "/com.example.App.ShipIt");
    writeFileOfSize(caches + "/com.example.Small/cache.db", 4096);

    const std::string avd = home + "/.android/avd";
    // A description file whose "path" climbs out of the folder: the folder beside it is used.
    writeDeviceFiles(home + "/Documents/Secret.avd");
    writeFile(avd + "/Hostile.ini", "path=" + avd + "/../../Documents/Secret.avd\n");
    writeDeviceFiles(avd + "/Hostile.avd");
    // Only the folder beside the description file is expected; Secret.avd, though filled like a
    // device, gets no entry.
    expect("android", "android.avd", avd + "/Hostile.avd");
    // This description's path stays inside avd and leads to the folder its own name gives.
    writeFile(avd + "/Pixel_7_API_34.ini", "avd.ini.encoding=UTF-8\npath=" + avd + "/Pixel_7_API_34.avd\n");
    writeFile(avd + "/Pixel_7_API_34.avd/config.ini",
              "hw.device.name=pixel_7\nimage.sysdir.1=system-images/android-34/google_apis/x86_64/\n");
    writeDeviceFiles(avd + "/Pixel_7_API_34.avd");
    expect("android", "android.avd", avd + "/Pixel_7_API_34.avd");

    const std::string trash = home + "/.local/share/Trash";
    writeFileOfSize(trash + "/files/old-build.tar", 8192);
    writeFile(trash + "/info/old-build.tar.trashinfo",
              "[Trash Info]\nPath=" + home + "/old-build.tar\nDeletionDate=2024-03-05T10:00:00\n");
    // The finding is the files folder; the info folder with its .trashinfo record is not listed.
    expect("system", "system.trash", trash + "/files");

    return expected;
}

}  // namespace tovra::test
