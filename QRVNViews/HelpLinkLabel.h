#pragma once
// The label of a help link: a small blue symbol on a light-blue tile and a blue one-line title
// on a card, with a blue outline and a hard shadow. It has no action of its own: a link around
// it opens the page, and HelpLinkFocus gives it keyboard focus.
//
// The two symbols it draws are "play.fill" (a video) and "book" (an article), as small paths;
// any other name leaves the tile empty. Geometry as for every crayon control (CrayonGeometry.h).

#include <QString>
#include <QWidget>

namespace qrvn {

class HelpLinkLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kLeadingPadding = 6;
    static constexpr int kTrailingPadding = 12;
    static constexpr int kTileSize = 26;
    static constexpr int kSpacing = 10;
    static constexpr double kRadius = 10;

    HelpLinkLabel(const QString& systemImage, const QString& title, QWidget* parent = nullptr);

    const QString& systemImage() const { return systemImage_; }
    const QString& title() const { return title_; }
    void setContent(const QString& systemImage, const QString& title);

    QRect controlRect() const;
    // The icon tile, in the widget's coordinates.
    QRect tileRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemImage_;
    QString title_;
};

} // namespace qrvn
