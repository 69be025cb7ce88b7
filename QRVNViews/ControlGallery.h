#pragma once
// Every crayon control on one page, for looking at the design system in both appearances:
// each button style and size, enabled, disabled and held down, a minimum width and a long
// title, the help link labels, the four status tiles and rows, the check row states, a
// monospaced chip, and cards with and without a header. Each control is named: the style and
// size, then "Disabled" or "Pressed" ("primaryRegular", "helpChipDisabled",
// "primaryRegularPressed"); "minWidthButton", "longTitleButton", "videoLink", "articleLink",
// "tileReady" …, "statusNeedsFix" …, "checkUnchecked", "checkChecked", "checkUnavailable",
// "checkCaution", "monoChip", "cardWithHeader", "cardWithoutHeader".

#include <QWidget>

namespace qrvn {

class ControlGallery : public QWidget {
    Q_OBJECT
public:
    explicit ControlGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qrvn
