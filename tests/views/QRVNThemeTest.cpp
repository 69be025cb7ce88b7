/*
 * Holds the theme's colours and text styles to tables of literal values. Each colour token is
 * resolved for light and for dark and compared with its row, and each text style is compared with
 * its row and then turned into a QFont whose size, weight and family are checked. The remaining
 * tests cover Appearance, whose shared instance decides which of its two values a token returns
 * from current(). That instance outlives a single test, so whatever changes it here also puts it
 * back to light.
 */
#include "views/QRVNTheme.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace T = QRVNTheme;

// One row of the colour table. The token is held by reference, so the theme's own object is tested
// and not a copy. The two colours are written 0xRRGGBB without alpha, and the dark opacity stands
// apart in darkAlpha.
struct ColorCase {
    const char* name;
    const ThemeColor& token;
    QRgb light;
    QRgb dark;
    double darkAlpha;
};

const ColorCase kColors[] = {
    {"ink", T::ink, 0x3A2E22, 0xF3EADC, 1.0},
    {"inkSecondary", T::inkSecondary, 0x5C4B38, 0xCBBBA4, 1.0},
    {"inkMuted", T::inkMuted, 0x8A7A63, 0xF3EADC, 0.62},
    {"inkDisabled", T::inkDisabled, 0x8A7A63, 0xF3EADC, 0.62},
    {"paper", T::paper, 0xFFFAF1, 0x1F1B16, 1.0},
    {"paperShade", T::paperShade, 0xFDF1DD, 0x2A241C, 1.0},
    {"card", T::card, 0xFFFFFF, 0x262019, 1.0},
    {"green", T::green, 0x1F7A4D, 0x3FA96E, 1.0},
    {"amber", T::amber, 0xA8501A, 0xD98A3A, 1.0},
    {"blue", T::blue, 0x2F6FB8, 0x6FA6E8, 1.0},
    {"red", T::red, 0xC2352B, 0xE8756B, 1.0},
    {"greenTint", T::greenTint, 0xC8ECD4, 0x3FA96E, 0.22},
    {"amberTint", T::amberTint, 0xFFD9A8, 0xD98A3A, 0.22},
    {"blueTint", T::blueTint, 0xD5E6FB, 0x6FA6E8, 0.22},
    {"redTint", T::redTint, 0xFBD9D5, 0xE8756B, 0.22},
    {"disabledFill", T::disabledFill, 0xA8BFAE, 0xF3EADC, 0.14},
    {"inkTint", T::inkTint, 0xF4ECDD, 0xF3EADC, 0.22},
    {"inkWash", T::inkWash, 0xF4ECDD, 0xF3EADC, 0.12},
};

TEST(QRVNThemeTest, EveryColourTokenHasItsLightAndDarkValue) {
    for (const auto& c : kColors) {
        SCOPED_TRACE(c.name);
        QColor light = c.token.resolved(ColorScheme::light);
        // QColor::rgb() reports an alpha of 0xFF whatever the colour's opacity, so ink's 0x3A2E22
        // is expected as 0xFF3A2E22. For the same reason the opacity needs the separate check
        // below.
        EXPECT_EQ(light.rgb(), 0xFF000000u | c.light);
        EXPECT_EQ(light.alpha(), 255) << "every light value is opaque";
        QColor dark = c.token.resolved(ColorScheme::dark);
        EXPECT_EQ(dark.rgb() & 0xFFFFFFu, c.dark);
        // An alpha rounded to 8 bits can be off by up to 1/510, just under the tolerance: 0.12
        // becomes 31/255, about 0.1216.
        EXPECT_NEAR(dark.alphaF(), c.darkAlpha, 0.002);
    }
}

TEST(QRVNThemeTest, ATintFollowsItsBaseInTheDark) {
    struct Case {
        const char* name;
        const ThemeColor& tint;
        const ThemeColor& base;
    };
    const Case cases[] = {
        {"greenTint", T::greenTint, T::green}, {"amberTint", T::amberTint, T::amber},
        {"blueTint", T::blueTint, T::blue},    {"redTint", T::redTint, T::red},
        {"inkTint", T::inkTint, T::ink},       {"inkWash", T::inkWash, T::ink}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares addresses: a base that merely has the same colour values does not pass.
        EXPECT_EQ(c.tint.base(), &c.base);
        QColor expected = c.base.dark();
        // The alpha is copied from the tint itself, so this test proves just the red, green and
        // blue. The alpha values are held by kColors.
        expected.setAlphaF(c.tint.dark().alphaF());
        EXPECT_EQ(c.tint.dark(), expected);
    }
}

