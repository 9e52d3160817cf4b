/*
 * Maps each finding category to a symbol name and a colour. Related categories share both, so the
 * Xcode, Unity and Docker groups look alike. Named tints are resolved against the palette given,
 * so they follow the colour scheme. Three categories use fixed sRGB colours that are the same in
 * both schemes.
 */
#include "app/shell/CategoryStyle.hpp"

#include "app/shell/Tints.hpp"

namespace tovra::app {

QString symbolName(FindingCategory category) {
    // Each enumerator has its own case, so the compiler can warn when a new category is added
    // without a symbol.
    switch (category) {
        case FindingCategory::largeFile: return QStringLiteral("doc.fill");
        case FindingCategory::installer: return QStringLiteral("shippingbox.fill");
        case FindingCategory::appCache: return QStringLiteral("archivebox.fill");
        case FindingCategory::appLogs: return QStringLiteral("doc.text.fill");
        case FindingCategory::appData: return QStringLiteral("app.badge.fill");
        case FindingCategory::aiModels: return QStringLiteral("brain.fill");
        case FindingCategory::packageCache: return QStringLiteral("cube.box.fill");
        case FindingCategory::iosBackup: return QStringLiteral("iphone");
        // All three Xcode categories share the hammer symbol. The simulator has its own symbol
        // here but shares their blue tint below.
        case FindingCategory::xcodeDerivedData:
        case FindingCategory::xcodeArchive:
        case FindingCategory::xcodeDeviceSupport: return QStringLiteral("hammer.fill");
        case FindingCategory::simulator: return QStringLiteral("iphone.gen3");
        case FindingCategory::unityLibrary:
        case FindingCategory::unityTemp:
        case FindingCategory::unityBuilds: return QStringLiteral("cube.transparent.fill");
        case FindingCategory::nodeModules: return QStringLiteral("shippingbox.and.arrow.backward.fill");
        case FindingCategory::nodeBuildCache: return QStringLiteral("bolt.fill");
        case FindingCategory::dotnetBuild: return QStringLiteral("chevron.left.forwardslash.chevron.right");
        case FindingCategory::androidAVD: return QStringLiteral("smartphone");
        case FindingCategory::dockerDisk:
        case FindingCategory::dockerBuildCache:
        case FindingCategory::dockerImage: return QStringLiteral("server.rack");
        case FindingCategory::system: return QStringLiteral("gearshape.fill");
    }
    // Reached only for a value outside the enumerators, such as an integer cast into
    // FindingCategory.
    return QStringLiteral("questionmark");
}

QColor tint(FindingCategory category, const QPalette& palette) {
    switch (category) {
        case FindingCategory::largeFile: return tintColor(NamedTint::indigo, palette);
        case FindingCategory::installer: return tintColor(NamedTint::brown, palette);
        case FindingCategory::appCache: return tintColor(NamedTint::purple, palette);
        // App logs, iOS backups and system findings all share gray, so these categories differ
        // only by symbol.
        case FindingCategory::appLogs: return tintColor(NamedTint::gray, palette);
        case FindingCategory::appData: return tintColor(NamedTint::pink, palette);
        case FindingCategory::aiModels: return tintColor(NamedTint::mint, palette);
        case FindingCategory::packageCache: return tintColor(NamedTint::orange, palette);
        case FindingCategory::iosBackup: return tintColor(NamedTint::gray, palette);
        case FindingCategory::xcodeDerivedData:
        case FindingCategory::xcodeArchive:
        case FindingCategory::xcodeDeviceSupport:
        case FindingCategory::simulator: return tintColor(NamedTint::blue, palette);
        case FindingCategory::unityLibrary:
        case FindingCategory::unityTemp:
        // Unity's slate colour does not depend on the palette and reads the same in light and
        // dark.
        case FindingCategory::unityBuilds: return QColor::fromRgbF(0.35F, 0.38F, 0.45F);
        case FindingCategory::nodeModules:
        case FindingCategory::nodeBuildCache: return tintColor(NamedTint::green, palette);
        // Like Unity and Android, .NET builds use a fixed colour instead of a named tint.
        case FindingCategory::dotnetBuild: return QColor::fromRgbF(0.42F, 0.32F, 0.82F);
        case FindingCategory::androidAVD: return QColor::fromRgbF(0.2F, 0.66F, 0.4F);
        case FindingCategory::dockerDisk:
        case FindingCategory::dockerBuildCache:
        case FindingCategory::dockerImage: return tintColor(NamedTint::cyan, palette);
        case FindingCategory::system: return tintColor(NamedTint::gray, palette);
    }
    // Like the symbol fallback, this is reached only for an out-of-range value.
    return tintColor(NamedTint::gray, palette);
}

}  // namespace tovra::app
