/*
 * Checks that DefaultAdapters::all yields eleven adapters in a fixed run order, and that a second
 * call builds new objects with the same ids.
 */
#include <gtest/gtest.h>

#include "TovraCore/adapters/DefaultAdapters.hpp"

namespace tovra {
namespace {

TEST(DefaultAdapters, ElevenInRunOrder) {
    const auto first = DefaultAdapters::all();
    const auto second = DefaultAdapters::all();
    std::vector<std::string_view> ids;
    for (const auto& adapter : first) {
        ids.push_back(adapter->id());
    }
    EXPECT_EQ(ids, (std::vector<std::string_view>{"files", "xcode", "unity", "node", "dotnet", "packages",
                                                  "apps", "iosBackups", "android", "docker", "system"}));
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Different pointers at each index show the second call built fresh adapters rather than
        // handing back the first list's objects.
        EXPECT_NE(first[i].get(), second[i].get());
        EXPECT_EQ(first[i]->id(), second[i]->id());
    }
}

}  // namespace
}  // namespace tovra