TEST(QRVNThemeTest, InkDisabledIsTheVeryInkMutedObject) {
    // Equal numbers would already satisfy the colour table. This fails once inkDisabled becomes an
    // object of its own, even with the same values.
    EXPECT_EQ(&T::inkDisabled, &T::inkMuted);
}

TEST(QRVNThemeTest, CurrentFollowsTheSharedAppearance) {
    auto& appearance = Appearance::shared();
    appearance.setScheme(ColorScheme::dark);
    // The same token must answer 0x1F1B16 here and 0xFFFAF1 after the switch, so current() cannot
    // keep its first answer.
    EXPECT_EQ(T::paper.current(), QColor(0x1F, 0x1B, 0x16));
    appearance.setScheme(ColorScheme::light);
    EXPECT_EQ(T::paper.current(), QColor(0xFF, 0xFA, 0xF1));
}

// One row of the text style table. Its numbers are compared exactly, so a line height of 1.62 must
// be the very same double in the style.
struct StyleCase {
    const char* name;
    const TextStyle& style;
    double size;
    FontWeight weight;
    double lineHeight;
    FontFamily family;
};

const StyleCase kStyles[] = {
    {"largeTitle", T::largeTitle, 34, FontWeight::semibold, 1.15, FontFamily::fredoka},
    {"screenTitle", T::screenTitle, 30, FontWeight::semibold, 1.15, FontFamily::fredoka},
    {"title", T::title, 22, FontWeight::semibold, 1.2, FontFamily::fredoka},
    {"labelLarge", T::labelLarge, 16, FontWeight::medium, 1.2, FontFamily::fredoka},
    {"label", T::label, 15, FontWeight::medium, 1.2, FontFamily::fredoka},
    {"heading", T::heading, 15.5, FontWeight::heavy, 1.25, FontFamily::nunito},
    {"buttonLabel", T::buttonLabel, 15, FontWeight::heavy, 1.2, FontFamily::nunito},
    {"chipLabel", T::chipLabel, 14, FontWeight::heavy, 1.2, FontFamily::nunito},
    {"body", T::body, 16, FontWeight::regular, 1.62, FontFamily::nunito},
    {"bodyRelaxed", T::bodyRelaxed, 15, FontWeight::regular, 1.45, FontFamily::nunito},
    {"linkLabel", T::linkLabel, 15, FontWeight::regular, 1.0, FontFamily::nunito},
    {"bodySmall", T::bodySmall, 14, FontWeight::regular, 1.4, FontFamily::nunito},
    {"caption", T::caption, 13.5, FontWeight::regular, 1.35, FontFamily::nunito},
    {"codeBold", T::codeBold, 13.5, FontWeight::bold, 1.2, FontFamily::monospaced},
    {"code", T::code, 13, FontWeight::medium, 1.6, FontFamily::monospaced},
};

// The design points a font is drawn at: one design point is one device-independent pixel.
double designPoints(const QFont& font) {
    // Turns points into pixels by the screen's resolution: at 96 dots per inch a font of 11.625
    // points gives 11.625 * 96 / 72 = 15.5. It needs a running QGuiApplication with a screen, and
    // a font sized in points, since pointSizeF() is -1 for one sized in pixels.
    return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
}

TEST(QRVNThemeTest, EveryTextStyleCarriesItsValuesAndBecomesItsFont) {
    for (const auto& c : kStyles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.style.size, c.size);
        EXPECT_EQ(c.style.weight, c.weight);
        EXPECT_EQ(c.style.lineHeight, c.lineHeight);
        EXPECT_EQ(c.style.family, c.family);

        QFont font = T::font(c.style);
        EXPECT_NEAR(designPoints(font), c.size, 1e-6) << "fractional sizes are kept";
        // Medium Fredoka is left out because its font may carry another weight than the design
        // weight. MediumLabelsAreDrawnHeavierThanBodyTextWithoutAMediumFace checks what is really
        // drawn for it.
        if (c.weight != FontWeight::medium || c.family == FontFamily::monospaced) {
            EXPECT_EQ(font.weight(), T::qtWeight(c.weight));
        }
        EXPECT_EQ(c.style.font(), font);
        if (c.family == FontFamily::fredoka) {
            EXPECT_EQ(font.family(), "Fredoka");
        } else if (c.family == FontFamily::nunito) {
            EXPECT_EQ(font.family(), "Nunito");
        }
    }
}

