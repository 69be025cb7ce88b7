/*
 * Lays out the consent screen from the configured texts and leads both ways of agreeing, the
 * Continue button and the Return key, into continueOn(). The configuration is read once, in the
 * constructor, so a screen already built keeps its texts. The link services have two uses: the
 * privacy link gets them to open its page, and continueOn() takes the consent store from them.
 */
#include "views/ConsentView.h"

#include "model/ConsentFlags.h"
#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonButton.h"
#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// A section: its title, then one row per point, a "•" and the text beside it.
QWidget* consentSection(const std::string& title, const std::vector<std::string>& bullets,
                        const QString& name) {
    // Made without a parent. The screen becomes its parent once the layout holding the sections
    // joins the main column.
    auto* section = new QWidget;
    section->setObjectName(name);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ConsentView::kRowSpacing);
    column->addWidget(
        new ThemedText(QString::fromStdString(title), QRVNTheme::heading, QRVNTheme::ink));
    // An empty list leaves the title alone.
    for (const auto& bullet : bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ConsentView::kBulletSpacing);
        auto* mark =
            new ThemedText(QStringLiteral("•"), QRVNTheme::bodySmall, QRVNTheme::inkSecondary);
        mark->setSingleLine(true);
        // Top alignment keeps the mark beside the first line when the text wraps, and the text's
        // stretch of 1 gives it the remaining width.
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(
            new ThemedText(QString::fromStdString(bullet), QRVNTheme::bodySmall, QRVNTheme::ink), 1,
            Qt::AlignTop);
        column->addLayout(row);
    }
    return section;
}

} // namespace

// The services parameter is moved from here, so the body has to use services_.
ConsentView::ConsentView(LinkServices services, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), onContinue_(std::move(onContinue)),
      continueButton_(new CrayonButton(tr("Continue"), CrayonButton::Style::primary,
                                       CrayonButton::Size::regular, true, std::nullopt,
                                       [this] { continueOn(); })) {
    setObjectName(QStringLiteral("consent"));
    setScreenID(this, QStringLiteral("consent"));
    const ProductConfig config = ProductConfig::current();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    auto* heading = new ThemedText(tr("Welcome"), QRVNTheme::largeTitle, QRVNTheme::ink);
    heading->setObjectName(QStringLiteral("consent-heading"));
    column->addWidget(heading);

    auto* sections = new QVBoxLayout;
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(consentSection(config.consent.whatTitle, config.consent.whatBullets,
                                       QStringLiteral("consent-what")));
    sections->addWidget(consentSection(config.consent.privacyTitle, config.consent.privacyBullets,
                                       QStringLiteral("consent-privacy")));
    column->addLayout(sections);

    // One value supplies both the link's target and its visible text, so the two cannot differ.
    const QUrl privacy(QString::fromStdString(config.urls.privacy));
    auto* privacyRow = new QHBoxLayout;
    privacyRow->setSpacing(kBulletSpacing);
    auto* lead = new ThemedText(tr("Read the privacy details:"), QRVNTheme::caption,
                                QRVNTheme::inkSecondary);
    lead->setSingleLine(true);
    privacyRow->addWidget(lead, 0, Qt::AlignVCenter);
    auto* linkText = new ThemedText(privacyLinkText(privacy), QRVNTheme::caption, QRVNTheme::blue);
    linkText->setSingleLine(true);
    linkText->setCursor(Qt::PointingHandCursor);
    auto* link = new FeldrakeLink(privacy, FeldrakeLinks::Role::inScreen, linkText, services_);
    link->setObjectName(QStringLiteral("consent-privacy-link"));
    privacyRow->addWidget(link, 0, Qt::AlignVCenter);
    privacyRow->addStretch(1);
    column->addLayout(privacyRow);

    // Takes up the spare height, which keeps Continue at the bottom of the screen.
    column->addStretch(1);
    continueButton_->setObjectName(QStringLiteral("consent-continue"));
    continueButton_->setDefault(true);
    column->addWidget(continueButton_, 0, Qt::AlignLeft);
    // Tab follows reading order: the link above, then Continue (made first, for the default).
    setTabOrder(link, continueButton_);
}

void ConsentView::keyPressEvent(QKeyEvent* event) {
    // The screen's default action: Return (and the keypad's Enter) that no child took.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the parent widget. Other keys do go to the base class, which lets them pass.
        continueOn();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A port, query or fragment in the address is left out as well.
QString ConsentView::privacyLinkText(const QUrl& url) {
    return url.host() + url.path();
}

// Without a store nothing is recorded, but the event is still sent and the host still called. The
// host's callback comes last, so no member is used after it if the host replaces the screen.
void ConsentView::continueOn() {
    if (services_.store)
        ConsentFlags::recordConsent(*services_.store);
    TelemetryEvents::send("consent_given", {});
    if (onContinue_)
        onContinue_();
}

} // namespace qrvn
