#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FS.hpp"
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

/// Writes what the disk that holds `folder` still keeps in memory: the state a disk is in long after
/// it changed.
bool syncDiskOf(const std::string& folder) {
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened.isOpen() && ::syncfs(opened.get()) == 0;
}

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
        if (!syncDiskOf(work)) {
            return "cannot sync the items";
        }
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

// The same for a put back on a disk other than the home's, where the items and their Trash lie: right
// after it, before the kernel wrote back on its own what it left in memory, the disk must hold each
// item in its place and no longer in the Trash, as the history, saved next, will say.
TEST_F(PowerLossTest, EveryPutBackItemIsInItsPlaceOnTheDiskAsThePutBackLeftIt) {
    if (::geteuid() != 0 || !makeExt4Image(image, 64, {"-I", "256"})) {
        GTEST_SKIP() << "making an ext4 image needs root and mkfs.ext4";
    }
    const std::string folderItem = work + "/p/cache";
    const std::string fileItem = work + "/file";
    const std::string trash = work + "/.Trash-" + std::to_string(::geteuid());

    const auto putBack = runWithImageMounted(image, work, [&]() -> std::string {
        writeFile(folderItem + "/entry", "folder content");
        writeFile(fileItem, "file content");
        std::vector<TrashedItemRecord> records;
        for (const std::string& path : {folderItem, fileItem}) {
            const FileIdentity identity = identityOf(path);
            const TrashResult moved = SystemTrasher(dataHome).trash(path, identity);
            if (!moved.isMoved() || !moved.trashedPath) {
                return "cannot trash " + path;
            }
            records.push_back({*moved.trashedPath, path, identity});
        }
        // The items lie in the Trash on the disk, as they would long after the run.
        if (!syncDiskOf(work)) {
            return "cannot sync the Trash";
        }
        std::string outcomes = "put back:";
        for (const TrashedItemRecord& record : records) {
            const RestoreOutcome outcome = TrashRestorer::restore(record, record.originalPath, dataHome);
            outcomes += outcome.kind == RestoreOutcome::Kind::restored ? " restored" : " not restored";
        }
        return copyFile(image, copy) ? outcomes : "cannot copy the image";
    });
    if (!putBack) {
        GTEST_SKIP() << "this system cannot mount an image through a loop device";
    }
    ASSERT_EQ(*putBack, "put back: restored restored");

    const auto onDisk = runWithImageMounted(copy, work, [&]() -> std::string {
        const auto names = [](const std::vector<std::string>& entries) {
            std::string text;
            for (const std::string& entry : entries) {
                text += " " + entry;
            }
            return text;
        };
        return "folder: " + readFile(folderItem + "/entry") + ", file: " + readFile(fileItem) +
               ", Trash files:" + names(FS::contentsOfDirectory(trash + "/files")) +
               ", info:" + names(FS::contentsOfDirectory(trash + "/info"));
    });
    ASSERT_TRUE(onDisk) << "the copy of the disk does not mount";
    EXPECT_EQ(*onDisk, "folder: folder content, file: file content, Trash files:, info:");
}

}  // namespace
}  // namespace tovra::test
