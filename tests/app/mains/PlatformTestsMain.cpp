// The main of the app platform's tests. Run as "--activate-instance DATA_FOLDER" it is instead the
// second launch of the single-instance test: it asks the instance that holds DATA_FOLDER's lock to come
// forward and exits 0 when it was reached, 1 when it could not be, 2 when it got the lock itself.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/SingleInstance.hpp"

namespace {

int activateInstance(const std::string& dataFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    tovra::app::SingleInstance instance(dataFolder, runtime != nullptr ? std::optional<std::string>(runtime)
                                                                       : std::nullopt);
    switch (instance.start()) {
        case tovra::app::SingleInstance::Role::activatedOther: return 0;
        case tovra::app::SingleInstance::Role::primary: return 2;
        default: return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--activate-instance") {
        QCoreApplication application(argc, argv);
        return activateInstance(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
