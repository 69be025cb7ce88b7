/*
 * Builds the welcome screen from the edition's configuration and opens the workflow from it. The
 * constructor puts the button in a row, gives that row to a ScreenScaffold together with the
 * headline, explainer and article, and lets the scaffold fill the view. A click calls
 * startDiagnosis, which appends to the navigation held by reference, so the navigation must
 * outlive this view.
 */
#include "views/WelcomeView.h"

#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/ScreenScaffold.h"

#include <QVBoxLayout>

namespace qrvn {

WelcomeView::WelcomeView(AppNavigation& navigation, LinkServices links, QWidget* parent)
    : QWidget(parent), navigation_(navigation) {
    setObjectName("welcome-view");
    setScreenID(this, QStringLiteral("welcome"));
    const ProductConfig config = ProductConfig::current();

    diagnoseButton_ = new CrayonButton(QString::fromStdString(config.copy.primaryCTA),
                                       CrayonButton::Style::primary, CrayonButton::Size::regular,
                                       true, std::nullopt, [this] { startDiagnosis(); });
    diagnoseButton_->setObjectName("welcome-diagnose-button");
    auto* content = new QWidget;
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(diagnoseButton_);
    // Takes up the spare width, so the button stays at the left.
    contentLayout->addStretch(1);

    // An edition without a welcome headline shows its display name instead.
    scaffold_ = new ScreenScaffold(
        {
            .title =
                QString::fromStdString(config.copy.welcomeHeadline.value_or(config.displayName)),
            .largeTitle = true,
            .explainer = QString::fromStdString(config.copy.welcomeExplainer),
            .titleAccessibilityIdentifier = std::nullopt,
            .explainerAccessibilityIdentifier = std::nullopt,
            .articleURL = QUrl(QString::fromStdString(config.urls.welcome)),
            .showsArticleLink = true,
            .videoURL = std::nullopt,
        },
        content, std::move(links));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);
}

void WelcomeView::startDiagnosis() {
    // The first click finds 0 entries and appends one; a second finds 1 and returns.
    if (!navigation_.path().empty())
        return;
    navigation_.append(Screen::setupWorkflow);
}

} // namespace qrvn
