#pragma once

// A finding's names as the lists show them: its title, technical name and owner, each cut as a name
// (`boundedName`) and with its pieces kept in place (`titleInPlace`, `nameInPlace`; what is copied or
// read out takes them without the marks, `withoutPlacingMarks`). They come from outside and may be
// megabytes long, and the lists show the same findings again and again (each visit of a page makes its
// rows anew, each search keystroke fills its lists again), so the names of a session's findings are cut
// and placed once and kept.

#include <QString>

#include <optional>
#include <string>
#include <unordered_map>

#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

struct FindingNames {
    /// The title in the core's language.
    QString title;
    QString technicalName;
    std::optional<QString> owner;

    friend bool operator==(const FindingNames&, const FindingNames&) = default;
};

/// The names of `finding`, cut now.
[[nodiscard]] FindingNames findingNames(const Finding& finding);

/// The names of one session's findings, each cut on first use and kept, by finding id, until `clear`
/// (the session changed) or until the core's language changes. Belongs to the main thread.
class FindingNameCache {
public:
    /// The names of `finding`, a finding of the session; valid until the next `clear` or change of
    /// language.
    [[nodiscard]] const FindingNames& namesOf(const Finding& finding);

    /// Forgets every name (the session changed).
    void clear();

private:
    std::string language_;
    std::unordered_map<std::string, FindingNames> names_;
};

}  // namespace tovra::app
