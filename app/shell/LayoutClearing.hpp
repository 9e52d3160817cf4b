#pragma once

// Emptying a layout whose content a view builds again.

#include <QLayout>

namespace tovra::app {

/// Removes every item of `layout`, emptying nested layouts too; widgets are hidden at once and deleted
/// later, since the click that asked for the rebuild may still be running in one of them.
void clearLayout(QLayout& layout);

}  // namespace tovra::app
