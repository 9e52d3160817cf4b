#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/LinkLook.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/TestSupport.hpp"

namespace tovra {

void PrintTo(const PathByLinkTexts& path, std::ostream* out) {
    *out << path.path << (path.isUnread ? " (unread)" : "");
}

void PrintTo(const LinkOut& link, std::ostream* out) {
    PrintTo(link.target, out);
    *out << " by " << link.place;
}

namespace {

TEST(LinkLook, FindsWhereLinksLeadWithinItsBounds) {
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    const std::string store = root + "/store";
    for (const char* folder : {"disk/mail", "disk/archive", "disk/deep/in", "store/p/cache/a/b"}) {
        test::makeDirs(root + "/" + folder);
    }
    test::writeFile(root + "/disk/mbox", "x");
    test::makeLink(root + "/disk/mail", store + "/p/Mail");             // level 2
    test::makeLink(root + "/disk/mail", store + "/p/again");            // the same target once
    test::makeLink(root + "/disk/mbox", store + "/p/cache/Archive");    // a file, level 3
    test::makeLink(root + "/disk/deep", store + "/p/cache/a/b/deeper"); // level 5: too deep
    test::makeLink("../p/cache", store + "/p/self");                    // within the store
    test::makeLink("../../disk/archive", store + "/p/up");              // out, by a relative text
    test::makeLink(root + "/disk/deep/in", store + "/p/cache/a/b/hop"); // deeper than the look goes
    test::makeLink("a/b/hop/../..", store + "/p/cache/across");         // out, through that link
    test::makeLink(root + "/missing", store + "/lock");                 // leads nowhere
    test::makeLink(store + "/p/Mail", store + "/via-link");             // a link to a link
    // Files lead nowhere: listed with their folders, never counted.
    for (int file = 0; file < 20; ++file) {
        test::writeFile(store + "/p/cache/a/entry" + std::to_string(file), "x");
    }

    const auto answers = test::answersThatAllReply("", Reply::answered);
    const auto look = [&](const std::string& folder, const LookBounds& bounds,
                          const std::vector<std::string_view>& passedOver = {}) {
        return lookForLinks(folder, bounds, passedOver, *answers);
    };
    const auto paths = [](const LinkLook& found) {
        std::vector<std::string> targets;
        for (const LinkOut& link : found.links) {
            EXPECT_FALSE(link.target.isUnread) << link.target.path;
            targets.push_back(link.target.path + " by " + link.place);
        }
        std::sort(targets.begin(), targets.end());
        return targets;
    };
    const LinkLook found = look(store, {4, 100});
    EXPECT_EQ(paths(found), (std::vector<std::string>{
                                root + "/disk by p/cache/across", root + "/disk/archive by p/up",
                                root + "/disk/mail by via-link", root + "/disk/mbox by p/cache/Archive"}));
    EXPECT_FALSE(found.isCutShort);
    // Levels 1 to 4: lock, p, via-link; Mail, again, cache, self, up; Archive, a, across; b. Not the files.
    EXPECT_EQ(found.foldersAndLinksRead, 12u);
    EXPECT_FALSE(look(store, {4, 12}).isCutShort);

    EXPECT_EQ(paths(look(store, {1, 100})), std::vector<std::string>{root + "/disk/mail by via-link"});
    const LinkLook cut = look(store, {4, 5});
    EXPECT_TRUE(cut.isCutShort);
    EXPECT_EQ(cut.foldersAndLinksRead, 5u);
    EXPECT_TRUE(look(root + "/missing", {4, 100}).links.empty());
    // The folder itself given by a link is not entered.
    EXPECT_EQ(look(store + "/via-link", {4, 100}), LinkLook{});
    // A folder passed over is read as an entry of its folder and never entered; only at its own place.
    const std::vector<std::string> withoutCache{root + "/disk/archive by p/up",
                                                root + "/disk/mail by via-link"};
    EXPECT_EQ(paths(look(store, {4, 100}, {"p/cache"})), withoutCache);
    EXPECT_EQ(paths(look(store, {4, 100}, {"p/*"})), withoutCache);
    EXPECT_EQ(paths(look(store, {4, 100}, {"cache", "p/cache/a", "*/*/*/b"})), paths(found));
    // A folder of the store looked into on its own (where a link leads to it) keeps its place there.
    EXPECT_EQ(
        paths(lookForLinks(store + "/p/cache", {4, 100}, {"p/cache/a"}, *answers, "p/cache")),
        (std::vector<std::string>{root + "/disk by p/cache/across", root + "/disk/mbox by p/cache/Archive"}));
    EXPECT_EQ(paths(lookForLinks(store + "/p/cache", {4, 100}, {"p/cache/a"}, *answers)),
              (std::vector<std::string>{root + "/disk by across", root + "/disk/deep by a/b/deeper",
                                        root + "/disk/deep/in by a/b/hop", root + "/disk/mbox by Archive"}));
}

TEST(LinkLook, PassedOverFoldersByTheirPlace) {
    const std::vector<std::string_view> bulk{"storage/overlay", "storage/volumes/*/_data"};
    struct Row {
        std::string_view place;
        bool isPassedOver;
        bool liesIn;
    };
    const Row rows[] = {
        {"storage/overlay", true, true},
        {"storage/overlay/l", false, true},
        {"storage/volumes/overlay", false, false},
        {"storage/volumes/db/_data", true, true},
        {"storage/volumes/db/_data/x", false, true},
        {"storage/volumes/_data", false, false},
        {"storage/volumes/db/_data2", false, false},
        {"overlay", false, false},
        {"storage", false, false},
        {"", false, false},
        {"storage//overlay", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isPassedOver(row.place, bulk), row.isPassedOver) << row.place;
        EXPECT_EQ(liesInPassedOver(row.place, bulk), row.liesIn) << row.place;
    }
}

TEST(LinkLook, AFileSystemThatMayNotAnswerIsReadOnlyOnceItAnswered) {
    // The table says a share is mounted at "share" and another inside the store (plain folders here, so
    // a look that read them would be seen): one link leads onto the first and another through it. Where
    // the shares did not answer, or are not asked at all, nothing beyond them is read and where the
    // links lead is told by their texts alone, each share asked once; where they answered, they are read
    // like a local disk, links on them followed.
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    const std::string store = root + "/store";
    test::makeDirs(root + "/share/mail");
    test::makeDirs(root + "/disk/mail");
    test::makeDirs(root + "/disk/x");
    test::makeDirs(store + "/p/ImapMail");
    test::makeLink(root + "/disk/mail", root + "/share/mail/inner");
    test::makeLink(root + "/share/mail", store + "/p/Mail");
    test::makeLink(root + "/share/mail/inner/../x", store + "/p/Through");
    test::makeLink(root + "/disk/mail", store + "/p/ImapMail/link");
    const std::string table =
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:50 / " +
        root +
        "/share rw - fuse.sshfs al@host: rw\n"
        "41 27 0:51 / " +
        store + "/p/ImapMail rw - nfs4 host:/x rw\n";
    const auto sorted = [](LinkLook found) {
        std::sort(found.links.begin(), found.links.end(),
                  [](const LinkOut& a, const LinkOut& b) { return a.target.path < b.target.path; });
        return found.links;
    };
    // By the texts alone, ".." climbs by the text where the share was never read.
    const std::vector<LinkOut> unread{{{root + "/share/mail", true}, "p/Mail"},
                                      {{root + "/share/mail/x", true}, "p/Through"}};
    test::ScriptedAsker silent;
    silent.replies = {{root + "/share", Reply::silent}, {store + "/p/ImapMail", Reply::silent}};
    const auto silentShares = test::scriptedAnswers(table, silent);
    EXPECT_EQ(sorted(lookForLinks(store, {4, 100}, {}, *silentShares)), unread);
    EXPECT_EQ(lookForLinks(root + "/share", {4, 100}, {}, *silentShares), LinkLook{});
    std::vector<std::string> asked;
    for (const auto& call : silent.calls) {
        asked.insert(asked.end(), call.begin(), call.end());
    }
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{root + "/share", store + "/p/ImapMail"}));

