#pragma once
// The large indeterminate progress indicator: a ring with a turning arc in the ink colour,
// centred in all the space it is given. It turns only while shown, and stands still when the
// appearance asks for reduced motion.

#include <QWidget>

class QTimer;

namespace qrvn {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 32; // the large control size
    static constexpr int kFrameMilliseconds = 50;

    explicit BusyIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return {kDiameter, kDiameter}; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 0;
};

} // namespace qrvn
