#include "support/DockerEngine.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>

#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

struct Installation {
    std::string dockerd;
    std::string cli;
    /// Folders put before the usual ones in PATH (where containerd and runc lie).
    std::string extraPath;
};

Installation unpackedIn(const std::string& folder) {
    return {folder + "/usr/sbin/dockerd", folder + "/usr/bin/docker",
            folder + "/usr/bin:" + folder + "/usr/sbin:"};
}

/// The one asked for by name first, then the machine's own engine (it may be newer), then the
/// unpacked one.
std::vector<Installation> installations() {
    std::vector<Installation> found;
    if (const char* named = std::getenv(kDockerEngineVariable); named != nullptr && *named != '\0') {
        found.push_back(unpackedIn(named));
    }
    found.push_back({"/usr/bin/dockerd", "/usr/bin/docker", ""});
    found.push_back({"/usr/sbin/dockerd", "/usr/bin/docker", ""});
    found.push_back(unpackedIn(kUnpackedDockerEngine));
    return found;
}

/// Lets the tool find the buildx plugin of an unpacked engine, which lies beside it rather than in
/// the system's plugin folder.
void offerBuildxPlugin(const std::string& cli, const std::string& cliHome) {
    const std::string plugin =
        FS::parentPath(FS::parentPath(cli)) + "/libexec/docker/cli-plugins/docker-buildx";
    if (::access(plugin.c_str(), X_OK) == 0) {
        makeDirs(cliHome + "/.docker/cli-plugins");
        (void)::symlink(plugin.c_str(), (cliHome + "/.docker/cli-plugins/docker-buildx").c_str());
    }
}

ToolRun runProgram(const std::string& path, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, std::chrono::seconds limit) {
    ToolRun run;
    auto spawned = ChildProcess::spawn(path, argv, environment);
    if (auto* error = std::get_if<std::error_code>(&spawned)) {
        run.err = error->message();
        return run;
    }
    auto& child = std::get<ChildProcess>(spawned);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((child.isOutputOpen() || !child.hasEnded()) && std::chrono::steady_clock::now() < deadline) {
        child.readAvailable(100ms, [&](ChildProcess::Stream stream, std::string_view bytes) {
            (stream == ChildProcess::Stream::standardOutput ? run.out : run.err).append(bytes);
        });
    }
    if (!child.hasEnded()) {
        child.signalGroup(SIGKILL);
        (void)child.reap();
        return run;
    }
    run.status = child.reap();
    return run;
}

/// The last part of the engine's log, for a skip message.
std::string logTail(const std::string& log) {
    const std::string text = FS::readDataFile(log).value_or("");
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

/// Starts `arguments` in a session and a mount namespace of its own (its mounts never reach this
/// process's), with both streams in `log`. The child runs only system calls until the program starts.
pid_t spawnPrivately(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const std::string& log) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (::setsid() < 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || output < 0 || input < 0 ||
        ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
        ::_exit(126);
    }
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

/// Whether the process has ended (and is reaped), waiting at most `wait`.
bool endsWithin(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

/// Kills every process whose command line names `folder` (what the engine started in sessions of
/// their own, such as containerd).
void killProcessesOf(const std::string& folder) {
    for (const auto& name : FS::contentsOfDirectory("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto commandLine = FS::readDataFile("/proc/" + name + "/cmdline", 64 * 1024);
        if (commandLine && commandLine->find(folder) != std::string::npos) {
            ::kill(std::stoi(name), SIGKILL);
        }
    }
}

/// The major version `dockerd --version` prints ("Docker version 20.10.24+dfsg1, build ..."), or 0.
int majorVersion(const std::string& dockerd) {
    const ToolRun run = runProgram(dockerd, {dockerd, "--version"}, {"PATH=/usr/bin:/bin"}, 30s);
    const auto start = run.out.find("version ");
    return start == std::string::npos ? 0 : std::atoi(run.out.c_str() + start + 8);
}

}  // namespace

std::unique_ptr<DockerEngine> DockerEngine::start(const std::string& folder, const std::string& socket,
                                                  std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "starting a Docker engine needs root";
        return nullptr;
    }
    whyNot = "no dockerd in /usr/bin, /usr/sbin or " + std::string(kUnpackedDockerEngine);
    for (const auto& installation : installations()) {
        if (::access(installation.dockerd.c_str(), X_OK) != 0 ||
            ::access(installation.cli.c_str(), X_OK) != 0) {
            continue;
        }
        // Run as root, an engine that another user could swap would run as root too; and the command
        // runner refuses such a tool, so the test could not ask it anything.
        for (const std::string& program : {installation.dockerd, installation.cli}) {
            if (!ProcessCommandRunner::trustedExecutable(program)) {
                whyNot = program + " is not used: it, or a folder on its way, may be changed by other users";
                return nullptr;
            }
        }
        const std::string path = installation.extraPath + "/usr/sbin:/usr/bin:/sbin:/bin";
        // The 20.10 engine writes a key to /etc/docker unless told where; later ones keep none.
        const std::string config = folder + "/daemon.json";
        writeFile(config, majorVersion(installation.dockerd) < 23
                              ? "{\"deprecated-key-path\": \"" + folder + "/key.json\"}\n"
                              : "{}\n");
        const std::string log = folder + "/dockerd.log";
        const bool madeRunFolder = !FS::exists("/run/docker");
        const pid_t pid = spawnPrivately(
            {installation.dockerd, "--config-file", config, "--data-root", folder + "/data", "--exec-root",
             folder + "/exec", "--pidfile", folder + "/docker.pid", "--host", "unix://" + socket,
             "--iptables=false", "--ip6tables=false", "--bridge=none", "--storage-driver=vfs",
             "--containerd-namespace=tovra-test", "--containerd-plugins-namespace=tovra-test-plugins"},
            {"PATH=" + path, "HOME=" + folder}, log);
        if (pid < 0) {
            whyNot = "fork failed";
            continue;
        }
        offerBuildxPlugin(installation.cli, folder + "/cli-home");
        auto engine =
            std::make_unique<DockerEngine>(Key{}, folder, socket, installation.cli, path, pid, madeRunFolder);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::string outcome = "no answer within a minute";
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != 0) {
                engine->pid_ = -1;
                // 126: no mount namespace of its own (the system does not allow one here).
                outcome =
                    "it ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                break;
            }
            if (FS::exists(socket) && engine->docker({"version"}).status == 0) {
                return engine;
            }
            std::this_thread::sleep_for(200ms);
        }
        whyNot = installation.dockerd + " did not start (" + outcome + "): " + logTail(log);
    }
    return nullptr;
}

DockerEngine::~DockerEngine() {
    // Stopped in order, the engine ends and reaps the containerd it started; killed, that one would be
    // left to whoever adopts it. Its mounts go with its namespace either way.
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        if (!endsWithin(pid_, 15s)) {
            ::kill(-pid_, SIGKILL);
            (void)endsWithin(pid_, 5s);
        }
    }
    killProcessesOf(folder_);
    if (madeRunFolder_) {
        // The plugin folder the engine makes outside its roots (empty: no plugin was installed).
        ::rmdir("/run/docker/plugins");
        ::rmdir("/run/docker");
    }
}

ToolRun DockerEngine::docker(const std::vector<std::string>& arguments, Builder builder) const {
    std::vector<std::string> argv{cli_, "-H", "unix://" + socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(cli_, argv,
                      {"PATH=" + path_, "HOME=" + folder_ + "/cli-home",
                       builder == Builder::buildKit ? "DOCKER_BUILDKIT=1" : "DOCKER_BUILDKIT=0"},
                      120s);
}

}  // namespace tovra::test
