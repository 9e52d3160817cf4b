#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::TempDir;

std::vector<std::string> asideFiles(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto file = entry.path().filename().string();
        if (file.rfind(name + ".unreadable-", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

AppSettings someSettings() {
    AppSettings s;
    s.onboardingCompleted = true;
    s.protectedEntries = {
        {ProtectedEntry::Kind::project, "/home/al/app", *parseIso8601("2026-12-01T10:00:00Z")}};
    return s;
}

TEST(JSONFileStore, MissingFileLoadsNothingAndCreatesNothing) {
    TempDir dir;
    JSONFileStore<AppSettings> store(dir / "settings.json");
    const auto result = store.loadResult();
    EXPECT_EQ(result.status, StoreLoadStatus::missing);
    EXPECT_FALSE(result.value);
    EXPECT_FALSE(test::pathExists(dir / "settings.json"));
}

TEST(JSONFileStore, SavesSortedPrivateFilesAndLoadsThemBack) {
    TempDir dir;
    JSONFileStore<AppSettings> store(dir / "settings.json");
    AppSettings s = someSettings();
    s.lastDailyScan = *parseIso8601("2026-12-01T10:00:00Z") + std::chrono::milliseconds(750);
    ASSERT_TRUE(store.save(s));

    const auto loaded = store.loadResult();
    ASSERT_EQ(loaded.status, StoreLoadStatus::loaded);
    AppSettings expected = s;
    expected.lastDailyScan = wholeSeconds(*s.lastDailyScan);
    EXPECT_EQ(*loaded.value, expected);

    const std::string text = test::readFile(store.url());
    EXPECT_LT(text.find("\"activeProjects\""), text.find("\"aiEnabled\""));
    EXPECT_LT(text.find("\"aiEnabled\""), text.find("\"alertMinFreeGB\""));
    EXPECT_NE(text.find("\n  \"onboardingCompleted\": true"), std::string::npos);
    EXPECT_NE(text.find("\"2026-12-01T10:00:00Z\""), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(store.url().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1);
}

TEST(JSONFileStore, UnreadableFileIsKeptAsideBeforeTheFirstSave) {
    for (const std::string& garbage :
         {std::string("\x01\x02garbage"), std::string(R"({"largeFileThresholdMB":"x"})"),
          std::string(R"({"onboardingCompleted": tr)")}) {
        TempDir dir;
        test::writeFile(dir / "settings.json", garbage);
        JSONFileStore<AppSettings> store(dir / "settings.json");
        EXPECT_EQ(store.loadResult().status, StoreLoadStatus::unreadable);

        ASSERT_TRUE(store.save(AppSettings::defaults()));
        const auto aside = asideFiles(dir.path(), "settings.json");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::readFile(aside[0]), garbage);
        EXPECT_EQ(store.load(), AppSettings::defaults());

        // Later saves over our own valid file set nothing else aside.
        ASSERT_TRUE(store.save(someSettings()));
        EXPECT_EQ(asideFiles(dir.path(), "settings.json").size(), 1u);
    }
}

TEST(JSONFileStore, FileDamagedAfterOurOwnSaveIsStillKept) {
    TempDir dir;
    JSONFileStore<AppSettings> store(dir / "settings.json");
    ASSERT_TRUE(store.save(someSettings()));
    // Edited by hand between two saves of the same store.
    test::writeFile(dir / "settings.json", R"({"onboardingCompleted": tr)");
    ASSERT_TRUE(store.save(AppSettings::defaults()));
    const auto aside = asideFiles(dir.path(), "settings.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), R"({"onboardingCompleted": tr)");
    EXPECT_EQ(store.load(), AppSettings::defaults());
}

TEST(JSONFileStore, FileDamagedWithoutALoadIsStillKept) {
    TempDir dir;
    test::writeFile(dir / "history.json", "[not json");
    JSONFileStore<AppSettings> store(dir / "history.json");
    ASSERT_TRUE(store.save(someSettings()));  // no load before
    EXPECT_EQ(asideFiles(dir.path(), "history.json").size(), 1u);
    // Two set-asides in the same second get distinct names.
    test::writeFile(dir / "second.json", "x");
    JSONFileStore<AppSettings> first(dir / "second.json");
    ASSERT_TRUE(first.save(someSettings()));
    test::writeFile(dir / "second.json", "y");
    JSONFileStore<AppSettings> again(dir / "second.json");
    ASSERT_TRUE(again.save(someSettings()));
    EXPECT_EQ(asideFiles(dir.path(), "second.json").size(), 2u);
}

TEST(JSONFileStore, FolderProblemsFailQuietly) {
    TempDir dir;
    test::writeFile(dir / "afile", "x");
    JSONFileStore<AppSettings> insideFile(dir / "afile/settings.json");
    EXPECT_EQ(insideFile.loadResult().status, StoreLoadStatus::missing);
    EXPECT_FALSE(insideFile.save(someSettings()));
    EXPECT_EQ(test::readFile(dir / "afile"), "x");

    test::makeDirs(dir / "settings.json");  // a folder where the file should be
    JSONFileStore<AppSettings> folder(dir / "settings.json");
    EXPECT_EQ(folder.loadResult().status, StoreLoadStatus::unreadable);

    // A read-only folder: the existing file stays as it was.
    test::makeDirs(dir / "ro");
    JSONFileStore<AppSettings> ro(dir / "ro/settings.json");
    ASSERT_TRUE(ro.save(someSettings()));
    ::chmod((dir / "ro").c_str(), 0555);
    const auto outcome = test::runUnprivileged([&] {
        JSONFileStore<AppSettings> store(dir / "ro/settings.json");
        const bool saved = store.save(AppSettings::defaults());
        return std::string(saved ? "saved" : "refused");
    });
    ::chmod((dir / "ro").c_str(), 0755);
    // Unprivileged, the file (owned by root, mode 0600) cannot even be read: nothing may be written.
    EXPECT_EQ(outcome, "refused");
    EXPECT_EQ(ro.load(), someSettings());
}

TEST(JSONFileStore, ASaveThatFailsKeepsTheOldFileWhole) {
    // How the disk can fail a save.
    std::vector<test::DiskFault> faults = test::writeFaults();
    faults.push_back({"ioErrorOnRename", [](auto& calls, auto&) {
                          calls.onRename = [](int, const char*, int, const char*, unsigned int) {
                              return test::failWith(EIO);
                          };
                      }});
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        test::ScriptedFileSystemCalls calls;
        JSONFileStore<AppSettings> store(dir / "settings.json", calls);
        ASSERT_TRUE(store.save(someSettings()));
        const std::string before = test::readFile(store.url());

        int writes = 0;
        fault.inject(calls, writes);
        AppSettings changed = someSettings();
        changed.selectedRoots.assign(200, std::string(100, 'x'));  // more than one write's worth
        const AppSettings unchanged = changed;
        EXPECT_FALSE(store.save(changed));
        EXPECT_EQ(changed, unchanged);
        EXPECT_EQ(test::readFile(store.url()), before);
        EXPECT_EQ(store.loadResult().status, StoreLoadStatus::loaded);
        EXPECT_EQ(store.load(), someSettings());
        // Nothing half-written is left beside the file, and the good file is not put aside.
        EXPECT_EQ(FS::contentsOfDirectory(dir.path()), std::vector<std::string>{"settings.json"});

        // Once the disk is well again, the next save goes through.
        calls = {};
        EXPECT_TRUE(store.save(changed));
        EXPECT_EQ(store.load(), changed);
    }
}

TEST(JSONFileStore, ConcurrentSavesAndLoadsNeverSeeAHalfFile) {
    TempDir dir;
    JSONFileStore<AppSettings> store(dir / "settings.json");
    ASSERT_TRUE(store.save(AppSettings::defaults()));
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                AppSettings s;
                s.largeFileThresholdMB = t * 1000 + i;
                s.selectedRoots.assign(50, std::string(100, 'a' + t));
                if (!store.save(s) || !store.load()) {
                    ++failures;
                }
            }
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(asideFiles(dir.path(), "settings.json").empty());
}

TEST(DataFolder, LocationAndMode) {
    EXPECT_EQ(dataFolderPathFor(std::string("/x/data"), "/home/al"), "/x/data/tovra");
    EXPECT_EQ(dataFolderPathFor(std::string("relative/data"), "/home/al"), "/home/al/.local/share/tovra");
    EXPECT_EQ(dataFolderPathFor(std::string(""), "/home/al"), "/home/al/.local/share/tovra");
    EXPECT_EQ(dataFolderPathFor(std::nullopt, "/home/al"), "/home/al/.local/share/tovra");

    TempDir dir;
    test::ScopedEnv xdg("XDG_DATA_HOME", dir / "data");
    const std::string path = JSONFileStore<AppSettings>::applicationSupportURL("settings.json");
    EXPECT_EQ(path, dir / "data/tovra/settings.json");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "data/tovra").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tovra
