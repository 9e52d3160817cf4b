/*
 * Tests three things. The first is the percent-encoding of paths for trash info files. The second
 * is reading the Path entry from trash info text. The third is how a device's trash folder is
 * chosen, checked or made. Each trash folder layout is built in a fresh temporary top folder and
 * opened through an O_PATH descriptor. The outcome is folded into one string, either
 * "opened:<path>" or a refusal's key and arguments, and compared against the case's expectation.
 * Cases that must change file ownership run only as root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <functional>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "support/FileFixtures.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::giveAway;
using test::makeLink;

// One input path and its exact expected encoding, kept as C strings so byte escapes stay as
// written.
struct EncodingCase {
    const char* path;
    const char* encoded;
};

// Letters, digits, "-_.~!*'()" and "/" pass through, while every other byte, '%' and bytes of 0x80
// and up included, becomes '%' plus two uppercase hex digits.
TEST(TrashInfoPath, EscapesEverythingButUnreservedCharacters) {
    const std::vector<EncodingCase> cases{
        {"/home/al/Project-1/build_2.0", "/home/al/Project-1/build_2.0"},
        {"/keep/!~*'()", "/keep/!~*'()"},
        {"/a b", "/a%20b"},
        {"/100%", "/100%25"},
        {"/\xC3\xBC", "/%C3%BC"},
        {"/line\nbreak", "/line%0Abreak"},
        {"/q?#&=+;:@$,", "/q%3F%23%26%3D%2B%3B%3A%40%24%2C"},
        {"/raw\xFF", "/raw%FF"},
        {"relative/x", "relative/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeTrashInfoPath(c.path), c.encoded) << c.path;
    }
}

// Only a line that is exactly "[Trash Info]" opens the group, and CRLF endings and spaces around
// '=' are accepted. The first Path inside that group wins, and one after another group header does
// not count. Lowercase hex decodes, but a truncated or non-hex escape, or one decoding to a NUL
// byte, yields nullopt.
TEST(TrashInfoPath, ReadsThePathOfTheTrashInfoGroup) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"[Trash Info]\nPath=/a%20b%25%C3%BC\nDeletionDate=2026-12-14T09:30:00\n", "/a b%\xC3\xBC"},
        {"[Trash Info]\r\nPath = proj/x\r\n", "proj/x"},
        {"# a comment\n\n[Trash Info]\nDeletionDate=x\nPath=/raw%ff\n", "/raw\xFF"},
        {"[Trash Info]\nPath=/one\nPath=/two\n", "/one"},
        {"[Trash Info]\nDeletionDate=x\n", std::nullopt},
        {"Path=/before/any/group\n[Trash Info]\n", std::nullopt},
        {"[Other]\nPath=/a\n[Trash Info]\n", std::nullopt},
        {"[Trash Info]\n[Other]\nPath=/a\n", std::nullopt},
        {"[Trash Info]x\nPath=/a\n", std::nullopt},
        {"[Trash Info]\nPath=/bad%2\n", std::nullopt},
        {"[Trash Info]\nPath=/bad%zz\n", std::nullopt},
        {"[Trash Info]\nPath=/nul%00byte\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(trashInfoPath(text), expected) << text;
    }
    // Round trip over paths that include non-UTF-8 bytes, reserved characters and a relative path,
    // so decoding must undo encoding byte for byte.
    for (const std::string path : {"/a b", "/100%", "/\xC3\xBC/\xFF", "/q?#&=+;:@$,", "rel/x"}) {
        EXPECT_EQ(decodeTrashInfoPath(encodeTrashInfoPath(path)), path) << path;
    }
}

// Folds both alternatives into one string so a single EXPECT_EQ covers success and refusal alike.
std::string describe(const TrashDirectoryOpening& opening) {
    if (const auto* directory = std::get_if<TrashDirectory>(&opening)) {
        return "opened:" + directory->path();
    }
    return test::describe(std::get<LocalizedText>(opening));
}

// Passes the effective uid, the same number the test turns into trash folder names. The O_PATH
// descriptor closes when folder leaves scope, after the call returns.
TrashDirectoryOpening openOnDevice(const std::string& top) {
    const FileDescriptor folder(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return TrashDirectory::openOnDevice(folder, top, ::geteuid());
}

void makeFolder(const std::string& path, mode_t mode) {
    test::makeDirs(path);
    test::changeMode(path, mode);
}

struct DeviceTrashCase {
    const char* name;
    std::function<void(const std::string& top, const std::string& uid)> setUp;
    // What opens, relative to the top folder ("opened:" cases) or the refusal's key and arguments.
    std::function<std::string(const std::string& top, const std::string& uid)> expected;
    // Set for cases that use giveAway to change an owner; such cases are skipped unless the test
    // runs as root.
    bool needsRoot = false;
};

// Replaces the first "$uid" in relative with the uid. For example, ".Trash/$uid" under top
// "/tmp/t" with uid "1000" gives "opened:/tmp/t/.Trash/1000". relative must contain "$uid", or
// replace gets npos and throws std::out_of_range.
std::function<std::string(const std::string&, const std::string&)> opens(std::string relative) {
    return [relative](const std::string& top, const std::string& uid) {
        std::string path = relative;
        path.replace(path.find("$uid"), 4, uid);
        return "opened:" + top + "/" + path;
    };
}

// A shared .Trash is used only when it is sticky and not a link, and when its uid entry is not a
// link and not another owner's; otherwise the per-user .Trash-uid is used. Problems with
// .Trash-uid itself, or its files being a plain file, are refused as trashUnusable rather than
// worked around.
TEST(TrashDirectory, ChoosesAndChecksTheDevicesTrash) {
    const std::vector<DeviceTrashCase> cases{
        {"nothingThereYet", [](auto&, auto&) {}, opens(".Trash-$uid")},
        {"stickySharedTrash", [](auto& top, auto&) { makeFolder(top + "/.Trash", 01777); },
         opens(".Trash/$uid")},
        {"sharedTrashNotSticky", [](auto& top, auto&) { makeFolder(top + "/.Trash", 0777); },
         opens(".Trash-$uid")},
        {"sharedTrashIsALink",
         [](auto& top, auto&) {
             makeFolder(top + "/shared", 01777);
             makeLink(top + "/shared", top + "/.Trash");
         },
         opens(".Trash-$uid")},
        {"ownFolderInSharedTrashIsALink",
         [](auto& top, auto& uid) {
             makeFolder(top + "/.Trash", 01777);
             makeFolder(top + "/mine", 0700);
             makeLink(top + "/mine", top + "/.Trash/" + uid);
         },
         opens(".Trash-$uid")},
        {"ownFolderInSharedTrashNotOurs",
         [](auto& top, auto& uid) {
             makeFolder(top + "/.Trash", 01777);
             makeFolder(top + "/.Trash/" + uid, 0700);
             giveAway(top + "/.Trash/" + uid);
         },
         opens(".Trash-$uid"), true},
        {"perUserTrashReused",
         [](auto& top, auto& uid) {
             test::writeFile(top + "/.Trash-" + uid + "/files/old", "kept");
             test::makeDirs(top + "/.Trash-" + uid + "/info");
         },
         opens(".Trash-$uid")},
        {"perUserTrashIsALink",
         [](auto& top, auto& uid) {
             makeFolder(top + "/mine", 0700);
             makeLink(top + "/mine", top + "/.Trash-" + uid);
         },
         [](auto& top, auto& uid) { return "trash.error.trashUnusable|" + top + "/.Trash-" + uid; }},
        {"perUserTrashIsAFile", [](auto& top, auto& uid) { test::writeFile(top + "/.Trash-" + uid, ""); },
         [](auto& top, auto& uid) { return "trash.error.trashUnusable|" + top + "/.Trash-" + uid; }},
        {"perUserTrashNotOurs",
         [](auto& top, auto& uid) {
             makeFolder(top + "/.Trash-" + uid, 0700);
             giveAway(top + "/.Trash-" + uid);
         },
         [](auto& top, auto& uid) { return "trash.error.trashUnusable|" + top + "/.Trash-" + uid; }, true},
        {"filesIsAFile", [](auto& top, auto& uid) { test::writeFile(top + "/.Trash-" + uid + "/files", ""); },
         [](auto& top, auto& uid) { return "trash.error.trashUnusable|" + top + "/.Trash-" + uid; }},
    };
    const std::string uid = std::to_string(::geteuid());
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        // A new temporary top per case keeps one layout from affecting the next.
        test::TempDir top;
        c.setUp(top.path(), uid);
        const std::string expected = c.expected(top.path(), uid);
        EXPECT_EQ(describe(openOnDevice(top.path())), expected) << c.name;
        // Strips the seven-character "opened:" prefix. Every successful open must leave real files
        // and info folders, not links, even where none existed before (nothingThereYet).
        if (expected.rfind("opened:", 0) == 0) {
            const std::string trash = expected.substr(7);
            for (const auto& folder : {trash + "/files", trash + "/info"}) {
                EXPECT_TRUE(FS::isDirectory(folder) && !FS::isSymlink(folder)) << c.name << ": " << folder;
            }
        }
    }
    // A Trash folder made here is private; an existing one keeps what it holds.
    test::TempDir fresh;
    ASSERT_TRUE(std::holds_alternative<TrashDirectory>(openOnDevice(fresh.path())));
    // Masking with 07777 compares permission and special bits together, so a stray sticky or
    // setgid bit also fails.
    struct stat st {};
    ASSERT_EQ(::lstat((fresh / (".Trash-" + uid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The second open must accept the folder that the first one made.
    ASSERT_TRUE(std::holds_alternative<TrashDirectory>(openOnDevice(fresh.path())));
}

TEST(TrashDirectory, TopFolderWhereNoTrashCanBeMadeHasNone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder that the unprivileged user cannot write";
    }
    // The top folder belongs to root; the unprivileged user can make nothing in it.
    test::TempDir top;
    // seen is empty when the unprivileged run gives back nothing, and ASSERT_TRUE stops the test
    // there.
    const auto seen = test::runUnprivileged([&] { return describe(openOnDevice(top.path())); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, "trash.error.noTrashOnDevice|" + top.path());
    // Looks under the unprivileged uid's name, since that is the uid the open ran with; a refusal
    // must not leave a half-made folder.
    EXPECT_FALSE(test::pathExists(top / (".Trash-" + std::to_string(test::unprivilegedUid()))));
}

}  // namespace
}  // namespace tovra
