#pragma once

// The shares the tests and the benchmarks set beside local folders, each a FUSE file system of the
// program's own, and the one way to mount them out of everybody else's sight: in a mount namespace of
// its own with private propagation (for a test, that of a forked child), so that nothing outside ever
// sees them. Mounting needs root and /dev/fuse.
//
// - SilentShare: a network share whose server stopped answering. Its server never reads the kernel's
//   first request, so every call that needs the file system (a status, a listing, resolving a path
//   through it) waits.
// - AnsweringShare: bindfs showing a local folder at a mount point, served by a process of the
//   program's own, which can be stopped (it then reads no request, as a share whose host went away) and
//   let go on. bindfs lacks the newer rename request, as NTFS, exFAT and network disks do.
// - RootOnlyShare: a share that answers for its root and never for a name in it.
// - PassThroughShare: a local folder shown by a server of the program's own, which answers every
//   request after a delay (a share that answers slowly), or reads some kinds of request and leaves them
//   unanswered while it answers lookups (a network share whose link dropped, answering from its cache).
//
// A share that does not answer has a watchdog that ends it (or lets it go on) after a patience, so that
// a call that waits on it anyway returns and the test fails on what the watchdog reports instead of
// hanging.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra {
class ChildProcess;
}

namespace tovra::test {

/// How long a test's job gives a share that answers: longer than any loaded machine takes to let it
/// answer. It answers at once, so no test waits for it.
inline constexpr std::chrono::milliseconds kAnsweringShareDeadline{10'000};
/// How long a test's job gives a share that does not answer (the silent share, the root-only share,
/// bindfs whose server the test stops), against which the test checks how long the job waited.
inline constexpr std::chrono::milliseconds kSilentShareDeadline{300};

/// The deadlines of a test's job among its shares: kSilentShareDeadline for the types of the shares
/// that do not answer (the lookups-only share among them: some of its requests go unanswered),
/// kAnsweringShareDeadline for every other file system (the slow share among them: it answers).
[[nodiscard]] AnswerDeadlines shareDeadlines();

/// Moves the calling thread into a mount namespace of its own whose mounts do not propagate, so that
/// what it mounts is seen by it and the processes it starts, and goes with them. Call it while the
/// process has one thread (the others keep the namespace they have); false, with errno set, when it
/// fails (not root).
[[nodiscard]] bool enterPrivateMountNamespace();

class SilentShare {
public:
    /// Mounts the share on the existing folder `mountPoint` (type "fuse.tovra-silent"); the watchdog
    /// ends its connection `patience` after the mount. Check `isMounted`.
    SilentShare(const std::string& mountPoint, std::chrono::milliseconds patience);
    /// Ends the connection (nothing waits on it any more) and detaches the mount.
    ~SilentShare();
    SilentShare(const SilentShare&) = delete;
    SilentShare& operator=(const SilentShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Whether the watchdog had to end the connection: something was still waiting on the share, or
    /// the test took longer than its patience.
    [[nodiscard]] bool wasCutOff() const;

private:
    void endConnection();

    int device_ = -1;
    bool mounted_ = false;
    std::string mountPoint_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    bool cutOff_ = false;
    std::thread watchdog_;
};

/// Silent shares of one patience, mounted where and when the program likes: before the code under test
/// runs, or while it runs. Each is ended with the set.
class SilentShares {
public:
    explicit SilentShares(std::chrono::milliseconds patience) : patience_(patience) {}

    /// Mounts one more share, with this patience, on the existing folder `mountPoint`; false when it
    /// could not be mounted.
    [[nodiscard]] bool mount(const std::string& mountPoint);
    /// Whether the watchdog of any of them had to end its connection.
    [[nodiscard]] bool wereAnyCutOff() const;

private:
    std::chrono::milliseconds patience_;
    std::vector<std::unique_ptr<SilentShare>> shares_;
};

/// Whether the kernel keeps what a server told it (names, their status, names found missing), as it
/// does for a share in everyday use, or asks the server for every look, so that a stopped server is
/// seen as stopped at once, whatever was looked at before.
enum class KernelKeeps { nothing, answers };

class AnsweringShare {
public:
    /// Shows the existing folder `source` (which may be `mountPoint` itself) at the existing folder
    /// `mountPoint`, as a file system of type "fuse.bindfs", or "fuse." and `subtype` when given (so
    /// that a test can give it a deadline of its own), and waits until it shows there. Check
    /// `isMounted`.
    AnsweringShare(const std::string& source, const std::string& mountPoint,
                   const std::optional<std::string>& subtype = std::nullopt,
                   KernelKeeps kernelKeeps = KernelKeeps::nothing);
    /// Lets a stopped server go on, detaches the mount and ends the server.
    ~AnsweringShare();
    AnsweringShare(const AnsweringShare&) = delete;
    AnsweringShare& operator=(const AnsweringShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Stops the server: every later request waits until `answerAgain`. With `patience`, a watchdog
    /// lets it answer again after that long, so that a call that waits anyway ends and the test fails
    /// on `wasCutOff` instead of hanging.
    void fallSilent(std::optional<std::chrono::milliseconds> patience = std::nullopt);
    void answerAgain();
    /// Whether the watchdog had to let the server answer again.
    [[nodiscard]] bool wasCutOff() const;

private:
    void stopWatchdog();

    std::string mountPoint_;
    std::unique_ptr<ChildProcess> server_;
    bool mounted_ = false;
    mutable std::mutex mutex_;
    std::condition_variable answering_;
    bool isSilent_ = false;
    bool cutOff_ = false;
    std::thread watchdog_;
};

/// A share that answers for its root and never for a name in it, for tests of code that must ask what
/// it touches: served by a thread of the program's own straight on /dev/fuse, which answers the
/// kernel's INIT, the file system's status (STATFS) and the status of its root (GETATTR), and reads
/// every other request without ever answering it (the lookup of any name, a listing). So looks a server
/// whose library answers the status itself, or whose backend went away: a call that looks a name up
/// there waits in the kernel until the connection ends, and since the server has read its request, not
/// even SIGKILL ends it. The test can make the server fall silent altogether, as one that is gone after
/// it started.
class RootOnlyShare {
public:
    /// Mounts the share on the existing folder `mountPoint` (type "fuse.tovra-root-only"); the watchdog
    /// ends its connection `patience` after the mount. Check `isMounted`.
    RootOnlyShare(const std::string& mountPoint, std::chrono::milliseconds patience);
    /// Ends the connection (nothing waits on it any more) and detaches the mount.
    ~RootOnlyShare();
    RootOnlyShare(const RootOnlyShare&) = delete;
    RootOnlyShare& operator=(const RootOnlyShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// From now on the server answers nothing, not even for the root: a server that is gone.
    void fallSilent() { isSilent_ = true; }
    /// How many requests the server has read and left unanswered: each holds its caller.
    [[nodiscard]] std::size_t unanswered() const { return unanswered_; }
    /// Whether the watchdog had to end the connection: something was still waiting on the share, or the
    /// test took longer than its patience.
    [[nodiscard]] bool wasCutOff() const { return cutOff_; }

private:
    void serve(std::chrono::milliseconds patience);
    /// Answers one request, or counts it as left unanswered.
    void answer(const char* request, std::size_t size);
    void reply(std::uint64_t unique, int error, const void* payload, std::size_t size);

    std::string mountPoint_;
    FileDescriptor device_;
    /// Tells the server to end the connection.
    FileDescriptor ending_;
    bool mounted_ = false;
    std::atomic<bool> isSilent_ = false;
    std::atomic<std::size_t> unanswered_ = 0;
    std::atomic<bool> cutOff_ = false;
    std::thread server_;
};

/// The kinds of request a pass-through share tells apart, to count them and to leave them unanswered.
enum class ShareRequestKind {
    /// LOOKUP, GETATTR, STATFS, ACCESS (and STATX): what resolving a path and reading a status ask.
    lookups,
    /// OPEN of a file, and CREATE (an open that makes the file).
    opens,
    /// OPENDIR, READDIR, READDIRPLUS.
    listings,
    /// READLINK.
    linkTexts,
    /// The rest: reads, writes, fsync, making, renaming and removing entries, releases.
    others,
};

/// Which requests a pass-through share reads and leaves unanswered ("stalls"). Lookups are answered
/// unless `everything` is stalled.
struct StalledRequests {
    bool opens = false;
    bool listings = false;
    bool linkTexts = false;
    /// Every request, lookups too: a server that is gone.
    bool everything = false;

    [[nodiscard]] bool operator==(const StalledRequests&) const = default;
};

/// What a share whose link dropped may leave unanswered while it answers lookups, each named: opens,
/// listings and link texts alone, then all three.
struct NamedStall {
    const char* name;
    StalledRequests stalled;
};
inline constexpr NamedStall kLookupsOnlyStalls[] = {
    {"opens", {.opens = true}},
    {"listings", {.listings = true}},
    {"link texts", {.linkTexts = true}},
    {"all three", {.opens = true, .listings = true, .linkTexts = true}},
};

/// How a pass-through share answers.
struct ShareConduct {
    /// How long the server waits before it answers each request (the handshake excepted). Requests are
    /// answered concurrently, each this long after it was read.
    std::chrono::milliseconds delay{0};
    StalledRequests stalled{};
    /// Whether the kernel keeps the names and statuses the server gives (for a second, as in everyday
    /// use) or asks the server for every look.
    KernelKeeps kernelKeeps = KernelKeeps::nothing;

    [[nodiscard]] bool operator==(const ShareConduct&) const = default;
};

/// The delay of the slow share of `runWithSlowShareKinds`: a share on a far link (sshfs, SMB).
inline constexpr std::chrono::milliseconds kSlowShareDelay{100};

/// A local folder shown at a mount point by a server of the program's own, straight on /dev/fuse: a
/// process forked from this one, whose reader takes every request as the kernel sends it and whose few
/// answering threads answer each once its delay has passed, so that a request left unanswered holds no
/// thread and never keeps a lookup waiting. A process of its own, so that a test's process that dies
/// (a crash, a sanitizer's report) while one of its calls waits on the share still ends: the server
/// answers that call, or cuts it off after its patience, and then ends too. Make it while this process
/// runs one thread, as the `runWith...` helpers do (under ThreadSanitizer, a process forked from one
/// with several threads may start none).
/// It answers as bindfs does (see PassThroughFiles.hpp): everything a move to a Trash at the top of
/// the share and its put back need, and the newer rename with flags refused, so that renameat2 with
/// RENAME_NOREPLACE fails with EINVAL; no birth times. Its conduct, changeable while it is mounted:
/// - a delay before every answer: a share that answers slowly, as sshfs or SMB over a far link;
/// - kinds of request it reads and leaves unanswered (`StalledRequests`): with opens, listings and link
///   texts stalled and lookups answered, a network share whose link dropped a while ago and whose
///   cache still answers lookups; with everything stalled, a server that is gone. A call that waits
///   on an unanswered request waits in the kernel, and since the server has read its request, not
///   even SIGKILL ends it: the test lets it go (`letGo`), else the watchdog does after the share's
///   patience;
/// - whether the kernel keeps its answers.
/// Mounted with default_permissions and allow_other, as bindfs is, so that an unprivileged process may
/// use it too.
class PassThroughShare {
public:
    /// Shows the existing folder `source` (which may be `mountPoint` itself) at the existing folder
    /// `mountPoint` as a file system of type "fuse." and `subtype`, with `conduct`. A request left
    /// unanswered longer than `patience` is answered with EIO by the watchdog (`wasCutOff`). Check
    /// `isMounted`.
    PassThroughShare(const std::string& source, const std::string& mountPoint, const std::string& subtype,
                     const ShareConduct& conduct, std::chrono::milliseconds patience);
    /// Ends the server, and returns once it has: it answers every request read and not yet answered with
    /// EIO (the calls waiting on them return), detaches the mount and ends the connection (a file still
    /// open on the share then fails with ENOTCONN).
    ~PassThroughShare();
    PassThroughShare(const PassThroughShare&) = delete;
    PassThroughShare& operator=(const PassThroughShare&) = delete;

    [[nodiscard]] bool isMounted() const;
    /// The conduct for the requests read from now on (those read before keep theirs).
    void setDelay(std::chrono::milliseconds delay);
    void stall(const StalledRequests& stalled);
    /// `stall` of everything: a server that is gone.
    void fallSilent() { stall(StalledRequests{.everything = true}); }
    void keep(KernelKeeps kernelKeeps);

    /// Has every request left unanswered so far answered with EIO (the calls waiting on them return), and
    /// returns once the server has, and this process's requester there has taken its answer.
    void letGo();
    /// How many requests it has read and leaves unanswered now.
    [[nodiscard]] std::size_t unanswered() const;
    /// How many requests of `kind` it has answered (as the folder answers: a missing name, EEXIST and
    /// so on count too; the requests let go with EIO do not).
    [[nodiscard]] std::size_t answered(ShareRequestKind kind) const;
    /// Whether the watchdog had to answer a request left unanswered past the patience.
    [[nodiscard]] bool wasCutOff() const;

private:
    class Server;
    std::unique_ptr<Server> server_;
};

/// Runs `body` in a forked child that has a mount namespace of its own, in which a pass-through share
/// with `conduct` and `patience` shows the existing folder `source` at the existing folder `mountPoint`
/// as type "fuse." and `subtype`. What `body` returned, followed by "\nthe share was cut off" when the
/// watchdog had to answer a request; absent when the share could not be mounted (no root, no
/// /dev/fuse) or the child failed.
[[nodiscard]] std::optional<std::string> runWithPassThroughShareAt(
    const std::string& source, const std::string& mountPoint, const std::string& subtype,
    const ShareConduct& conduct, std::chrono::milliseconds patience,
    const std::function<std::string(PassThroughShare&)>& body);

/// The shares of `runWithSlowShareKinds`, each over a source folder of its own.
struct SlowShareKinds {
    /// bindfs: the control, a FUSE share that answers at once (type "fuse.bindfs").
    AnsweringShare& control;
    /// Answers every request after its delay (type "fuse.tovra-slow": the deadline of a share that
    /// answers).
    PassThroughShare& slow;
    /// Answers lookups and leaves opens, listings and link texts unanswered, as a share whose link
    /// dropped (type "fuse.tovra-lookups-only": the short deadline); the test may stall other kinds.
    PassThroughShare& lookupsOnly;
};

/// Runs `body` in a forked child with a mount namespace of its own, in which bindfs shows
/// `dir/control-source` on `dir/control`, a slow share (`delay`) shows `dir/slow-source` on `dir/slow`
/// and a lookups-only share shows `dir/lookups-only-source` on `dir/lookups-only` (the six folders
/// made when missing), the kernel keeping what each answers or not (`kernelKeeps`). What `body`
/// returned, followed by "\nthe share was cut off" when a watchdog had to answer a request left
/// unanswered past `patience`; "bindfs did not mount" or "a pass-through share did not mount" when one
/// did not. Absent when the child could not run (no root, no /dev/fuse). It can run where
/// `canRunWithShareKinds` says so.
[[nodiscard]] std::optional<std::string> runWithSlowShareKinds(
    const std::string& dir, std::chrono::milliseconds delay, std::chrono::milliseconds patience,
    const std::function<std::string(SlowShareKinds&)>& body, KernelKeeps kernelKeeps = KernelKeeps::nothing);

/// Runs `prepare`, then `body`, in a forked child that has a mount namespace of its own
/// (`enterPrivateMountNamespace`), both with the child's silent shares of `patience`: `prepare` makes
/// the mounts the test starts with (other mounts too), `body` may make more. What `body` returned,
/// followed by "\nthe share was cut off" when a watchdog had to end a share. Absent when the namespace
/// could not be made, `prepare` failed (no root, no /dev/fuse), or the child failed.
[[nodiscard]] std::optional<std::string> runWithSilentShares(
    std::chrono::milliseconds patience, const std::function<bool(SilentShares&)>& prepare,
    const std::function<std::string(SilentShares&)>& body);

/// `runWithSilentShares` with one share mounted on the existing folder `mountPoint` before `body`.
[[nodiscard]] std::optional<std::string> runWithSilentShareAt(const std::string& mountPoint,
                                                              std::chrono::milliseconds patience,
                                                              const std::function<std::string()>& body);

/// Runs `body` in a forked child that has a mount namespace of its own, in which bindfs shows the
/// existing folder `source` at the existing folder `mountPoint`. The mount and its server are ended
/// before the child ends. Returns what `body` returned; absent when bindfs could not be mounted or the
/// child failed.
[[nodiscard]] std::optional<std::string> runWithBindfsAt(const std::string& source,
                                                         const std::string& mountPoint,
                                                         const std::function<std::string()>& body);

/// The shares of `runWithShareKinds` that the test may act on: it stops the second bindfs's server when
/// it likes (`stopped.fallSilent` with a patience; its type is "fuse.tovra-stopped", whose deadline in
/// `shareDeadlines` is short), and may make the root-only share fall silent altogether.
struct ShareKinds {
    AnsweringShare& answering;
    AnsweringShare& stopped;
    RootOnlyShare& rootOnly;
};

/// Runs `body` in a forked child with a mount namespace of its own, in which a share that never
/// answers is mounted on `dir/silent`, bindfs shows `dir/source` on `dir/answering` and on
/// `dir/stopped`, and a share that answers only for its root is mounted on `dir/root-only` (each of them
/// an existing folder, but for `dir/root-only`, which is made when missing). What `body` returned,
/// followed by "\nthe share was cut off" when a watchdog had to end a share that does not answer or let
/// the stopped one go on (something waited on it past `patience`); "bindfs did not mount" when it did
/// not. Absent when the child could not run (no root, no /dev/fuse).
[[nodiscard]] std::optional<std::string> runWithShareKinds(
    const std::string& dir, std::chrono::milliseconds patience,
    const std::function<std::string(ShareKinds&)>& body);

/// How many threads of this process wait in the kernel for a FUSE server's answer.
[[nodiscard]] int threadsWaitingOnShares();

/// Whether bindfs is installed.
[[nodiscard]] bool hasBindfs();
/// Whether this process can mount a silent share (root with the capability to mount, and /dev/fuse).
[[nodiscard]] bool canMountSilentShare();
/// Whether `runWithShareKinds` can run here: root, /dev/fuse and bindfs.
[[nodiscard]] bool canRunWithShareKinds();
/// Why bindfs cannot be mounted here (not root, no /dev/fuse, bindfs not installed, or the mount
/// failed); absent when it can.
[[nodiscard]] std::optional<std::string> whyBindfsCannotMount();

}  // namespace tovra::test
