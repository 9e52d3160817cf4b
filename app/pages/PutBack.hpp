#pragma once

// Putting a trashed item back from the history: where it came from, else one place the user chooses.
// Nothing is ever replaced (the restorer refuses a taken name) and the user is asked once at most.

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "app/pages/PutBackName.hpp"

namespace tovra::app {

class AppModel;

/// Asks the user where to put an item back.
class DestinationChooser {
public:
    virtual ~DestinationChooser() = default;
    /// The chosen path; absent when the user cancels. `offered` is the name offered at first,
    /// `startFolder` the folder.
    virtual std::optional<std::string> choose(QWidget& parent, const QString& title,
                                              const PutBackName& offered, const std::string& startFolder) = 0;
};

/// The put back dialog (`PutBackDialog`): the path is the folder it shows and the name in its field, as
/// they are when the user confirms. Nothing is ever replaced, so it never asks about replacing.
class DialogDestinationChooser final : public DestinationChooser {
public:
    std::optional<std::string> choose(QWidget& parent, const QString& title, const PutBackName& offered,
                                      const std::string& startFolder) override;
};

/// Shows the outcome of a put back.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(QWidget& parent, const QString& message) = 0;
};

/// A plain-text message box with one "OK" button.
class MessageBoxSink final : public MessageSink {
public:
    void show(QWidget& parent, const QString& message) override;
};

/// The whole put back of one history item: the model's restore, then at most one chosen place.
/// Returns the message shown, if any.
std::optional<QString> putBack(AppModel& model, const ItemResult& item, DestinationChooser& chooser,
                               MessageSink& sink, QWidget& parent);

}  // namespace tovra::app
