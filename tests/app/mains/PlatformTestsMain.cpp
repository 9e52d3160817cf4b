// The main of the app platform's tests. Two other ways to run it play the other instance of the
// single-instance tests:
//   --activate-instance DATA_FOLDER  a second launch: asks the instance that holds DATA_FOLDER's lock to
//                                    come forward; exits 0 when it was reached, 1 when it could not be,
//                                    2 when it got the lock itself.
//   --hold-instance DATA_FOLDER      a first instance: takes the lock, writes "held" and a line end to
//                                    its standard output and waits to be killed.

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/SingleInstance.hpp"

namespace {

std::optional<std::string> runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
}

int activateInstance(const std::string& dataFolder) {
    tovra::app::SingleInstance instance(dataFolder, runtimeFolder());
    switch (instance.start()) {
        case tovra::app::SingleInstance::Role::activatedOther: return 0;
        case tovra::app::SingleInstance::Role::primary: return 2;
        default: return 1;
    }
}

int holdInstance(const std::string& dataFolder) {
    tovra::app::SingleInstance instance(dataFolder, runtimeFolder());
    if (instance.start() != tovra::app::SingleInstance::Role::primary) {
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (;;) {
        QThread::sleep(60);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--activate-instance") {
        QCoreApplication application(argc, argv);
        return activateInstance(argv[2]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--hold-instance") {
        QCoreApplication application(argc, argv);
        return holdInstance(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
