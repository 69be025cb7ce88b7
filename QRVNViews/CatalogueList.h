#pragma once
// The tick list of a multiselect stage: its rows, grouped into cards when the edition supplies
// catalogue rows, the price and recommendation chips, and the chips' small views.

#include "flow/StageSelections.h"
#include "views/QRVNTheme.h"
#include "views/StageContent.h"

#include <QString>
#include <QWidget>

#include <map>
#include <string>

namespace qrvn {

// A small capsule with a bold caption text; one accessibility element labelled with the text.
class CatalogueChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 7;
    static constexpr int kVerticalPadding = 2;

    CatalogueChip(const QString& text, const ThemeColor& textColor, const ThemeColor& fill,
                  QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const ThemeColor& fill() const { return *fill_; }
    const ThemeColor& textColor() const { return *textColor_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const ThemeColor* textColor_;
    const ThemeColor* fill_;
};

// The price of a catalogue row: "Free" on green, "Free plan" on blue, anything else on amber.
CatalogueChip* PriceChip(const std::string& label, const std::string& accessibilityID);
// "Recommended" in blue on the blue tint.
CatalogueChip* RecommendedChip(const std::string& accessibilityID);

} // namespace qrvn
