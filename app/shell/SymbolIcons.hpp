#pragma once

// The symbols of the views. The design names each icon by a symbol name ("externaldrive",
// "gearshape.fill"); one table maps each name to a Tabler icon vendored under app/resources/icons/
// ("outline/database", "filled/settings"). A drawing is tinted by putting the colour in place of the
// file's "currentColor", and is cached per symbol, colour, size and device pixel ratio.
//
// A view that uses a new symbol adds its row to the table in SymbolIcons.cpp and runs
// scripts/update-icons, which copies the named files out of the npm package. A name missing from the
// table draws the help glyph instead. Main thread only (the cache is QPixmapCache).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace tovra::app::SymbolIcons {

struct Entry {
    std::string_view symbol;
    /// "outline/NAME" or "filled/NAME": the vendored file without its ".svg".
    std::string_view file;
};

/// Every row of the table, in table order.
[[nodiscard]] std::span<const Entry> table();

/// The vendored file of a symbol name ("outline/gauge"); absent for a name the table does not hold.
[[nodiscard]] std::optional<QString> file(const QString& symbol);

/// The resource path of the drawing used for a symbol: its file, or the help glyph for an unknown name.
[[nodiscard]] QString resourcePath(const QString& symbol);

/// The resource path of a vendored file given as "outline/NAME" or "filled/NAME".
[[nodiscard]] QString resourcePathOfFile(const QString& file);

/// The symbol drawn in `color` into a square of `size` device-independent pixels, at `devicePixelRatio`
/// (the pixmap carries that ratio). A colour's opacity is kept. Cached.
[[nodiscard]] QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

/// An icon of the symbol in `color` that draws itself sharp at any size and ratio; its disabled mode
/// is the same colour at 40% opacity.
[[nodiscard]] QIcon icon(const QString& symbol, const QColor& color);

}  // namespace tovra::app::SymbolIcons
