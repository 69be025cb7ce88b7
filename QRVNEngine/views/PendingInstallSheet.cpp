/*
 * Covers a screen with a dimming layer and a centred card that holds a title and a Cancel button.
 * The sheet only reports: Cancel and Escape each run their own callback, and neither hides nor
 * deletes the sheet, so its owner has to take it down. Colours are looked up while painting, so
 * the constructor also signs the sheet up for a repaint when the appearance changes.
 */
#include "views/PendingInstallSheet.h"

#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/GroupCard.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qrvn {

PendingInstallSheet::PendingInstallSheet(const QString& title, std::function<void()> onCancel,
                                         std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
    setObjectName("pending-install-sheet");
    // Escape reaches keyPressEvent only while the sheet, or a child that ignores the key, has the
    // focus. The policy permits that focus but does not take it.
    setFocusPolicy(Qt::StrongFocus);
    // Mouse events that the sheet does not accept itself, such as releases, would otherwise travel
    // up to the parent.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(20);
    title_ = new ThemedText(title, QRVNTheme::title, QRVNTheme::ink);
    title_->setObjectName("pending-install-title");
    bodyLayout->addWidget(title_);
    cancel_ =
        new CrayonButton(tr("Cancel"), CrayonButton::Style::secondary, CrayonButton::Size::regular,
                         true, std::nullopt, [action = std::move(onCancel)] {
                             // Calling an empty std::function throws, so without a callback Cancel
                             // does nothing.
                             if (action)
                                 action();
                         });
    cancel_->setObjectName("pending-install-cancel");
    bodyLayout->addWidget(cancel_, 0, Qt::AlignLeft);

    auto* card = new GroupCard(std::nullopt);
    card->addContent(body);
    card_ = card;
    card_->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(card_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    Appearance::shared().repaintOnChange(this);
}

QString PendingInstallSheet::title() const {
    return title_->text();
}

void PendingInstallSheet::setTitle(const QString& title) {
    title_->setText(title);
}

void PendingInstallSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenAt(QRVNTheme::ink, Appearance::shared().scheme(), 0.28));
}

void PendingInstallSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onDismiss_)
            onDismiss_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PendingInstallSheet::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the page below takes no clicks while the sheet is up
}

} // namespace qrvn
