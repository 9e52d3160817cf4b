#pragma once

// The fixture of the dashboard's tests: the settings fixture's model and fakes, an activation notifier
// the test fires, and sessions with findings and issues.

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/ActivationNotifier.hpp"
#include "app/dashboard/SummaryView.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {

class DashboardFixture : public SettingsFixture {
protected:
    /// Findings of three categories: node_modules (two, one nested in the other), a package cache and a
    /// large file of the review group.
    [[nodiscard]] static std::vector<Finding> dashboardFindings() {
        Finding project = sampleFinding("project-modules", FindingCategory::nodeModules, 84'000'000'000);
        project.size.estimatedReclaimableBytes = 84'000'000'000;
        Finding nested = sampleFinding("nested-modules", FindingCategory::nodeModules, 4'000'000'000);
        nested.size.estimatedReclaimableBytes = 4'000'000'000;
        nested.containedIn = "project-modules";
        Finding cache = sampleFinding("npm-cache", FindingCategory::packageCache, 40'200'000'000);
        cache.dataClass = DataClass::redownloadRequired;
        cache.size.estimatedReclaimableBytes = 40'200'000'000;
        Finding video = sampleFinding("video.mov", FindingCategory::largeFile, 12'500'000'000);
        video.dataClass = DataClass::userData;
        video.manualTrashAllowed = true;
        Finding docker = sampleFinding("docker-image", FindingCategory::dockerImage, 6'100'000'000);
        docker.protection = ProtectionState::inUse;
        return {project, nested, cache, video, docker};
    }

    /// Stores a session of `findings` with `issueCount` issues, the first of which holds markup.
    void storeSession(std::vector<Finding> findings, int issueCount = 0) {
        ScanSession session = sampleSession(std::move(findings), 1);
        for (int index = 0; index < issueCount; ++index) {
            ScanIssue issue;
            issue.adapterID = "files";
            issue.message =
                LocalizedText{index == 0 ? std::string("<b>/srv/shared</b> <a href=\"x\">unreadable</a>")
                                         : "issue " + std::to_string(index + 1),
                              {}};
            session.issues.push_back(issue);
        }
        store(app::AppStores::kSessionFileName, session);
    }

    /// Shows `widget` at `size` and waits until it is on screen.
    static void showAt(QWidget& widget, QSize size) {
        widget.resize(size);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        settle();
    }

    app::ActivationNotifier activation;
};

}  // namespace tovra::test
