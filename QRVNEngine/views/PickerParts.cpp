/*
 * Builds the pieces that picker pages share: themed texts, guide links, a text field, and a button
 * row, plus the step that hands an install to the model. The builders return widgets without a
 * parent, so the caller must place them in a layout or give them a parent that will own them. The
 * stage context supplies the links, the model and the skip-or-done widget.
 */
#include "views/PickerParts.h"

#include "model/ProductURLs.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QLineEdit>
#include <QPalette>
#include <QUrl>

namespace qrvn::PickerParts {

// `color` must outlive the label, because ThemedText keeps its address and reads it at each paint;
// a temporary would leave a dangling pointer.
QWidget* text(const QString& text, const TextStyle& style, const ThemeColor& color,
              const QString& objectName) {
    auto* label = new ThemedText(text, style, color);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QWidget* guideLink(const StageContext& context, const std::string& path, const QString& label,
                   const QString& objectName) {
    auto* link = new FeldrakeLink(
        QUrl(QString::fromStdString(guideSiteAddress(path))), FeldrakeLinks::Role::inScreen,
        text(label, QRVNTheme::caption, QRVNTheme::blue), context.links());
    if (!objectName.isEmpty())
        link->setObjectName(objectName);
    return link;
}

QLineEdit* textField(const QString& placeholder, const QString& objectName) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setObjectName(objectName);
    field->setAccessibleName(placeholder);
    // 360 points wide, so the prompt shows whole, in the body text and the appearance's colours.
    field->setFixedWidth(360);
    field->setFont(QRVNTheme::font(QRVNTheme::body));
    // A palette holds finished colours, not tokens, so they have to be written again after each
    // appearance change.
    const auto recolour = [field] {
        const ColorScheme scheme = Appearance::shared().scheme();
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, tokenAt(QRVNTheme::card, scheme));
        palette.setColor(QPalette::Text, tokenAt(QRVNTheme::ink, scheme));
        palette.setColor(QPalette::PlaceholderText, tokenAt(QRVNTheme::inkSecondary, scheme));
        palette.setColor(QPalette::Window, tokenAt(QRVNTheme::card, scheme));
        field->setPalette(palette);
    };
    // With the field as context object, Qt drops the connection when the field is deleted, so the
    // lambda never runs on a dead pointer.
    QObject::connect(&Appearance::shared(), &Appearance::changed, field, recolour);
    // The signal reports later changes only; this call sets the first colours.
    recolour();
    return field;
}

// Installs nothing itself: it only moves the request into the model's pendingInstall.
void startInstall(const StageContext& context, SetupFlowModel::PendingInstall install) {
    context.model().pendingInstall.set(std::move(install));
}

// Returns the whole row and sets `button` to the add button inside it, so the caller can reach
// that button later without a search by name.
QWidget* addSelectedRow(const StageContext& context, const QString& objectName,
                        std::function<void()> action, CrayonButton*& button) {
    auto* buttons = new QWidget;
    auto* wrap = new CrayonWrap(12, 12, buttons);
    button = new CrayonButton(QStringLiteral("Add selected"), CrayonButton::Style::primary,
                              CrayonButton::Size::regular, false, std::nullopt, std::move(action));
    button->setObjectName(objectName);
    wrap->addWidget(button);
    wrap->addWidget(stageSkipOrDone(context));
    return buttons;
}

} // namespace qrvn::PickerParts
