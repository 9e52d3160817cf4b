#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/LoopImage.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

class PowerLossTest : public ExecutorTest {
protected:
    const std::string image = dir / "disk.img";
    const std::string copy = dir / "disk-after-the-run.img";
    const std::string journalPath = work + "/run-journal.jsonl";
};

// The disk's blocks as they are right after a run, before the kernel wrote back on its own what the
// run left in memory: what a power loss at that moment leaves. The scan folder is a disk of its own
// (an ext4 image), the run moves its items to that disk's Trash with the run's journal beside them,
// and the image file is copied while still mounted, with nothing synced first: the copy holds exactly
// what the loop device was asked to write, which the run's own syncs decide. Mounted again, the copy
// must let the next start recover the run and put every moved item back.
TEST_F(PowerLossTest, EveryMovedItemCanBePutBackFromTheDiskAsARunLeftIt) {
    if (::geteuid() != 0 || !makeExt4Image(image, 64, {"-I", "256"})) {
        GTEST_SKIP() << "making an ext4 image needs root and mkfs.ext4";
    }
    constexpr int kItems = 12;
    const auto itemPath = [this](int n) {
        return work + (n % 2 == 0 ? "/p" + std::to_string(n) + "/cache" : "/file" + std::to_string(n));
    };

    const auto ran = runWithImageMounted(image, work, [&]() -> std::string {
        std::vector<PlanItem> items;
        for (int n = 0; n < kItems; ++n) {
            writeFile(itemPath(n) + (n % 2 == 0 ? "/entry" : ""), "content " + std::to_string(n));
            items.push_back(pathItem(rule_id::cache, itemPath(n)));
        }
        // What was there before the run is on the disk, as it would be long after it was made.
        const int folder = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::syncfs(folder) != 0) {
            return "cannot sync the items";
        }
        ::close(folder);
        const CleanupPlan plan = planOf(std::move(items));
        auto journal = RunJournalFile::begin(journalPath, plan, clock.now());
        if (!journal) {
            return "cannot begin the journal";
        }
        const Executor::Recording recording{
            [&journal](const ItemResult& result) { (void)journal->append(result); },
            [&journal](const MoveIntent& intent) { return journal->appendIntent(intent); },
        };
        const ExecutionReport report = executor().execute(plan, {}, {}, recording, {});
        if (!copyFile(image, copy)) {
            return "cannot copy the image";
        }
        return "ran: " +
               std::to_string(
                   std::count_if(report.items.begin(), report.items.end(),
                                 [](const auto& r) { return r.status == ItemStatus::succeeded; })) +
               " moved";
    });
    if (!ran) {
        GTEST_SKIP() << "this system cannot mount an image through a loop device";
    }
    ASSERT_EQ(*ran, "ran: " + std::to_string(kItems) + " moved");

    const auto restored = runWithImageMounted(copy, work, [&]() -> std::string {
        const StoreLoad<RunJournal> journal = RunJournalFile::load(journalPath);
        if (!journal.value) {
            return "no journal";
        }
        std::string outcomes;
        for (const ItemResult& result : run_journal::recoveredReport(*journal.value, dataHome).items) {
            const std::string& path = *result.item.target.path;
            const RestoreOutcome outcome = TrashRestorer::restore(
                {result.trashedPath.value_or("(none)"), path, result.originalIdentity}, path, dataHome);
            const bool back = outcome.kind == RestoreOutcome::Kind::restored;
            outcomes +=
                back ? "" : " " + path.substr(work.size() + 1) + " " + result.trashedPath.value_or("(none)");
            if (back) {
                const int n = std::stoi(path.substr(path.find_first_of("0123456789", work.size())));
                if (readFile(path + (n % 2 == 0 ? "/entry" : "")) != "content " + std::to_string(n)) {
                    outcomes += " " + path.substr(work.size() + 1) + " changed";
                }
            }
        }
        return "not put back:" + outcomes;
    });
    ASSERT_TRUE(restored) << "the copy of the disk does not mount";
    EXPECT_EQ(*restored, "not put back:");
}

}  // namespace
}  // namespace tovra::test
