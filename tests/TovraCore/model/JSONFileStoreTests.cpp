/*
 * Tests JSONFileStore, which keeps one value as a key-sorted, indented JSON file with mode 0600. A
 * save writes through a temporary file and a rename, so a failed or concurrent save leaves no
 * partial file. If the file on disk changed since the store last saved or loaded it, the next save
 * decodes it. An unreadable file is first renamed aside with an .unreadable- suffix. Counted's
 * codec counts those decodes, and ScriptedFileSystemCalls inject disk faults.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// A record whose decodes are counted, to see which saves read the file again.
struct Counted {
    std::int64_t value = 0;

    friend bool operator==(const Counted&, const Counted&) = default;
};

}  // namespace

template <>
struct json::Codec<Counted> {
    // Shared by every Counted store in the process, so tests reset it or read a before-value.
    static inline int decodes = 0;

    static Json encode(const Counted& counted) {
        return ObjectWriter{}.put("value", counted.value).release();
    }
    static Counted decode(const Json& j) {
        ++decodes;
        // A missing or non-integer value fails the decode, which makes the quoted-value rows
        // unreadable.
        return Counted{ObjectReader{j}.required<std::int64_t>("value")};
    }
};

namespace {

using test::TempDir;

// Collects set-aside copies; rfind at position 0 is a prefix test for name followed by
// .unreadable-.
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
    // The extra 750 ms shows the file keeps whole seconds: the load returns the time truncated by
    // wholeSeconds.
    s.lastDailyScan = *parseIso8601("2026-12-01T10:00:00Z") + std::chrono::milliseconds(750);
    ASSERT_TRUE(store.save(s));

    const auto loaded = store.loadResult();
    ASSERT_EQ(loaded.status, StoreLoadStatus::loaded);
    AppSettings expected = s;
    expected.lastDailyScan = wholeSeconds(*s.lastDailyScan);
    EXPECT_EQ(*loaded.value, expected);

    const std::string text = test::readFile(store.url());
    // Keys are written in sorted order with two-space indentation.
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
    // These are non-JSON bytes, valid JSON with a wrongly typed value, and truncated JSON. Each
    // must be set aside byte for byte on the first save.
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

// A data folder on a disk without the no-replace rename (FUSE, NFS: a home kept on a server) sets an
// unreadable store aside all the same, and never over another file of that name.
TEST(JSONFileStore, AnUnreadableFileIsKeptAsideOnADiskWithoutTheNoReplaceRename) {
    // The scenario's outcome is gathered as one string and compared after the helper returns.
    if (const auto why = test::whyBindfsCannotMount()) {
        GTEST_SKIP() << *why;
    }
    TempDir dir;
    test::makeDirs(dir / "disk");
    test::makeDirs(dir / "shown");
    const auto result = test::runWithBindfsAt(dir / "disk", dir / "shown", [&] {
        const std::string path = dir / "shown/settings.json";
        test::writeFile(path, "garbage");
        JSONFileStore<AppSettings> store(path);
        std::string out = store.loadResult().status == StoreLoadStatus::unreadable ? "unreadable\n" : "read\n";
        out += store.save(AppSettings::defaults()) ? "saved\n" : "not saved\n";
        for (const auto& aside : asideFiles(dir / "shown", "settings.json")) {
            out += "aside: " + test::readFile(aside) + "\n";
        }
        out += store.load() == AppSettings::defaults() ? "defaults" : "other";
        return out;
    });
    EXPECT_EQ(result, "unreadable\nsaved\naside: garbage\ndefaults");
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
    // Each set-aside of the same file gets its own name, so both copies survive.
    EXPECT_EQ(asideFiles(dir.path(), "second.json").size(), 2u);
}

// Saves over the store's own untouched file decode nothing.
TEST(JSONFileStore, ItsOwnUntouchedFileIsNotDecodedBeforeASave) {
    TempDir dir;
    const std::string path = dir / "counted.json";
    int& decodes = json::Codec<Counted>::decodes;
    decodes = 0;
    JSONFileStore<Counted> store(path);
    ASSERT_TRUE(store.save({1}));
    ASSERT_TRUE(store.save({2}));
    EXPECT_EQ(decodes, 0);

    // Another store reads the file once, then writes over what it read without reading it again.
    JSONFileStore<Counted> other(path);
    EXPECT_EQ(other.load(), Counted{2});
    ASSERT_TRUE(other.save({3}));
    // One decode comes from the load; the save after it needs none, since the file is as the store
    // read it.
    EXPECT_EQ(decodes, 1);

    // The first store's file has been replaced since it wrote it: it is looked at once more.
    ASSERT_TRUE(store.save({4}));
    ASSERT_TRUE(store.save({5}));
    // Only the first of these two saves decodes; the second finds its own write.
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(store.load(), Counted{5});
}

// For each kind of change, and whether the store last saved or loaded, the next save decodes
// exactly once. It sets the file aside only if that file is unreadable.
TEST(JSONFileStore, AFileChangedSinceTheLastSaveOrLoadIsLookedAtAgain) {
    // Each change parses as JSON, so that looking at it again counts a decode.
    const std::string valid = R"({"value": 7})";
    const std::string damaged = R"({"value": "7"})";
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Row rows[] = {
        {"rewritten in place", [&](const std::string& path) { test::writeFile(path, damaged); }},
        {"replaced by another file of the same size",
         [&](const std::string& path) {
             std::string same = *json::encodeDocument(Counted{100});
             // Swapping 100 for "1" keeps three characters, so the size matches while the value
             // becomes an undecodable string.
             same.replace(same.find("100"), 3, "\"1\"");
             test::writeFile(path + ".new", same);
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"made valid again", [&](const std::string& path) { test::writeFile(path, valid); }},
    };
    for (const Row& row : rows) {
        for (const bool afterLoad : {false, true}) {
            TempDir dir;
            const std::string path = dir / "counted.json";
            JSONFileStore<Counted> store(path);
            ASSERT_TRUE(store.save({1}));
            if (afterLoad) {
                ASSERT_EQ(store.load(), Counted{1});
            }
            row.change(path);
            const std::string changed = test::readFile(path);
            // Whether the changed text decodes decides whether an aside copy is expected.
            const bool readable = json::decodeDocument<Counted>(changed).has_value();
            const int before = json::Codec<Counted>::decodes;
            ASSERT_TRUE(store.save({2}));
            EXPECT_EQ(json::Codec<Counted>::decodes, before + 1) << row.name;
            const auto aside = asideFiles(dir.path(), "counted.json");
            ASSERT_EQ(aside.size(), readable ? 0u : 1u) << row.name;
            if (!readable) {
                EXPECT_EQ(test::readFile(aside[0]), changed) << row.name;
            }
            EXPECT_EQ(store.load(), Counted{2}) << row.name;
        }
    }
}

TEST(JSONFileStore, FolderProblemsFailQuietly) {
    TempDir dir;
    test::writeFile(dir / "afile", "x");
    JSONFileStore<AppSettings> insideFile(dir / "afile/settings.json");
    // When the parent is a regular file, load reports missing and save fails without touching that
    // file.
    EXPECT_EQ(insideFile.loadResult().status, StoreLoadStatus::missing);
    EXPECT_FALSE(insideFile.save(someSettings()));
    EXPECT_EQ(test::readFile(dir / "afile"), "x");

    test::makeDirs(dir / "settings.json");  // a folder where the file should be
    JSONFileStore<AppSettings> folder(dir / "settings.json");
    // A folder at the path counts as unreadable, not missing.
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
    // The original store still loads the first settings, unchanged by the refused save.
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
    // Each fault is one from writeFaults, plus EIO on the final rename.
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
        // A failed save leaves its argument untouched, the file byte-identical and still loadable.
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

// Four threads each save and load 50 times. No load may fail and no file may be set aside, so no
// save ever saw another's partial write.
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
    // Destroying the jthreads joins them before the counters are checked.
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(asideFiles(dir.path(), "settings.json").empty());
}

TEST(DataFolder, LocationAndMode) {
    // An absolute base gets tovra appended; a relative, empty or unset one falls back to the
    // home's .local/share/tovra.
    EXPECT_EQ(dataFolderPathFor(std::string("/x/data"), "/home/al"), "/x/data/tovra");
    EXPECT_EQ(dataFolderPathFor(std::string("relative/data"), "/home/al"), "/home/al/.local/share/tovra");
    EXPECT_EQ(dataFolderPathFor(std::string(""), "/home/al"), "/home/al/.local/share/tovra");
    EXPECT_EQ(dataFolderPathFor(std::nullopt, "/home/al"), "/home/al/.local/share/tovra");

    TempDir dir;
    test::ScopedEnv xdg("XDG_DATA_HOME", dir / "data");
    // Resolving the path also creates the data folder, with mode 0700.
    const std::string path = JSONFileStore<AppSettings>::applicationSupportURL("settings.json");
    EXPECT_EQ(path, dir / "data/tovra/settings.json");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "data/tovra").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tovra
