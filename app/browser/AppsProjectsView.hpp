#pragma once

// The apps-and-projects page: the findings of the apps-and-projects and system sections as category
// blocks keyed "apps-<category>", without group headers or page buttons.

#include "app/browser/BlockColumn.hpp"
#include "app/browser/FindingPage.hpp"

namespace tovra::app {

class AppsProjectsView final : public FindingPage {
    Q_OBJECT

public:
    explicit AppsProjectsView(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] const BlockColumn& blocks() const { return blocks_; }

private:
    void takeLists() override;
    void layOutLists() override;
    void refreshState() override { blocks_.refreshState(); }

    BlockColumn blocks_;
    FindingSnapshot snapshot_;
};

}  // namespace tovra::app
