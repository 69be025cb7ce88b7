#pragma once
// A click shield: while raised, the mouse clicks and key presses aimed at a widget or anything
// inside it are swallowed, and the widget keeps its look (a disabled widget would be drawn in
// the disabled style for as long as the shield is up). Scrolling and Tab pass through.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qrvn {

class ClickShield : public QObject {
    Q_OBJECT
public:
    // The shield lives as long as `body`.
    explicit ClickShield(QWidget* body);

    void setRaised(bool raised);
    bool isRaised() const { return raised_; }

    // The shield of `body`, made on first use.
    static ClickShield& of(QWidget* body);
    // Whether a raised shield holds `widget` (its own or one of an enclosing widget).
    static bool shields(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> body_;
    bool raised_ = false;
};

} // namespace qrvn
