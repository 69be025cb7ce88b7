#pragma once
// The design tokens of every screen: a paper-and-ink palette with a light and a dark value per
// colour, soft tints, the text styles on two font families plus the system's fixed font, and
// the shadow of the pressed-button effect. Widgets take every colour and text style from here,
// resolved against the current Appearance while they paint, and keep none across a change.
//
// The tokens are constants, initialised before any code runs, so they are safe to read from
// any thread. The Appearance lives on the user-interface thread.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRgb>

class QWidget;

namespace qrvn {

// The two looks of a window. Anything that is not dark is light.
enum class ColorScheme { light, dark };

// A colour token: a light and a dark value. A plain colour holds two sRGB values (the dark one
// possibly with an alpha); a tint holds an opaque light value, and its dark value is its base
// token's dark value with the tint's alpha.
class ThemeColor {
public:
    // A plain colour: 0xRRGGBB for each look, the dark one at `darkAlpha`.
    constexpr ThemeColor(QRgb light, QRgb dark, double darkAlpha = 1.0)
        : light_(light), dark_(dark), darkAlpha_(darkAlpha) {}
    // A tint of `base`: opaque `light`, and in the dark look the base's dark value at `alpha`.
    constexpr ThemeColor(QRgb light, const ThemeColor& base, double alpha)
        : light_(light), dark_(0), darkAlpha_(alpha), base_(&base) {}

    QColor light() const;
    QColor dark() const;
    QColor resolved(ColorScheme scheme) const {
        return scheme == ColorScheme::dark ? dark() : light();
    }
    // The value for the application's current appearance (Appearance::shared()).
    QColor current() const;

    constexpr const ThemeColor* base() const { return base_; }

private:
    QRgb light_;
    QRgb dark_;
    double darkAlpha_;
    const ThemeColor* base_ = nullptr;
};

enum class FontWeight { regular, medium, semibold, bold, heavy, black };
enum class FontFamily { fredoka, nunito, monospaced };

// A text style: size in design points (one device-independent pixel each; fractional sizes
// are kept), weight, line-height factor and family. The line-height factor is carried for
// reference; no view applies it, so lines keep the font's own spacing.
struct TextStyle {
    double size;
    FontWeight weight;
    double lineHeight;
    FontFamily family;

    // The style's font: QRVNTheme::font(*this).
    QFont font() const;
};

// The shadow of the pressed-button effect: offsets to the right and downwards, the opacity
// applied to the ink colour, and a blur radius that is carried but not drawn.
struct Shadow {
    double dx;
    double dy;
    double opacity;
    double blur;
};

namespace QRVNTheme {

// ---- colours (0xRRGGBB) ----
inline constexpr ThemeColor ink{0x3A2E22, 0xF3EADC};
inline constexpr ThemeColor inkSecondary{0x5C4B38, 0xCBBBA4};
inline constexpr ThemeColor inkMuted{0x8A7A63, 0xF3EADC, 0.62};
// A second name for the very inkMuted object, not a second colour with equal values.
inline constexpr const ThemeColor& inkDisabled = inkMuted;
inline constexpr ThemeColor paper{0xFFFAF1, 0x1F1B16};
inline constexpr ThemeColor paperShade{0xFDF1DD, 0x2A241C};
inline constexpr ThemeColor card{0xFFFFFF, 0x262019};
inline constexpr ThemeColor green{0x1F7A4D, 0x3FA96E};
inline constexpr ThemeColor amber{0xA8501A, 0xD98A3A};
inline constexpr ThemeColor blue{0x2F6FB8, 0x6FA6E8};
inline constexpr ThemeColor red{0xC2352B, 0xE8756B};
inline constexpr ThemeColor greenTint{0xC8ECD4, green, 0.22};
inline constexpr ThemeColor amberTint{0xFFD9A8, amber, 0.22};
inline constexpr ThemeColor blueTint{0xD5E6FB, blue, 0.22};
inline constexpr ThemeColor redTint{0xFBD9D5, red, 0.22};
inline constexpr ThemeColor disabledFill{0xA8BFAE, 0xF3EADC, 0.14};
inline constexpr ThemeColor inkTint{0xF4ECDD, ink, 0.22};
inline constexpr ThemeColor inkWash{0xF4ECDD, ink, 0.12};

// ---- text styles: size, weight, line-height factor, family ----
inline constexpr TextStyle largeTitle{34, FontWeight::semibold, 1.15, FontFamily::fredoka};
inline constexpr TextStyle screenTitle{30, FontWeight::semibold, 1.15, FontFamily::fredoka};
inline constexpr TextStyle title{22, FontWeight::semibold, 1.2, FontFamily::fredoka};
inline constexpr TextStyle labelLarge{16, FontWeight::medium, 1.2, FontFamily::fredoka};
inline constexpr TextStyle label{15, FontWeight::medium, 1.2, FontFamily::fredoka};
inline constexpr TextStyle heading{15.5, FontWeight::heavy, 1.25, FontFamily::nunito};
inline constexpr TextStyle buttonLabel{15, FontWeight::heavy, 1.2, FontFamily::nunito};
inline constexpr TextStyle chipLabel{14, FontWeight::heavy, 1.2, FontFamily::nunito};
inline constexpr TextStyle body{16, FontWeight::regular, 1.62, FontFamily::nunito};
inline constexpr TextStyle bodyRelaxed{15, FontWeight::regular, 1.45, FontFamily::nunito};
inline constexpr TextStyle linkLabel{15, FontWeight::regular, 1.0, FontFamily::nunito};
inline constexpr TextStyle bodySmall{14, FontWeight::regular, 1.4, FontFamily::nunito};
inline constexpr TextStyle caption{13.5, FontWeight::regular, 1.35, FontFamily::nunito};
inline constexpr TextStyle codeBold{13.5, FontWeight::bold, 1.2, FontFamily::monospaced};
inline constexpr TextStyle code{13, FontWeight::medium, 1.6, FontFamily::monospaced};

// The family names the two custom families are registered under.
inline constexpr const char* fredokaFamily = "Fredoka";
inline constexpr const char* nunitoFamily = "Nunito";

// The font of a style: the custom family by name with the style's weight, or the system's
// fixed font (never a custom family) for the monospaced styles; sized so that one design point
// is one device-independent pixel. While a custom family is not available, Qt's own fallback
// draws the text.
QFont font(const TextStyle& style);
// The Qt weight of a design weight (regular 400 … black 900).
QFont::Weight qtWeight(FontWeight weight);

} // namespace QRVNTheme

// The look the application draws in: light or dark, and whether motion is reduced. Controls
// read it while they paint and repaint on `changed`. The application's one instance is
// Appearance::shared(); it starts light with motion allowed, until the system's setting is read
// (SystemAppearance.h) or a test sets it.
class Appearance : public QObject {
    Q_OBJECT
public:
    explicit Appearance(QObject* parent = nullptr);

    // The application's appearance, made on first use; use it on the user-interface thread.
    static Appearance& shared();

    ColorScheme scheme() const { return scheme_; }
    bool isDark() const { return scheme_ == ColorScheme::dark; }
    bool reduceMotion() const { return reduceMotion_; }

    // Each emits `changed` when the value differs.
    void setScheme(ColorScheme scheme);
    void setReduceMotion(bool reduceMotion);
    void set(ColorScheme scheme, bool reduceMotion);

    // Repaints `widget` whenever the appearance changes, for as long as the widget lives.
    void repaintOnChange(QWidget* widget);

signals:
    void changed();

private:
    ColorScheme scheme_ = ColorScheme::light;
    bool reduceMotion_ = false;
};

} // namespace qrvn
