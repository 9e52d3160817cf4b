/*
 * Fills an AppInfo from the constants compiled in through BuildSettings.inc, decoding each one
 * from UTF-8 into a QString.
 */
#include "app/model/AppInfo.hpp"

#include "BuildSettings.inc"

namespace tovra::app {

AppInfo AppInfo::current() {
    // The designated initializers must follow AppInfo's declared member order, or the build fails.
    return AppInfo{
        .apiBaseURL = QString::fromUtf8(build_settings::apiBaseURL),
        .supportURL = QString::fromUtf8(build_settings::supportURL),
        .updateFeedURL = QString::fromUtf8(build_settings::updateFeedURL),
        .updatePublicKey = QString::fromUtf8(build_settings::updatePublicKey),
        .version = QString::fromUtf8(build_settings::version),
    };
}

}  // namespace tovra::app