TEST(QRVNThemeTest, DesignWeightsMapToQtWeights) {
    struct Case {
        FontWeight weight;
        int qt;
    };
    // The numbers are Qt's own weight scale, on which heavy is 800 (ExtraBold) and black is 900.
    const Case cases[] = {{FontWeight::regular, 400},  {FontWeight::medium, 500},
                          {FontWeight::semibold, 600}, {FontWeight::bold, 700},
                          {FontWeight::heavy, 800},    {FontWeight::black, 900}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(T::qtWeight(c.weight)), c.qt);
}

TEST(QRVNThemeTest, MediumLabelsAreDrawnHeavierThanBodyTextWithoutAMediumFace) {
    // QFontInfo describes the font that was matched, not the one requested, so a label that falls
    // back to a regular face is caught even if its QFont asks for more.
    const QFontInfo body(T::font(T::body));
    for (const TextStyle* style : {&T::label, &T::labelLarge}) {
        const QFontInfo drawn(T::font(*style));
        EXPECT_GT(drawn.weight(), body.weight()) << drawn.styleName().toStdString();
        EXPECT_GE(drawn.weight(), 500);
    }
}

TEST(QRVNThemeTest, MonospacedStylesUseTheSystemFixedFontNeverACustomFamily) {
    for (const TextStyle* style : {&T::codeBold, &T::code}) {
        QFont font = T::font(*style);
        QFontInfo drawn(font);
        // Checks the family asked for and the family matched, because font substitution can make
        // them differ.
        for (const QString& family : {font.family(), drawn.family()}) {
            EXPECT_NE(family, "Fredoka");
            EXPECT_NE(family, "Nunito");
        }
        EXPECT_TRUE(drawn.fixedPitch()) << drawn.family().toStdString();
    }
}

// A widget that counts the times it is painted.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Restores the shared Appearance after each test, also when an assertion has ended the test early,
// so a dark scheme cannot leak into tests that expect light.
class AppearanceTest : public ::testing::Test {
protected:
    void TearDown() override { Appearance::shared().set(ColorScheme::light, false); }
};

TEST_F(AppearanceTest, ChangesNotifyOnceAndSameValuesNotAtAll) {
    // A local object keeps the count free of other listeners. It must start as light without
    // reduced motion, or the first two setters would already count.
    Appearance appearance;
    int changes = 0;
    QObject::connect(&appearance, &Appearance::changed, [&] { ++changes; });
    appearance.setScheme(ColorScheme::light);
    appearance.setReduceMotion(false);
    EXPECT_EQ(changes, 0);
    appearance.setScheme(ColorScheme::dark);
    EXPECT_TRUE(appearance.isDark());
    appearance.setReduceMotion(true);
    EXPECT_TRUE(appearance.reduceMotion());
    // Both values are already in force, so the combined setter must stay silent. The count of 2 is
    // one for the scheme and one for the motion setting.
    appearance.set(ColorScheme::dark, true);
    EXPECT_EQ(changes, 2);
}

TEST_F(AppearanceTest, AChangeRepaintsTheWidgetsThatFollowIt) {
    PaintCounter widget;
    widget.resize(40, 40);
    Appearance::shared().repaintOnChange(&widget);
    widget.show();
    // Lets the paint caused by show() happen first. Otherwise it could be counted after the change
    // and pass for the repaint under test.
    QCoreApplication::processEvents();
    int before = widget.paints;
    Appearance::shared().setScheme(ColorScheme::dark);
    QCoreApplication::processEvents();
    EXPECT_GT(widget.paints, before);
}

TEST_F(AppearanceTest, AWidgetGoneBeforeAChangeIsLeftAlone) {
    {
        PaintCounter widget;
        Appearance::shared().repaintOnChange(&widget);
    }
    Appearance::shared().setScheme(ColorScheme::dark); // must not reach the destroyed widget
    // With the widget gone there is nothing left to compare, so arriving here without a crash is
    // the result.
    SUCCEED();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
