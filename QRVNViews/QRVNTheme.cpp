#include "views/QRVNTheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qrvn {

QColor ThemeColor::light() const {
    return QColor::fromRgb(light_);
}

QColor ThemeColor::dark() const {
    QColor color = base_ ? base_->dark() : QColor::fromRgb(dark_);
    color.setAlphaF(static_cast<float>(darkAlpha_));
    return color;
}

QColor ThemeColor::current() const {
    return resolved(Appearance::shared().scheme());
}

namespace QRVNTheme {

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

namespace {

// Qt sizes fonts in points of 1/72 inch at the screen's logical resolution; a design point is
// one device-independent pixel, so the size is scaled by 72 / logical dots per inch (1 on a Mac).
double pointSizeFor(double designPoints) {
    double dpi = 72.0;
    if (auto* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    if (!(dpi > 0))
        dpi = 72.0;
    return designPoints * 72.0 / dpi;
}

// The family a shipped or installed face draws `family` in: itself when installed, else its
// substitute (Fredoka is set in Nunito while it is missing).
QString drawnFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family))
        return family;
    for (const auto& substitute : QFont::substitutes(family))
        if (QFontDatabase::hasFamily(substitute))
            return substitute;
    return family;
}

// A medium weight asked of a family with no medium face would fall to its regular face; the
// semibold face is the nearest that keeps a label heavier than body text.
QFont::Weight weightIn(const QString& family, FontWeight weight) {
    const QFont::Weight wanted = qtWeight(weight);
    if (weight != FontWeight::medium)
        return wanted;
    const QString drawn = drawnFamily(family);
    for (const auto& style : QFontDatabase::styles(drawn))
        if (QFontDatabase::weight(drawn, style) == wanted)
            return wanted;
    return QFont::DemiBold;
}

} // namespace

QFont font(const TextStyle& style) {
    QFont result;
    switch (style.family) {
    case FontFamily::fredoka:
        result = QFont(QString::fromLatin1(fredokaFamily));
        break;
    case FontFamily::nunito:
        result = QFont(QString::fromLatin1(nunitoFamily));
        break;
    case FontFamily::monospaced:
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        result.setStyleHint(QFont::Monospace);
        break;
    }
    result.setPointSizeF(pointSizeFor(style.size));
    result.setWeight(style.family == FontFamily::monospaced
                         ? qtWeight(style.weight)
                         : weightIn(result.family(), style.weight));
    return result;
}

} // namespace QRVNTheme

QFont TextStyle::font() const {
    return QRVNTheme::font(*this);
}

Appearance::Appearance(QObject* parent) : QObject(parent) {}

Appearance& Appearance::shared() {
    static Appearance* appearance = new Appearance; // lives as long as the process
    return *appearance;
}

void Appearance::setScheme(ColorScheme scheme) {
    set(scheme, reduceMotion_);
}

void Appearance::setReduceMotion(bool reduceMotion) {
    set(scheme_, reduceMotion);
}

void Appearance::set(ColorScheme scheme, bool reduceMotion) {
    if (scheme == scheme_ && reduceMotion == reduceMotion_)
        return;
    scheme_ = scheme;
    reduceMotion_ = reduceMotion;
    emit changed();
}

void Appearance::repaintOnChange(QWidget* widget) {
    connect(this, &Appearance::changed, widget, [widget] { widget->update(); });
}

} // namespace qrvn
