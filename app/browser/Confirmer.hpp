#pragma once

// A question the user answers before something takes effect. Views ask through this seam so that
// tests answer without a dialog; the production form is a window-modal message box opened with open(),
// never a nested event loop.

#include <QString>
#include <QWidget>

#include <functional>

namespace tovra::app {

struct Confirmation {
    QString title;
    QString message;
    /// The text of the destructive button that confirms.
    QString confirmText;

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

class Confirmer {
public:
    virtual ~Confirmer() = default;

    /// Asks `confirmation` over `parent`; `confirmed` runs only when the user confirms (cancel, Escape
    /// and closing do nothing). `confirmed` must not outlive what it captures: it is dropped with
    /// `parent`.
    virtual void ask(QWidget& parent, const Confirmation& confirmation, std::function<void()> confirmed) = 0;
};

/// A QMessageBox: title and plain texts, a destructive button, and Cancel as the default and Escape
/// button.
class MessageBoxConfirmer final : public Confirmer {
public:
    void ask(QWidget& parent, const Confirmation& confirmation, std::function<void()> confirmed) override;
};

}  // namespace tovra::app
