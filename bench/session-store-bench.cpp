// Times the stored session where the application waits on it: reading and decoding "last-scan.json"
// at start-up and saving it after every change, split into the steps that make them up.
//
//   session-store-bench [FINDINGS] [RUNS]      (defaults 10000, 7)
//
// Writes a synthetic session of FINDINGS findings into a temporary folder and prints the best, the
// median and the worst of each step in milliseconds over RUNS runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "bench/SyntheticSession.hpp"

namespace {

using namespace tovra;
using Clock = std::chrono::steady_clock;

// Holds one duration per run for a single step.
struct Figures {
    std::vector<double> samples;

    template <class Work>
    void time(Work work) {
        const auto start = Clock::now();
        work();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Sorting puts the best first and the worst last; the median is the element at size/2, e.g.
    // index 3 of 7 samples, the upper middle one for an even count. It needs at least one sample.
    void print(const char* name) {
        std::sort(samples.begin(), samples.end());
        std::printf("%-36s best %8.2f   median %8.2f   worst %8.2f ms\n", name, samples.front(),
                    samples[samples.size() / 2], samples.back());
    }
};

}  // namespace

int main(int argc, char** argv) {
    // strtoul gives 0 for a non-number, so the session then has no findings; runs is clamped to at
    // least 1 so each Figures has a sample before print.
    const std::size_t findingCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const std::size_t runs = std::max<std::size_t>(1, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 7);

    // mkdtemp rewrites the Xs in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/session-store-bench.XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string path = root + "/last-scan.json";
    // A fixed date keeps the synthetic session the same across runs, so equality checks can
    // compare it.
    const ScanSession session = bench::syntheticSession(findingCount, {"/home/developer/Documents"},
                                                        RuleBook::load(), dateFromSeconds(1'800'000'000));
    // The first save makes the file that every run's read and load start from.
    if (!JSONFileStore<ScanSession>(path).save(session)) {
        std::fprintf(stderr, "session-store-bench: the session could not be saved\n");
        return 1;
    }
    std::printf("session: %zu findings, %ju bytes\n", findingCount,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)));

    Figures read, parse, decode, release, streamed, load, encode, dump, printed, saveFresh, saveAgain;
    for (std::size_t run = 0; run < runs; ++run) {
        store_file::ReadResult bytes;
        // The same bytes feed both the tree parse and the streamed decode, so both paths decode
        // identical text.
        read.time([&] { bytes = store_file::readWholeFile(path); });
        // Held on the heap so that freeing the parsed tree can be timed on its own through reset.
        auto document = std::make_unique<json::Json>();
        parse.time([&] { *document = json::Json::parse(bytes.bytes); });
        ScanSession decoded;
        decode.time([&] { decoded = json::decode<ScanSession>(*document); });
        release.time([&] { document.reset(); });
        // A mismatch ends the bench with 1 before any figures are printed.
        if (!(decoded == session)) {
            std::fprintf(stderr, "session-store-bench: the session read back differs\n");
            return 1;
        }

        std::optional<ScanSession> fromText;
        streamed.time([&] { fromText = json::decodeDocument<ScanSession>(bytes.bytes); });
        if (!(fromText == decoded)) {
            std::fprintf(stderr, "session-store-bench: the session decoded from the text differs\n");
            return 1;
        }

        std::optional<ScanSession> loaded;
        // A new store each run, so this step includes the store's construction as well as reading
        // and decoding.
        load.time([&] { loaded = JSONFileStore<ScanSession>(path).load(); });
        if (!loaded) {
            std::fprintf(stderr, "session-store-bench: the session did not load\n");
            return 1;
        }

        json::Json encoded;
        encode.time([&] { encoded = json::encode(session); });
        std::string text;
        dump.time([&] { text = encoded.dump(2); });
        // Frees the tree outside the timed steps, so its release is not counted in the next one.
        encoded = json::Json();
        std::optional<std::string> printedText;
        printed.time([&] { printedText = json::encodeDocument(session); });
        // The store's printed text must equal the two-space indented dump followed by one newline.
        if (!printedText || *printedText != text + "\n") {
            std::fprintf(stderr, "session-store-bench: the printed session differs\n");
            return 1;
        }

        // A store that has not seen the file yet, and one that has just written it.
        JSONFileStore<ScanSession> store(path);
        // The first save is by a store that has not touched the file yet; the second is by the
        // same store right after its own write; both results are ignored.
        saveFresh.time([&] { (void)store.save(session); });
        saveAgain.time([&] { (void)store.save(session); });
    }
    read.print("read the file");
    parse.print("as a tree: parse the document");
    decode.print("as a tree: decode the session");
    release.print("as a tree: release the document");
    streamed.print("decode the text (as the store does)");
    load.print("store load (read and decode)");
    encode.print("as a tree: encode the session");
    dump.print("as a tree: print the document");
    printed.print("print the session (as the store does)");
    saveFresh.print("store save, file not yet seen");
    saveAgain.print("store save over its own file");
    // Reached only when every run matched, so the temporary folder is removed only then.
    std::filesystem::remove_all(root);
    return 0;
}
