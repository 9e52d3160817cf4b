#include "TovraCore/platform/DirectoryWalk.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/engine/FTSWalker.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using FTSWalker::Info;

std::string infoText(Info info) {
    switch (info) {
        case Info::directoryPre: return "pre";
        case Info::directoryPost: return "post";
        case Info::file: return "file";
        case Info::symlink: return "symlink";
        case Info::other: return "other";
        case Info::unreadable: return "unreadable";
    }
    return "?";
}

/// What one walk reported: a line "info level path" per entry, with `base` cut off the front of the path
/// and " nostat" added when the entry has no status. Sorted, since the order inside a directory is the
/// file system's; `consistent` says whether the order and the names fitted a depth-first walk.
struct Transcript {
    std::multiset<std::string> lines;
    bool consistent = true;

    [[nodiscard]] std::string text() const {
        std::string all = consistent ? "" : "inconsistent\n";
        for (const auto& line : lines) {
            all += line + "\n";
        }
        return all;
    }
};

using Hook = std::function<void(const FTSWalker::Entry&)>;

/// "info level path", with `base` cut off the front of the path and " nostat" for an entry without status.
std::string lineOf(const FTSWalker::Entry& entry, const std::string& base) {
    return infoText(entry.info) + " " + std::to_string(entry.level) + " " +
           std::string(entry.path).substr(base.size()) + (entry.stat.st_mode == 0 ? " nostat" : "");
}

Transcript walkTree(const std::string& root, const std::string& base, bool crossDevices = false,
                    const Hook& hook = {}) {
    Transcript transcript;
    std::vector<std::string> entered;  // directories reported on the way in and not yet left
    DirectoryWalk walk(root, crossDevices);
    while (const FTSWalker::Entry* entry = walk.next()) {
        const std::string path(entry->path);
        transcript.lines.insert(lineOf(*entry, base));
        const bool leaves = !entered.empty() && entered.back() == path &&
                            (entry->info == Info::directoryPost || entry->info == Info::unreadable);
        if (leaves) {
            entered.pop_back();
        } else if (entered.empty()) {
            transcript.consistent = transcript.consistent && entry->level == 0 && path == root &&
                                    entry->name == FS::lastPathComponent(root);
        } else {
            // Every other entry lies directly in the directory being listed.
            const std::string& folder = entered.back();
            const std::string expected =
                folder + (folder.ends_with('/') ? "" : "/") + std::string(entry->name);
            transcript.consistent =
                transcript.consistent && path == expected && entry->level == static_cast<int>(entered.size());
        }
        if (!leaves && entry->info == Info::directoryPre) {
            entered.push_back(path);
        }
        if (hook) {
            hook(*entry);
        }
    }
    transcript.consistent = transcript.consistent && entered.empty();
    return transcript;
}

/// One entry a walk reported, and where.
struct Report {
    WalkPosition position;
    std::string line;
};

/// Walks `walk` to its end, recording each entry; after each one, hands a slice on when one can be
/// detached.
void walkAndDetach(DirectoryWalk& walk, const std::string& base, std::vector<Report>& reports,
                   std::deque<DirectorySlice>& slices) {
    while (const FTSWalker::Entry* entry = walk.next()) {
        reports.push_back({walk.position(), lineOf(*entry, base)});
        if (auto slice = walk.detachSlice()) {
            slices.push_back(std::move(*slice));
        }
    }
}

/// What a walk of `root` on one thread reports, in its order.
std::vector<Report> walkAlone(const std::string& root, const std::string& base, bool crossDevices = false) {
    std::vector<Report> reports;
    DirectoryWalk walk(root, crossDevices);
    while (const FTSWalker::Entry* entry = walk.next()) {
        reports.push_back({walk.position(), lineOf(*entry, base)});
    }
    return reports;
}

