#pragma once

// The fixture of the browser's tests: the shell's fixture (the model over the fake environment) with a
// confirmation that the test answers and a file viewer that records what it was asked to show.

#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/browser/Confirmer.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/platform/FileViewer.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {

/// Answers every confirmation with `answer` at once and keeps what it was asked.
class AnsweringConfirmer final : public app::Confirmer {
public:
    void ask(QWidget&, const app::Confirmation& confirmation, std::function<void()> confirmed) override {
        asked.push_back(confirmation);
        if (answer) {
            confirmed();
        }
    }

    bool answer = true;
    std::vector<app::Confirmation> asked;
};

class RecordingFileViewer final : public app::FileViewer {
public:
    void reveal(const std::string& path) override { revealed.push_back(path); }
    void showTrash(const std::string& trashFilesFolder) override { trashShown.push_back(trashFilesFolder); }

    std::vector<std::string> revealed;
    std::vector<std::string> trashShown;
};

class BrowserFixture : public ShellFixture {
protected:
    [[nodiscard]] app::BrowserEnvironment browserEnvironment() { return {confirmer, fileViewer}; }

    /// Clicks at `point` of `widget` with the left button.
    static void click(QWidget* widget, QPoint point) { QTest::mouseClick(widget, Qt::LeftButton, {}, point); }

    AnsweringConfirmer confirmer;
    RecordingFileViewer fileViewer;
};

/// A finding that only the analysis shows; its rule lets the user trash it by hand.
[[nodiscard]] inline Finding analysisOnlyFinding(const std::string& id, bool manualTrashAllowed = true) {
    Finding finding = sampleFinding(id, FindingCategory::appData);
    finding.operation = OperationKind::analyzeOnly;
    finding.dataClass = DataClass::userData;
    finding.manualTrashAllowed = manualTrashAllowed;
    return finding;
}

}  // namespace tovra::test
