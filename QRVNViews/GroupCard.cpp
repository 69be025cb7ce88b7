/*
 * Stacks a header band, a rule and a content box inside the control's margins and paints the card
 * behind them. The band and the rule are plain widgets that only reserve space; paintEvent() reads
 * their geometry and fills in their colours. header_ decides both what is visible and what is
 * painted, so header changes have to go through setHeader().
 */
#include "views/GroupCard.h"

#include "views/CrayonGeometry.h"
#include "views/CrayonPaint.h"
#include "views/ThemedText.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qrvn {

GroupCard::GroupCard(std::optional<QString> header, QWidget* parent)
    : QWidget(parent), headerBand_(new QWidget),
      headerText_(new ThemedText(QString(), QRVNTheme::label, QRVNTheme::ink)), rule_(new QWidget),
      content_(new QVBoxLayout) {
    headerText_->setObjectName(QStringLiteral("groupHeader"));
    headerText_->setSingleLine(true);
    auto* headerLayout = new QVBoxLayout(headerBand_);
    headerLayout->setContentsMargins(kHeaderHorizontalPadding, kHeaderVerticalPadding,
                                     kHeaderHorizontalPadding, kHeaderVerticalPadding);
    headerLayout->addWidget(headerText_, 0, Qt::AlignLeft);
    rule_->setFixedHeight(kRuleHeight);

    auto* contentBox = new QWidget;
    contentBox->setLayout(content_);
    content_->setContentsMargins(kContentHorizontalPadding, kContentVerticalPadding,
                                 kContentHorizontalPadding, kContentVerticalPadding);
    content_->setSpacing(kContentSpacing);
    content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(controlMargins());
    stack->setSpacing(0);
    stack->addWidget(headerBand_);
    stack->addWidget(rule_);
    stack->addWidget(contentBox);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Appearance::shared().repaintOnChange(this);
    // Comes last because setHeader() may make the band and the rule visible: before the layout
    // gives them a parent, that would open them as separate windows.
    setHeader(std::move(header));
}

void GroupCard::setHeader(std::optional<QString> header) {
    header_ = std::move(header);
    headerText_->setText(header_.value_or(QString()));
    // Hidden widgets take no room in the layout, so without a header the content moves up to the
    // top of the card.
    headerBand_->setVisible(header_.has_value());
    rule_->setVisible(header_.has_value());
    update();
}

void GroupCard::addContent(QWidget* widget) {
    // A widget that expands across is given the card's whole content width (the width its
    // height is worked out for); any other keeps its own width at the leading edge.
    const bool spans = widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    content_->addWidget(widget, 0, spans ? Qt::Alignment() : Qt::AlignLeft);
}

QRect GroupCard::controlRect() const {
    return controlRectIn(rect());
}

QRect GroupCard::headerRect() const {
    // Tests header_ rather than the band's visibility, which is false until the card itself is on
    // screen.
    return header_ ? headerBand_->geometry() : QRect();
}

void GroupCard::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const bool dark = scheme == ColorScheme::dark;
    const QRectF control = controlRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPainterPath shape = crayonRoundedRect(control, kRadius);
    paintHardShadow(painter, control.translated(3, 3), kRadius, 0.16, scheme, shape);
    painter.fillPath(shape, tokenAt(QRVNTheme::card, scheme));
    if (header_) {
        painter.save();
        // The band is a plain rectangle, so the clip cuts its top corners to the card's curve. The
        // restore below lifts the clip again before the outline is drawn.
        painter.setClipPath(shape);
        painter.fillRect(headerBand_->geometry(), tokenAt(QRVNTheme::paperShade, scheme));
        painter.fillRect(rule_->geometry(), tokenAt(QRVNTheme::ink, scheme, dark ? 0.7 : 1.0));
        painter.restore();
    }
    paintCrayonOutline(painter, control, kRadius, 2, scheme);
}

} // namespace qrvn