/// What a walk of `root` reports when it hands a slice on at every chance and every slice does the same,
/// in the order of the positions; `beforeSlice` sees each slice before it is walked. The number of slices
/// goes to `sliceCount`.
std::vector<Report> walkInSlices(const std::string& root, const std::string& base, bool crossDevices = false,
                                 const std::function<void(const DirectorySlice&)>& beforeSlice = {},
                                 std::size_t* sliceCount = nullptr,
                                 MountPointsNeverTouched neverTouched = {}) {
    std::vector<Report> reports;
    std::deque<DirectorySlice> slices;
    DirectoryWalk first(root, crossDevices, std::move(neverTouched));
    walkAndDetach(first, base, reports, slices);
    std::size_t count = 0;
    while (!slices.empty()) {
        DirectorySlice slice = std::move(slices.front());
        slices.pop_front();
        ++count;
        if (beforeSlice) {
            beforeSlice(slice);
        }
        DirectoryWalk walk(std::move(slice));
        walkAndDetach(walk, base, reports, slices);
    }
    if (sliceCount != nullptr) {
        *sliceCount = count;
    }
    std::stable_sort(reports.begin(), reports.end(),
                     [](const Report& a, const Report& b) { return a.position < b.position; });
    return reports;
}

std::vector<std::string> linesOf(const std::vector<Report>& reports) {
    std::vector<std::string> lines;
    for (const auto& report : reports) {
        lines.push_back(report.line);
    }
    return lines;
}

