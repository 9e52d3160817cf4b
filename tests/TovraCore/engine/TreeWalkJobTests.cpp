/*
 * Tests that TreeWalkJob survives one of its parts throwing. A CountingJob hands out Counting
 * parts that count files and throw std::bad_alloc at the folder named failAt. joinPart adds each
 * part's count to the job and tallies how it ended. The same tree is walked on the calling thread
 * alone and with a pool.
 */
#include "TovraCore/engine/TreeWalkJob.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>

#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// Counts the files its parts visit; the part that meets a folder named `failAt` throws there, as a
/// failed allocation would.
class CountingJob final : public TreeWalkJob {
public:
    CountingJob(std::string root, WalkPool* pool, std::string failAt)
        : TreeWalkJob(std::move(root), false, pool, {}), failAt_(std::move(failAt)) {}

    int files = 0;
    std::map<PartEnd, int> ends;

private:
    class Counting final : public Part {
    public:
        // The part keeps a reference to the job's own failAt_, so a part is only usable while its
        // job is alive.
        explicit Counting(const std::string& failAt) : failAt_(failAt) {}
        bool visit(const WalkEntry& entry, const DirectoryWalk&) override {
            if (entry.info == WalkInfo::directoryPre && entry.name == failAt_) {
                throw std::bad_alloc();
            }
            files += entry.info == WalkInfo::file ? 1 : 0;
            return false;
        }
        int files = 0;

    private:
        const std::string& failAt_;
    };

    std::unique_ptr<Part> newPart() override { return std::make_unique<Counting>(failAt_); }
    void joinPart(Part* part, PartEnd end) noexcept override {
        // A null part adds no files, but its end is still tallied.
        files += part != nullptr ? static_cast<Counting*>(part)->files : 0;
        ++ends[end];
    }

    const std::string failAt_;
};

TEST(TreeWalkJob, APartThatFailsEndsAloneAndTheWalkStillEnds) {
    test::TempDir dir;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 5; ++j) {
            test::writeFile(dir / ("tree/d" + std::to_string(i) + "/f" + std::to_string(j)), "x");
        }
    }
    // Three walkers that always hand folders on, so that other parts are still running when d5
    // fails.
    WalkPool pool(3, WalkPool::HandOff::always);
    // nullptr walks on the calling thread only, and then the single part is the one that fails.
    for (WalkPool* walkers : {static_cast<WalkPool*>(nullptr), &pool}) {
        SCOPED_TRACE(walkers != nullptr ? "pool" : "alone");
        const auto job = std::make_shared<CountingJob>(dir / "tree", walkers, "d5");
        job->walkRootHere();
        job->awaitParts();
        // The part that met d5 stops there and says so; on one thread that is the whole walk.
        EXPECT_EQ(job->ends[TreeWalkJob::PartEnd::failed], 1);
        EXPECT_EQ(job->ends[TreeWalkJob::PartEnd::stopped], 0);
        // 8 folders of 5 files make 40, and the failing part's count is never added, so the total
        // must fall short.
        EXPECT_LT(job->files, 40);
        if (walkers != nullptr) {
            // With a pool, the parts that never met d5 must end complete.
            EXPECT_GT(job->ends[TreeWalkJob::PartEnd::complete], 0);
        }
    }
}

}  // namespace
}  // namespace tovra
