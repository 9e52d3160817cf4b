#include "TovraCore/platform/HeldHelpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <variant>

#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using std::chrono::milliseconds;

/// A place no real file system has, so that nothing else in the process claims it.
HeldHelpers::Place placeOf(std::uint64_t n, std::string name = {}) {
    return HeldHelpers::Place{0xffff'ffff'0000'0000ULL + n, std::move(name)};
}

std::size_t threadCount() {
    const auto entries = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(HeldHelpers, AFileSystemHasOneHelperAtATime) {
    const auto a = placeOf(1);
    const auto aName = placeOf(1, "server");
    const auto b = placeOf(2);
    EXPECT_EQ(HeldHelpers::claim(a), HeldHelpers::Claim::granted);
    EXPECT_EQ(HeldHelpers::claim(a), HeldHelpers::Claim::busy);
    // Another name below an automount point is another file system.
    EXPECT_EQ(HeldHelpers::claim(aName), HeldHelpers::Claim::granted);
    EXPECT_EQ(HeldHelpers::claim(b), HeldHelpers::Claim::granted);
    EXPECT_FALSE(HeldHelpers::isHeld(a));
    HeldHelpers::release(a);
    EXPECT_EQ(HeldHelpers::claim(a), HeldHelpers::Claim::granted);
    for (const auto& place : {a, aName, b}) {
        HeldHelpers::release(place);
    }
}

TEST(HeldHelpers, HelpersLeftBehindAreReapedByOneThreadAndTheirFileSystemsAreFreeAgain) {
    // In a child of its own, which starts with no helper and no reaper. Ten helpers are left behind
    // (killed: they end at once, where a file system's server would hold them): one thread more reaps
    // them all, none stays a zombie, and each place can be claimed again.
    const auto seen = test::runInChild([] {
        // A thread started and joined first, so that threads a runtime starts with the first one (a
        // sanitizer's) are there before the count.
        std::thread([] {}).join();
        const std::size_t threads = threadCount();
        for (std::uint64_t n = 0; n < 10; ++n) {
            if (HeldHelpers::claim(placeOf(100 + n)) != HeldHelpers::Claim::granted) {
                return std::string("not granted");
            }
            auto started = ChildProcess::spawn("/bin/sleep", {"sleep", "60"}, {}, ChildProcess::Output::discarded);
            auto* helper = std::get_if<ChildProcess>(&started);
            if (helper == nullptr) {
                return std::string("sleep did not start");
            }
            HeldHelpers::leave(placeOf(100 + n), helper->leave());
        }
        const std::size_t threadsWithReaper = threadCount();
        for (int tries = 0; tries < 1000 && !test::childrenOf(::getpid(), "sleep").empty(); ++tries) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        std::string out = std::to_string(threadsWithReaper - threads) + " thread more, " +
                          std::to_string(test::childrenOf(::getpid(), "sleep").size()) + " left, " +
                          std::to_string(HeldHelpers::heldCount()) + " held";
        for (std::uint64_t n = 0; n < 10; ++n) {
            if (HeldHelpers::claim(placeOf(100 + n)) != HeldHelpers::Claim::granted) {
                out += ", place " + std::to_string(n) + " not free";
            }
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "1 thread more, 0 left, 0 held");
}

TEST(HeldHelpers, AQuestionWaitsForAnotherJobsHelperOfItsFileSystemWithinItsOwnDeadline) {
    // Another job's helper is out for the file system: the question starts no helper of its own while
    // it is, and is answered once that one ended in time; silent when it did not end by the deadline.
    const auto place = placeOf(200);
    const FileSystemQuestion question{place, "/", {"/"}, milliseconds(2000)};
    for (const bool endsInTime : {true, false}) {
        SCOPED_TRACE(endsInTime ? "the other helper ends" : "the other helper stays out");
        ASSERT_EQ(HeldHelpers::claim(place), HeldHelpers::Claim::granted);
        std::jthread otherJob([&] {
            std::this_thread::sleep_for(milliseconds(endsInTime ? 200 : 3000));
            HeldHelpers::release(place);
        });
        const auto started = std::chrono::steady_clock::now();
        const std::vector<Reply> replies = askFileSystems({question}, {});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(replies, std::vector<Reply>{endsInTime ? Reply::answered : Reply::silent});
        if (!endsInTime) {
            EXPECT_GE(took, milliseconds(2000));
        }
        otherJob.join();
        EXPECT_EQ(HeldHelpers::claim(place), HeldHelpers::Claim::granted);
        HeldHelpers::release(place);
    }
}

}  // namespace
}  // namespace tovra