/// The lines of `reports` sorted, one per line, as `Transcript::text` gives them.
std::string sortedText(const std::vector<Report>& reports) {
    std::vector<std::string> lines = linesOf(reports);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

void moveEntry(const std::string& from, const std::string& to) {
    ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from;
}

TEST(DirectoryWalk, RootsOfEveryKind) {
    test::TempDir dir;
    test::writeFile(dir / "tree/a/file", "x");
    test::makeLink("a", dir / "tree/link");
    test::makeLink("tree", dir / "treeLink");
    const std::multiset<std::string> tree{"pre 0 /tree",    "pre 1 /tree/a",        "file 2 /tree/a/file",
                                          "post 1 /tree/a", "symlink 1 /tree/link", "post 0 /tree"};
    const std::vector<std::pair<std::string, std::multiset<std::string>>> cases{
        {dir / "tree", tree},
        // One slash between the root and its names, as the root was given.
        {dir / "tree/",
         {"pre 0 /tree/", "pre 1 /tree/a", "file 2 /tree/a/file", "post 1 /tree/a", "symlink 1 /tree/link",
          "post 0 /tree/"}},
        {dir / "tree/a/file", {"file 0 /tree/a/file"}},
        {dir / "treeLink", {"symlink 0 /treeLink"}},
        {dir / "missing", {"unreadable 0 /missing nostat"}},
    };
    for (const auto& [root, expected] : cases) {
        const Transcript transcript = walkTree(root, dir.path());
        EXPECT_TRUE(transcript.consistent) << root;
        EXPECT_EQ(transcript.lines, expected) << root;
    }
    EXPECT_FALSE(DirectoryWalk::canWalk(""));
    EXPECT_FALSE(DirectoryWalk::canWalk(std::string("/tmp\0/x", 7)));
    EXPECT_TRUE(DirectoryWalk::canWalk("relative"));
}

TEST(DirectoryWalk, NamesAreReportedByteForByte) {
    test::TempDir dir;
    const std::string odd = "new\nline \xff\xfe";
    test::writeFile(dir / ("root/" + odd + "/inner"), "x");
    test::writeFile(dir / "root/caf\xc3\xa9", "y");
    const Transcript transcript = walkTree(dir / "root", dir.path());
    EXPECT_TRUE(transcript.consistent);
    EXPECT_EQ(transcript.lines, (std::multiset<std::string>{
                                    "pre 0 /root", "pre 1 /root/" + odd, "file 2 /root/" + odd + "/inner",
                                    "post 1 /root/" + odd, "file 1 /root/caf\xc3\xa9", "post 0 /root"}));
}

/// A chain of folders c1/c2/... `depth` deep below `root`, with a file in the deepest and, at the given
/// depths, a file and a folder with a file beside the next link of the chain. Returns the lines a walk
/// reports, with `base` cut off.
std::multiset<std::string> makeChain(const std::string& root, const std::string& base, int depth,
                                     const std::set<int>& branches) {
    std::multiset<std::string> lines{"pre 0 " + root.substr(base.size()),
                                     "post 0 " + root.substr(base.size())};
    std::string folder = root;
    for (int level = 1; level <= depth; ++level) {
        folder += "/c" + std::to_string(level);
        lines.insert("pre " + std::to_string(level) + " " + folder.substr(base.size()));
        lines.insert("post " + std::to_string(level) + " " + folder.substr(base.size()));
    }
    test::writeFile(folder + "/leaf", "x");
    lines.insert("file " + std::to_string(depth + 1) + " " + folder.substr(base.size()) + "/leaf");
    folder = root;
    for (int level = 1; level <= depth; ++level) {
        folder += "/c" + std::to_string(level);
        if (branches.contains(level)) {
            const std::string relative = folder.substr(base.size());
            const std::string below = std::to_string(level + 1);
            const std::string deeper = std::to_string(level + 2);
            for (int i = 1; i <= 12; ++i) {
                test::writeFile(folder + "/s" + std::to_string(i), "x");
                lines.insert("file " + below + " " + relative + "/s" + std::to_string(i));
            }
            test::writeFile(folder + "/side/inner", "x");
            lines.insert({"pre " + below + " " + relative + "/side",
                          "file " + deeper + " " + relative + "/side/inner",
                          "post " + below + " " + relative + "/side"});
        }
    }
    return lines;
}

TEST(DirectoryWalk, SlicesHandedOnReportEachEntryOnceWhereOneWalkWould) {
    test::TempDir dir;
    test::writeFile(dir / "small/a/file", "x");
    test::makeLink("a", dir / "small/link");
    test::makeLink("nowhere", dir / "small/dangling");
    test::writeFile(dir / "small/b", "x");
    test::writeFile(dir / "names/new\nline \xff/inner", "x");
    test::writeFile(dir / "names/caf\xc3\xa9", "y");
    test::writeFile(dir / "names/\x80/z", "y");
    for (int i = 0; i < 12; ++i) {
        const std::string folder = dir / ("wide/d" + std::to_string(i));
        for (int j = 0; j < 6; ++j) {
            test::writeFile(folder + "/f" + std::to_string(j), "x");
            test::writeFile(folder + "/s" + std::to_string(j) + "/g", "x");
        }
    }
    // Deeper than the descriptors a walk keeps open, with side branches on the way.
    constexpr int kDepth = 2 * static_cast<int>(DirectoryWalk::kMaxOpenDirectories);
    (void)makeChain(dir / "deep", dir.path(), kDepth, {1, 5, 31, 33, kDepth - 2});

    for (const char* name : {"small", "names", "wide", "deep"}) {
        const std::vector<Report> alone = walkAlone(dir / name, dir.path());
        // The positions of one walk come in its own order.
        EXPECT_TRUE(std::adjacent_find(alone.begin(), alone.end(),
                                       [](const Report& a, const Report& b) {
                                           return !(a.position < b.position);
                                       }) == alone.end())
            << name;
        std::size_t slices = 0;
        const std::vector<Report> shared = walkInSlices(dir / name, dir.path(), false, {}, &slices);
        EXPECT_GT(slices, 0U) << name;
        EXPECT_EQ(linesOf(shared), linesOf(alone)) << name;
    }
}

TEST(DirectoryWalk, ASliceLooksAtItsEntriesWhenItIsWalked) {
    test::TempDir dir;
    const std::string root = dir / "root";
    for (int i = 1; i <= 6; ++i) {
        test::writeFile(root + "/d" + std::to_string(i) + "/f", "x");
    }
    test::writeFile(dir / "decoy/bait", "x");

    DirectoryWalk first(root, false);
    std::vector<Report> reports;
    std::optional<DirectorySlice> slice;
    while (const FTSWalker::Entry* entry = first.next()) {
        reports.push_back({first.position(), lineOf(*entry, dir.path())});
        if (!slice && entry->level == 1) {
            slice = first.detachSlice();
            ASSERT_TRUE(slice);
        }
    }
    ASSERT_EQ(slice->nameCount, 2U);
    const std::string vanished = slice->names.data();
    const std::string swapped = slice->names.data() + vanished.size() + 1;
    for (const auto& report : reports) {
        EXPECT_EQ(report.line.find("/root/" + vanished), std::string::npos) << report.line;
        EXPECT_EQ(report.line.find("/root/" + swapped), std::string::npos) << report.line;
    }

    // Before the slice is walked, its folder moves and a link takes its place, one of its entries
    // vanishes and another becomes a link to a folder elsewhere.
    moveEntry(root, dir / "moved");
    test::makeLink(dir / "decoy", root);
    ASSERT_EQ(std::filesystem::remove_all(dir / ("moved/" + vanished)), 2U);
    moveEntry(dir / ("moved/" + swapped), dir / "away");
    test::makeLink(dir / "decoy", dir / ("moved/" + swapped));

    // The slice goes on in the folder that was listed, reads each entry as it is now and follows no link.
    Transcript transcript;
    DirectoryWalk walk(std::move(*slice));
    while (const FTSWalker::Entry* entry = walk.next()) {
        transcript.lines.insert(lineOf(*entry, dir.path()));
    }
    EXPECT_EQ(transcript.lines, (std::multiset<std::string>{"unreadable 1 /root/" + vanished + " nostat",
                                                            "symlink 1 /root/" + swapped}));
}

TEST(DirectoryWalk, DeepTreesKeepADescriptorBound) {
    test::TempDir dir;
    constexpr int kDepth = 3 * static_cast<int>(DirectoryWalk::kMaxOpenDirectories);
    const auto expected = makeChain(dir / "root", dir.path(), kDepth, {1, 2, 30, 31, 32, 33, 60, kDepth - 1});
    const std::size_t before = test::openDescriptorCount();
    std::size_t most = before;
    const Transcript transcript = walkTree(dir / "root", dir.path(), false, [&](const FTSWalker::Entry&) {
        most = std::max(most, test::openDescriptorCount());
    });
    EXPECT_TRUE(transcript.consistent);
    EXPECT_EQ(transcript.lines, expected);
    EXPECT_LE(most - before, DirectoryWalk::kMaxOpenDirectories);
    EXPECT_EQ(test::openDescriptorCount(), before);
}

TEST(DirectoryWalk, AncestorsBeyondTheDescriptorBoundAreFoundAgainOrGivenUp) {
    constexpr int kDepth = 2 * static_cast<int>(DirectoryWalk::kMaxOpenDirectories);
    struct Case {
        const char* name;
        /// Whether the folder c3, whose descriptor is closed by then, also loses its place to a link.
        bool replaceParent;
    };
    for (const Case& c : {Case{"moved", false}, Case{"replaced", true}}) {
        test::TempDir dir;
        const std::string root = dir / "root";
        const auto expected = makeChain(root, dir.path(), kDepth, {3});
        test::writeFile(dir / "decoy/c4/trap", "x");
        const std::string c3 = root + "/c1/c2/c3";
        // At the deepest entry: c4 moves out of the tree, so ".." of c4 no longer leads back to c3.
        const Transcript transcript = walkTree(root, dir.path(), false, [&](const FTSWalker::Entry& entry) {
            if (entry.name != "leaf") {
                return;
            }
            moveEntry(c3 + "/c4", dir / "c4");
            if (c.replaceParent) {
                moveEntry(c3, dir / "c3");
                test::makeLink(dir / "decoy", c3);
            }
        });
        EXPECT_TRUE(transcript.consistent) << c.name;
        for (const auto& line : transcript.lines) {
            EXPECT_TRUE(expected.contains(line) || line == "unreadable 3 /root/c1/c2/c3")
                << c.name << ": " << line;
        }
        if (c.replaceParent) {
            // The link is never followed; c3 cannot be reached again, so it is unreadable, and the walk
            // goes on with its parent.
            EXPECT_TRUE(transcript.lines.contains("unreadable 3 /root/c1/c2/c3")) << c.name;
            EXPECT_FALSE(transcript.lines.contains("post 3 /root/c1/c2/c3")) << c.name;
            EXPECT_TRUE(transcript.lines.contains("post 2 /root/c1/c2")) << c.name;
        } else {
            // c3 is opened again from the root, name by name, and its remaining entries are reported.
            EXPECT_EQ(transcript.lines, expected) << c.name;
        }
    }
}

TEST(DirectoryWalk, NeverEntersADirectorySwappedAfterItWasReported) {
    struct Case {
        const char* name;
        std::function<void(const std::string& victim, const test::TempDir& dir)> swap;
    };
    const std::vector<Case> cases{
        {"link",
         [](const std::string& victim, const test::TempDir& dir) { test::makeLink(dir / "decoy", victim); }},
        {"other folder",
         [](const std::string& victim, const test::TempDir&) { test::writeFile(victim + "/intruder", "x"); }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string root = dir / "root";
        test::writeFile(root + "/victim/original", "x");
        test::writeFile(dir / "decoy/bait", "x");
        const Transcript transcript = walkTree(root, dir.path(), false, [&](const FTSWalker::Entry& entry) {
            if (entry.info == Info::directoryPre && entry.name == "victim") {
                moveEntry(root + "/victim", dir / "away");
                c.swap(root + "/victim", dir);
            }
        });
        EXPECT_TRUE(transcript.consistent) << c.name;
        EXPECT_EQ(transcript.lines, (std::multiset<std::string>{"pre 0 /root", "pre 1 /root/victim",
                                                                "unreadable 1 /root/victim", "post 0 /root"}))
            << c.name;
    }
}

TEST(DirectoryWalk, UnreadableFoldersWithPrivilegesDropped) {
    test::TempDir dir;
    const std::string root = dir / "root";
    test::writeFile(root + "/ok", "x");
    test::writeFile(root + "/locked/secret", "x");
    test::writeFile(root + "/listOnly/x", "x");
    test::writeFile(root + "/searchOnly/y", "x");
    test::changeMode(root + "/locked", 0);
    test::changeMode(root + "/listOnly", 0444);
    test::changeMode(root + "/searchOnly", 0111);
    const auto outcome = test::runUnprivileged([&] {
        const std::string alone = walkTree(root, dir.path()).text();
        // Slices handed on meet the same folders the same way.
        return alone == sortedText(walkInSlices(root, dir.path())) ? alone : "slices differ:\n" + alone;
    });
    ASSERT_TRUE(outcome);
    // A folder that cannot be listed is reported once more as unreadable and never left; the entries of
    // one that can be listed but not searched have no status.
    EXPECT_EQ(*outcome,
              "file 1 /root/ok\n"
              "post 0 /root\n"
              "post 1 /root/listOnly\n"
              "pre 0 /root\n"
              "pre 1 /root/listOnly\n"
              "pre 1 /root/locked\n"
              "pre 1 /root/searchOnly\n"
              "unreadable 1 /root/locked\n"
              "unreadable 1 /root/searchOnly\n"
              "unreadable 2 /root/listOnly/x nostat\n");
}

/// Runs `body` in a child process with its own mount namespace, once `mount` succeeded there; the mount
/// vanishes with the child. Absent when this system does not allow it.
std::optional<std::string> runWithMount(const std::function<bool()>& mount,
                                        const std::function<std::string()>& body) {
    constexpr std::string_view kUnavailable = "mount unavailable";
    const auto outcome = test::runInChild([&] {
        // Private propagation keeps the mount out of the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mount()) {
            return std::string(kUnavailable);
        }
        return body();
    });
    if (!outcome || *outcome == kUnavailable) {
        return std::nullopt;
    }
    return outcome;
}

TEST(DirectoryWalk, MountsBelowTheRoot) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& root)> mount;
        /// Sorted lines of a walk that stays on the root's device, then of one that crosses devices.
        std::string expected;
    };
    const std::vector<Case> cases{
        // Another device is reported on the way in and out, and entered only when asked.
        {"tmpfs",
         [](const std::string& root) {
             if (::mount("tovra-test", (root + "/mount").c_str(), "tmpfs", 0, "size=4m") != 0) {
                 return false;
             }
             test::writeFile(root + "/mount/inside", "x");
             return true;
         },
         "file 1 /root/file\npost 0 /root\npost 1 /root/mount\npre 0 /root\npre 1 /root/mount\n|"
         "file 1 /root/file\nfile 2 /root/mount/inside\npost 0 /root\npost 1 /root/mount\npre 0 /root\n"
         "pre 1 /root/mount\n"},
        // The root bound inside itself, the only way a physical walk meets a folder again on its own
        // path: never entered, on any device setting.
        {"bind",
         [](const std::string& root) {
             return ::mount(root.c_str(), (root + "/mount").c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         "file 1 /root/file\nother 1 /root/mount\npost 0 /root\npre 0 /root\n|"
         "file 1 /root/file\nother 1 /root/mount\npost 0 /root\npre 0 /root\n"},
        // The same deeper down, beside files enough that the folder is handed on in slices.
        {"bind below",
         [](const std::string& root) {
             for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
                 test::writeFile(root + "/sub/" + name, "x");
             }
             test::makeDirs(root + "/sub/mount");
             return ::mount(root.c_str(), (root + "/sub/mount").c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         "file 1 /root/file\nfile 2 /root/sub/a\nfile 2 /root/sub/b\nfile 2 /root/sub/c\nfile 2 /root/sub/d\n"
         "file 2 /root/sub/e\nfile 2 /root/sub/f\nother 2 /root/sub/mount\npost 0 /root\npost 1 /root/mount\n"
         "post 1 /root/sub\npre 0 /root\npre 1 /root/mount\npre 1 /root/sub\n|"
         "file 1 /root/file\nfile 2 /root/sub/a\nfile 2 /root/sub/b\nfile 2 /root/sub/c\nfile 2 /root/sub/d\n"
         "file 2 /root/sub/e\nfile 2 /root/sub/f\nother 2 /root/sub/mount\npost 0 /root\npost 1 /root/mount\n"
         "post 1 /root/sub\npre 0 /root\npre 1 /root/mount\npre 1 /root/sub\n"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string root = dir / "root";
        test::writeFile(root + "/file", "x");
        test::makeDirs(root + "/mount");
        const auto outcome = runWithMount(
            [&] { return c.mount(root); },
            [&] {
                const std::string alone =
                    walkTree(root, dir.path(), false).text() + "|" + walkTree(root, dir.path(), true).text();
                // A slice keeps the walk's device and its ancestors.
                const std::string sliced = sortedText(walkInSlices(root, dir.path(), false)) + "|" +
                                           sortedText(walkInSlices(root, dir.path(), true));
                return alone == sliced ? alone : "slices differ:\n" + sliced;
            });
        if (!outcome) {
            GTEST_SKIP() << "this system does not allow a private mount";
        }
        EXPECT_EQ(*outcome, c.expected) << c.name;
    }
}

TEST(DirectoryWalk, AMountPointThatMayNotAnswerIsLookedAtOnlyOnceItAnswered) {
    // A share that may not answer, mounted below the root beside files enough that its folder is handed
    // on in slices. Without answers, and where it did not answer, it is reported without a status and
    // never looked at, on any device setting; where it answered, it is walked like any folder. A plain
    // folder named as such a share in the table stands for it; as root, a share that never answers
    // shows that the walk waits for it no longer than the deadline.
    test::TempDir dir;
    const std::string root = dir / "root";
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        test::writeFile(root + "/sub/" + name, "x");
    }
    test::writeFile(root + "/sub/share/inside", "x");
    const std::string table =
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:50 / " +
        root + "/sub/share rw - fuse.sshfs al@host: rw\n";
    const auto walked = [&](std::shared_ptr<FileSystemAnswers> answers) {
        const auto mounts = std::make_shared<const MountsThatMayNotAnswer>(
            MountsThatMayNotAnswer{{root + "/sub/share"}, std::move(answers), {}});
        std::string text;
        for (const bool crossDevices : {false, true}) {
            text += sortedText(walkInSlices(root, dir.path(), crossDevices, {}, nullptr, mounts)) + "|";
        }
        return text;
    };
    const std::string files =
        "file 2 /root/sub/a\nfile 2 /root/sub/b\nfile 2 /root/sub/c\nfile 2 /root/sub/d\n"
        "file 2 /root/sub/e\nfile 2 /root/sub/f\n";
    const std::string frame = "post 0 /root\npost 1 /root/sub\npre 0 /root\npre 1 /root/sub\n|";
    const std::string untouched = files + "other 2 /root/sub/share nostat\n" + frame;
    const std::string entered =
        files +
        "file 3 /root/sub/share/inside\npost 0 /root\npost 1 /root/sub\n"
        "post 2 /root/sub/share\npre 0 /root\npre 1 /root/sub\npre 2 /root/sub/share\n|";
    EXPECT_EQ(walked(nullptr), untouched + untouched);
    EXPECT_EQ(walked(test::answersThatAllReply(table, Reply::silent)), untouched + untouched);
    EXPECT_EQ(walked(test::answersThatAllReply(table, Reply::answered)), entered + entered);

    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    EXPECT_EQ(test::runWithSilentShareAt(
                  root + "/sub/share", std::chrono::seconds(5),
                  [&] { return walked(FileSystemAnswers::forThisProcess(std::chrono::milliseconds(300))); }),
              untouched + untouched);
}

}  // namespace
}  // namespace tovra
