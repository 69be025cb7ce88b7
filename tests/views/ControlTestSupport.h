#pragma once
// What the control tests share: a host on the paper colour that the controls sit in, pixel
// reading with a tolerance for antialiasing, colour blending to predict what a translucent
// token looks like over the paper, and a fixture that leaves the shared appearance light, with
// motion allowed, after each test.

#include "views/QRVNTheme.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qrvn::test {

// A widget painted in the paper token, for controls placed in it by hand or by a layout.
class PaperHost : public QWidget {
public:
    explicit PaperHost(QSize size = QSize(640, 240)) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QRVNTheme::paper.resolved(Appearance::shared().scheme()));
    }
};

// `top` drawn over the opaque `bottom`.
inline QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

inline std::string describe(const QColor& color) {
    return color.name(QColor::HexRgb).toStdString();
}

// Whether two opaque colours differ by at most `tolerance` in every channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether the pixel of `image` at `point` is `expected`, within `tolerance` per channel.
inline ::testing::AssertionResult pixelIs(const QImage& image, QPoint point, const QColor& expected,
                                          int tolerance = 3) {
    const QColor actual = image.pixelColor(point);
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << point.x() << ", " << point.y() << "): " << describe(actual) << ", expected "
           << describe(expected);
}

#define EXPECT_PIXEL(image, point, expected)                                                       \
    EXPECT_TRUE(::qrvn::test::pixelIs((image), (point), (expected)))

// The widget drawn now, in its own coordinates.
inline QImage snapshot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Leaves the shared appearance light with motion allowed after each test.
class ControlTest : public ::testing::Test {
protected:
    void TearDown() override { Appearance::shared().set(ColorScheme::light, false); }
};

} // namespace qrvn::test
