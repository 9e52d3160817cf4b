#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/LinksWithin.hpp"
#include "support/FileFixtures.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

TEST(LinksWithin, FindsWhereLinksLeadWithinItsBounds) {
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

    LinksWithin found = linksWithin(store, {4, 100});
    std::sort(found.targets.begin(), found.targets.end());
    EXPECT_EQ(found.targets, (std::vector<std::string>{root + "/disk", root + "/disk/archive",
                                                       root + "/disk/mail", root + "/disk/mbox"}));
    EXPECT_FALSE(found.isCutShort);
    // Levels 1 to 4: lock, p, via-link; Mail, again, cache, self, up; Archive, a, across; b.
    EXPECT_EQ(found.entriesRead, 12u);

    EXPECT_EQ(linksWithin(store, {1, 100}).targets, std::vector<std::string>{root + "/disk/mail"});
    const LinksWithin cut = linksWithin(store, {4, 5});
    EXPECT_TRUE(cut.isCutShort);
    EXPECT_EQ(cut.entriesRead, 5u);
    EXPECT_TRUE(linksWithin(root + "/missing", {4, 100}).targets.empty());
    // The folder itself given by a link is not entered.
    EXPECT_EQ(linksWithin(store + "/via-link", {4, 100}), LinksWithin{});
}

}  // namespace
}  // namespace tovra
