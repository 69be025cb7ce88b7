#pragma once
// A card that groups content: an optional header on a shaded band above a rule, then the
// content, 9 points apart, on the card fill; round corners of 12, an ink outline and a hard
// shadow at (3, 3). It always takes the full width offered to it. Geometry as for every crayon
// control (CrayonGeometry.h). Children: "groupHeader" (hidden without a header).

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qrvn {

class ThemedText;

class GroupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12;
    static constexpr int kHeaderHorizontalPadding = 18;
    static constexpr int kHeaderVerticalPadding = 12;
    static constexpr int kRuleHeight = 2;
    static constexpr int kContentHorizontalPadding = 18;
    static constexpr int kContentVerticalPadding = 14;
    static constexpr int kContentSpacing = 9;

    explicit GroupCard(std::optional<QString> header, QWidget* parent = nullptr);

    void setHeader(std::optional<QString> header);
    const std::optional<QString>& header() const { return header_; }

    // Adds a widget under the others, at the leading edge.
    // Adds a line of content: a horizontally expanding widget spans the card, any other sits
    // at the leading edge at its own width.
    void addContent(QWidget* widget);
    QVBoxLayout* contentLayout() const { return content_; }

    QRect controlRect() const;
    // The header band (empty without a header), in the widget's coordinates.
    QRect headerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> header_;
    QWidget* headerBand_;
    ThemedText* headerText_;
    QWidget* rule_;
    QVBoxLayout* content_;
};

} // namespace qrvn
