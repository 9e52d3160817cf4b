#include <sys/stat.h>
#include <gtest/gtest.h>

#include <thread>

#include "TovraCore/model/CoreResourceBundle.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

TEST(CoreResourceBundle, FirstUsableCandidateWins) {
    test::TempDir dir;
    const std::string bundle = "/TovraCore_TovraCore.bundle";
    test::makeDirs(dir / "second" + bundle);
    test::makeDirs(dir / "third" + bundle);
    EXPECT_EQ(findCoreBundle({dir / "first", dir / "second", dir / "third"}),
              ResourceBundle{dir / "second" + bundle});
    EXPECT_FALSE(findCoreBundle({dir / "first"}));

    // A bundle that group or others may write to is refused; the next candidate is used.
    ::chmod((dir / "second" + bundle).c_str(), 0775);
    EXPECT_EQ(findCoreBundle({dir / "second", dir / "third"}), ResourceBundle{dir / "third" + bundle});

    // A file with the bundle's name is not a bundle.
    test::writeFile(dir / "file" + bundle, "x");
    EXPECT_FALSE(findCoreBundle({dir / "file"}));

    EXPECT_EQ(coreBundleCandidates("/opt/tovra/bin"),
              (std::vector<std::string>{"/opt/tovra/bin", "/opt/tovra/bin/../share/tovra"}));
}

TEST(CoreResourceBundle, OneLookupSharedByAllThreads) {
    const ResourceBundle* seen[4] = {};
    {
        std::vector<std::jthread> threads;
        for (auto& slot : seen) {
            threads.emplace_back([&slot] { slot = &coreResourceBundle(); });
        }
    }
    for (const auto* bundle : seen) {
        EXPECT_EQ(bundle, seen[0]);
    }
    EXPECT_TRUE(test::pathExists(seen[0]->resourcePath("en.lproj/Localizable.json")));
}

}  // namespace
}  // namespace tovra
