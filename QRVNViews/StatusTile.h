#pragma once
// The status badge: a 24 × 24 tile with a glyph coloured by state on the state's tint, with
// round corners and an ink outline. Assistive technology reads the state's name, not the glyph.
//
//   ready     "✓"  green on greenTint   "Ready"
//   needsFix  "!"  amber on amberTint   "Needs attention"
//   info      "i"  blue on blueTint     "Information"
//   failed    "✕"  red on redTint       "Failed"

#include "views/QRVNTheme.h"

#include <QString>
#include <QWidget>

namespace qrvn {

class StatusTile : public QWidget {
    Q_OBJECT
public:
    enum class State { ready, needsFix, info, failed };

    static constexpr int kSize = 24;
    static constexpr double kRadius = 10;

    explicit StatusTile(State state, QWidget* parent = nullptr);

    State state() const { return state_; }
    void setState(State state);

    static QString glyph(State state);
    static QString accessibleNameFor(State state);
    static const ThemeColor& glyphColor(State state);
    static const ThemeColor& fillColor(State state);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State state_;
};

// The system font at `pixelSize` design points and `weight`, for the glyphs of the badges and
// check boxes.
QFont systemGlyphFont(int pixelSize, QFont::Weight weight);

} // namespace qrvn
