#pragma once
// The install sheet: an in-window modal layer over the workflow screen while an install is
// pending. It dims the page below, takes every click and key that would reach it, and shows a
// card with the install's title ("pending-install-title") and a Cancel button
// ("pending-install-cancel"). Escape dismisses it.

#include <QWidget>

#include <functional>

namespace qrvn {

class CrayonButton;
class ThemedText;

class PendingInstallSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 520;

    // `onCancel` runs on Cancel, `onDismiss` on Escape. The sheet covers `parent`.
    PendingInstallSheet(const QString& title, std::function<void()> onCancel,
                        std::function<void()> onDismiss, QWidget* parent);

    QString title() const;
    void setTitle(const QString& title);
    CrayonButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ThemedText* title_;
    CrayonButton* cancel_;
    QWidget* card_;
    std::function<void()> onDismiss_;
};

} // namespace qrvn