    const auto notAsked = FileSystemAnswers::askingNothing(
        std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(table)));
    EXPECT_EQ(sorted(lookForLinks(store, {4, 100}, {}, *notAsked)), unread);

    const auto answering = test::answersThatAllReply(table, Reply::answered);
    EXPECT_EQ(sorted(lookForLinks(store, {4, 100}, {}, *answering)),
              (std::vector<LinkOut>{{{root + "/disk/mail", false}, "p/ImapMail/link"},
                                    {{root + "/disk/x", false}, "p/Through"},
                                    {{root + "/share/mail", false}, "p/Mail"}}));
    EXPECT_EQ(sorted(lookForLinks(root + "/share", {4, 100}, {}, *answering)),
              (std::vector<LinkOut>{{{root + "/disk/mail", false}, "mail/inner"}}));

    const auto local = test::answersThatAllReply("", Reply::answered);
    EXPECT_EQ(followLinkTexts(store + "/p/Mail/inner", *silentShares),
              (PathByLinkTexts{root + "/share/mail/inner", true}));
    EXPECT_EQ(followLinkTexts(root + "/share/mail/inner", *local),
              (PathByLinkTexts{root + "/disk/mail", false}));
    EXPECT_EQ(followLinkTexts(store + "/p/Mail/inner/", *local),
              (PathByLinkTexts{root + "/disk/mail", false}));
    EXPECT_EQ(followLinkTexts(store + "/./p/../p/Mail", *local),
              (PathByLinkTexts{root + "/share/mail", false}));
    EXPECT_FALSE(followLinkTexts(store + "/p/missing/x", *local));
    EXPECT_FALSE(followLinkTexts("relative", *local));
    EXPECT_EQ(resolvedFolderPath(store + "/p/Mail/inner/new/x", *local), root + "/disk/mail/new/x");
    EXPECT_EQ(resolvedFolderPath(store + "/p/Mail/inner/new", *silentShares), root + "/share/mail/inner/new");
}

}  // namespace
}  // namespace tovra
