/*
 * Measures what Qt actually paints, for the view tests. The colour maths (sRGB linearisation,
 * relative luminance, contrast ratio and alpha blending) works on QColor values. The other
 * functions get their pixels in one of two ways: by grabbing the widget's top-level window, so
 * translucent parts show whatever lies beneath them, or by painting a delegate into an offscreen
 * image. Colour comparisons go through near, which lets each 8-bit channel differ by up to 6, so
 * antialiasing and rounding do not fail a test.
 */
#include "tests/app/support/views/Looks.hpp"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace tovra::test {
namespace {

// Linearises one sRGB channel given in 0..1: values up to 0.04045 scale linearly, and larger ones
// follow the 2.4 power curve.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Relative luminance runs from 0 for black to 1 for white, with green weighted most and blue
// least.
double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Alpha is ignored, and only the three colour channels are compared.
bool near(const QColor& first, const QColor& second) {
    constexpr int kTolerance = 6;
    return std::abs(first.red() - second.red()) <= kTolerance &&
           std::abs(first.green() - second.green()) <= kTolerance &&
           std::abs(first.blue() - second.blue()) <= kTolerance;
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    // The 0.05 keeps the ratio finite for black: white against black gives 1.05 / 0.05 = 21, and
    // equal colours give 1, whichever argument comes first.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& color, const QColor& background) {
    const double alpha = color.alphaF();
    // A source-over blend per channel; for example, black at alpha 0.5 over white gives 0.5 grey.
    // The result is opaque whatever the background's alpha.
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(color.redF(), background.redF())),
                            static_cast<float>(mix(color.greenF(), background.greenF())),
                            static_cast<float>(mix(color.blueF(), background.blueF())));
}

QColor drawnColor(QWidget& widget, QPoint point) {
    // Grabbed through its window, so that what shows through a translucent part is drawn as well.
    QWidget& window = *widget.window();
    const QImage image = window.grab(QRect(widget.mapTo(&window, point), QSize(1, 1))).toImage();
    return image.pixelColor(0, 0);
}

RowPixels paintedRow(QAbstractItemView& list, const QModelIndex& index, int height) {
    // The row sits at y = 3·height in an image 7·height high, leaving three rows of margin above
    // and below it; with height 20 the image is 140 pixels high and the row covers y 60 to 79.
    const QRect row(0, 3 * height, list.width(), height);
    QImage image(row.width(), 7 * height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter is scoped so that it ends before the image's pixels are read.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = row;
        list.itemDelegate()->paint(&painter, option, index);
    }
    RowPixels pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The image started pure white, so any other pixel was painted by the delegate.
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                ++(row.contains(x, y) ? pixels.inside : pixels.outside);
            }
        }
    }
    return pixels;
}

bool drawsColor(QWidget& widget, const QColor& color) {
    QWidget& window = *widget.window();
    const QImage image = window.grab(QRect(widget.mapTo(&window, QPoint()), widget.size())).toImage();
    // rgb() drops the alpha, so a translucent colour is looked for as if it were opaque.
    const QColor opaque = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), opaque)) {
                return true;
            }
        }
    }
    return false;
}

void useInspectorBackground(QWidget& widget) {
    widget.setAutoFillBackground(true);
    widget.setBackgroundRole(QPalette::Base);
}

double boxContrast(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QColor window = box.palette().color(QPalette::Window);
    double strongest = 0;
    // Samples the indicator's left column, skipping two pixels at each end so that rounded corners
    // are not measured; with top 0 and height 16, bottom() is 15 and y runs from 2 to 13.
    for (int y = indicator.top() + 2; y < indicator.bottom() - 1; ++y) {
        strongest = std::max(strongest, contrastRatio(drawnColor(box, {indicator.left(), y}), window));
    }
    return strongest;
}

bool isFilledWith(QPushButton& button, const QColor& fill) {
    const int middle = button.height() / 2;
    const QColor opaque = fill.rgb();
    // Both samples sit at half height, five pixels inside each edge: x = 5 on the left, and x =
    // width - 6 on the right, five pixels from the last column.
    return near(drawnColor(button, {5, middle}), opaque) &&
           near(drawnColor(button, {button.width() - 6, middle}), opaque);
}

int labelRoom(const QPushButton& button) {
    int label = button.fontMetrics().horizontalAdvance(button.text());
    if (!button.icon().isNull()) {
        // The icon adds its own width plus a 4-pixel gap to the label's width.
        label += button.iconSize().width() + 4;
    }
    // For example, width 100 with text 40 and a 16-pixel icon gives a label of 60 and a room of
    // (100 - 60) / 2 = 20; a label wider than the button gives a negative room.
    return (button.width() - label) / 2;
}

}  // namespace tovra::test
