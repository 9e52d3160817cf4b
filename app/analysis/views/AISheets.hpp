#pragma once

// What the user sees before anything about a finding leaves the machine: the request body as text, the
// consent sheet that asks for acceptance with that body in view, and the payload sheet that only shows
// it. Both sheets are window-modal and opened with `open()`, so nothing waits in a nested event loop.

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/analysis/AIPayload.hpp"

namespace tovra::app {

/// The request body as indented JSON (read back from the bytes that are sent): read-only, selectable,
/// scrolling, in the fixed font, each line from left to right with each name of it in its place (a
/// path's folders, a file's name and extension, a quoted text), whatever their letters; never rich
/// text. Empty when the body cannot be encoded. A copy gives the body's own characters, without the
/// marks that keep the names in place.
class AIPayloadText final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AIPayloadText(const AIPayload& payload, QWidget* parent = nullptr);

protected:
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
};

class AIConsentSheet final : public QDialog {
    Q_OBJECT

public:
    AIConsentSheet(AIPayload payload, QWidget* parent);

    /// The body shown, which is the body sent on acceptance. Acceptance is disabled (and Return
    /// cancels) when it cannot be encoded.
    [[nodiscard]] const AIPayload& payload() const { return payload_; }
    [[nodiscard]] AIPayloadText& payloadText() const { return *text_; }
    [[nodiscard]] QPushButton& acceptButton() const { return *accept_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }

    static constexpr int kWidth = 560;
    static constexpr int kTextHeight = 180;

private:
    AIPayload payload_;
    AIPayloadText* text_;
    QPushButton* accept_;
    QPushButton* cancel_;
};

class AIPayloadSheet final : public QDialog {
    Q_OBJECT

public:
    AIPayloadSheet(const AIPayload& payload, QWidget* parent);

    [[nodiscard]] AIPayloadText& payloadText() const { return *text_; }
    [[nodiscard]] QPushButton& closeButton() const { return *close_; }

    static constexpr QSize kSize{560, 460};
    static constexpr int kMinimumTextHeight = 280;

private:
    AIPayloadText* text_;
    QPushButton* close_;
};

}  // namespace tovra::app
