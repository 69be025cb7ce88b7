/*
 * Builds the widgets stage pickers have in common and passes a picker's choice on to the model.
 * The widgets are made without a parent, so the caller has to place them. The text field resolves
 * its colours anew while painting, so a change of appearance needs just a repaint, and the button
 * row hands its button back so that the picker can enable it once something is selected.
 */
#include "views/PickerParts.h"

#include "model/ProductURLs.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/InstallList.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QUrl>

namespace qrvn::PickerParts {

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

namespace {

// A text field drawn in the theme, not the platform's style: the card with a crayon outline, and
// a blue ring while it has focus; text, prompt and selection in the appearance's colours, all
// resolved while painting.
class ThemedLineEdit : public QLineEdit {
public:
    ThemedLineEdit() {
        // The platform frame is off because `paintEvent` draws the outline itself; the margins
        // keep the text clear of it.
        setFrame(false);
        setTextMargins(kPadding, kPadding, kPadding, kPadding);
        Appearance::shared().repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const ColorScheme scheme = Appearance::shared().scheme();
        QPalette colors = palette();
        // The base class paints after the card, so its own background has to be transparent or it
        // would cover the card.
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Window, Qt::transparent);
        colors.setColor(QPalette::Text, tokenAt(QRVNTheme::ink, scheme));
        colors.setColor(QPalette::PlaceholderText, tokenAt(QRVNTheme::inkMuted, scheme));
        colors.setColor(QPalette::Highlight, tokenAt(QRVNTheme::blueTint, scheme));
        colors.setColor(QPalette::HighlightedText, tokenAt(QRVNTheme::ink, scheme));
        // Setting a palette asks for another repaint. Comparing first ends that after one round:
        // the repaint finds the colours equal and leaves them alone, where an unconditional call
        // would keep the field painting.
        if (colors != palette())
            setPalette(colors);
        {
            // This painter has to end before the base class opens its own on the same widget, as
            // Qt allows one active painter per device; the block's closing brace ends it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
            painter.fillPath(crayonRoundedRect(box, kRadius), tokenAt(QRVNTheme::card, scheme));
            paintCrayonOutline(painter, box, kRadius, 1.5, scheme);
            if (hasFocus())
                paintFocusRing(painter, box.toAlignedRect(), kRadius, scheme);
        }
        // Draws the text, prompt, selection and cursor over the card.
        QLineEdit::paintEvent(event);
    }

private:
    static constexpr int kRing = 2;     // room for the focus ring
    static constexpr int kPadding = 10; // from the outline to the text
    static constexpr double kRadius = 8;
};

} // namespace

QLineEdit* textField(const QString& placeholder, const QString& objectName) {
    auto* field = new ThemedLineEdit;
    field->setPlaceholderText(placeholder);
    field->setObjectName(objectName);
    // The prompt disappears once something is typed, so the accessible name goes on telling a
    // screen reader what the field is for.
    field->setAccessibleName(placeholder);
    // 360 points wide, so the prompt shows whole, in the body text and the appearance's colours.
    field->setFixedWidth(360);
    field->setFont(QRVNTheme::font(QRVNTheme::body));
    return field;
}

void startInstall(const StageContext& context, SetupFlowModel::PendingInstall install) {
    context.model().pendingInstall.set(std::move(install));
}

QWidget* addSelectedRow(const StageContext& context, const QString& objectName,
                        std::function<void()> action, CrayonButton*& button) {
    auto* buttons = new QWidget;
    buttons->setObjectName(QString::fromLatin1(kStageActionsName));
    auto* wrap = new CrayonWrap(12, 12, buttons);
    // Made disabled: the picker has to enable it through `button`, which is set before this
    // function returns.
    button = new CrayonButton(QStringLiteral("Add selected"), CrayonButton::Style::primary,
                              CrayonButton::Size::regular, false, std::nullopt, std::move(action));
    button->setObjectName(objectName);
    wrap->addWidget(button);
    wrap->addWidget(stageSkipOrDone(context));
    return buttons;
}

} // namespace qrvn::PickerParts
