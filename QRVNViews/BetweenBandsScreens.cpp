/*
 * Builds the pages shown between the bands of a setup run and wires their buttons to the flow
 * model. Each builder returns a new widget whose texts come from the edition's configuration, from
 * the model's keep-going form or from built-in defaults. Button actions change the model's step or
 * call its keepGoing() and finishHere(). betweenBandsTask is the companion that runs when a step
 * appears: it skips an interstitial the edition lacks and tells the model that the gate was shown.
 */
#include "views/BetweenBandsScreens.h"
#include "model/ProductURLs.h"

#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"
#include "views/BusyIndicator.h"
#include "views/CrayonButton.h"
#include "views/QRVNTheme.h"
#include "views/ScreenScaffold.h"
#include "views/SetupWorkflowView.h"
#include "views/StopScreenParts.h"
#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace qrvn {

namespace {

using Step = SetupFlowModel::Step;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The edition's copy when it has one, else the built-in one. The fallback is static so that the
// returned reference stays valid after the call, and the cast gives both branches one type to bind
// to.
const SpineCopyProviding& spineCopy() {
    static const ClaudeSpineCopyProvider fallback;
    const auto& config = ProductConfig::current();
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

QWidget* column(int spacing) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return content;
}

void keepGoingChosen(SetupFlowModel& model) {
    // A reference into the model, not a copy, so the event is put together and sent before
    // keepGoing() gets a chance to change what it reads. Without a shown form the event carries no
    // Homebrew state.
    const auto& shown = model.shownKeepGoingForm;
    TelemetryEvents::send(TelemetryEvents::keepGoingAction(
        TelemetryEvents::KeepGoingChoice::keepGoing, model.keepGoingDisplayInRun,
        shown ? std::optional<std::string>(shown->homebrewState) : std::nullopt));
    model.keepGoing();
}

QWidget* keepGoingButtons(SetupWorkflowView& view, const QString& continueTitle,
                          const QString& finishTitle) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The button actions capture the model's address and not the view, so the model has to outlive
    // the buttons.
    auto* model = &view.model();
    auto* next =
        new CrayonButton(continueTitle, CrayonButton::Style::primary, CrayonButton::Size::regular,
                         true, std::nullopt, [model] { keepGoingChosen(*model); });
    next->setObjectName(QStringLiteral("keep-going"));
    auto* finish =
        new CrayonButton(finishTitle, CrayonButton::Style::secondary, CrayonButton::Size::regular,
                         true, std::nullopt, [model] { model->finishHere(); });
    finish->setObjectName(QStringLiteral("finish-here"));
    layout->addWidget(next, 0, Qt::AlignVCenter);
    layout->addWidget(finish, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps both buttons together at the leading edge.
    layout->addStretch(1);
    return row;
}

} // namespace

QWidget* interstitialScreen(SetupWorkflowView& view) {
    const auto& config = ProductConfig::current();
    const auto& interstitial = config.spinePolicy.postPrimaryInterstitial;
    // The step is left alone here, since this function just builds a page; betweenBandsTask tests
    // the same setting and moves the run on.
    if (!interstitial) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("interstitial-none"));
        return empty;
    }
    auto* content = column(16);
    auto* model = &view.model();
    auto* next = new CrayonButton(qs(interstitial->buttonLabel), CrayonButton::Style::primary,
                                  CrayonButton::Size::regular, true, std::nullopt,
                                  [model] { model->step.set(Step::verifying()); });
    next->setObjectName(QStringLiteral("paid-plan-continue"));
    content->layout()->addWidget(next);
    if (interstitial->disclosure) {
        auto* disclosure = new ThemedText(qs(*interstitial->disclosure), QRVNTheme::caption,
                                          QRVNTheme::inkSecondary);
        disclosure->setObjectName(QStringLiteral("interstitial-disclosure"));
        content->layout()->addWidget(disclosure);
    }
    ScreenScaffold::Options options;
    options.title = qs(interstitial->headline);
    options.largeTitle = true;
    options.explainer = qs(interstitial->body);
    options.showsArticleLink = true;
    options.articleURL =
        QUrl(qs(articleAddress(config.urls.articleBase, interstitial->articlePath)));
    auto* scaffold = new ScreenScaffold(std::move(options), content, view.environment().links);
    scaffold->setObjectName(QStringLiteral("interstitial"));
    return scaffold;
}

QWidget* verifyingContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("verifying-content"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* busy = new BusyIndicator;
    busy->setObjectName(QStringLiteral("verifying-indicator"));
    // Centring holds the indicator to the width of its size hint, 32, while its expanding policy
    // still lets it take spare height above the title.
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto* title =
        new ThemedText(qs(spineCopy().verifyingTitle()), QRVNTheme::body, QRVNTheme::inkSecondary);
    title->setObjectName(QStringLiteral("verifying-title"));
    title->setSingleLine(true);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    return content;
}

QWidget* keepGoingScreen(SetupWorkflowView& view) {
    // Fetched once, so that the texts, the notes, the buttons and the object name below all
    // describe the same form.
    const auto form = view.model().keepGoingForm();
    ScreenScaffold::Options options;
    options.largeTitle = true;
    QWidget* content;
    if (form) {
        options.title = qs(form->headline);
        options.explainer = qs(form->body);
        options.showsArticleLink = false;
        content = column(12);
        int index = 0;
        for (const auto& note : form->notes) {
            auto* line = new ThemedText(qs(note), QRVNTheme::body, QRVNTheme::ink);
            // Notes are numbered from 0 in the form's order: two notes become keep-going-note-0
            // and keep-going-note-1.
            line->setObjectName(QStringLiteral("keep-going-note-%1").arg(index++));
            content->layout()->addWidget(line);
        }
        content->layout()->addWidget(
            keepGoingButtons(view, qs(form->continueTitle), qs(form->finishTitle)));
    } else {
        // Without a form the title and body come from the edition's copy, the button titles are
        // fixed, and the page gains an article link that the form's page leaves out.
        const auto& copy = spineCopy();
        options.title = qs(copy.keepGoingTitle());
        options.explainer = qs(copy.keepGoingBody());
        options.showsArticleLink = true;
        options.articleURL = QUrl(qs(articleAddress(ProductConfig::current().urls.articleBase,
                                                    "developer-setup/keep-going")));
        content =
            keepGoingButtons(view, QStringLiteral("Keep going"), QStringLiteral("Finish here"));
    }
    auto* scaffold = new ScreenScaffold(std::move(options), content, view.environment().links);
    scaffold->setObjectName(form ? qs("keep-going-" + form->homebrewState)
                                 : QStringLiteral("keep-going-gate"));
    return scaffold;
}

void betweenBandsTask(SetupWorkflowView& view, const Step& step) {
    auto& model = view.model();
    // This condition must stay the same as the empty case in interstitialScreen. If that one
    // returned its blank page and this one did not fire, the user would be left on a page without
    // a button.
    if (step.as<Step::Interstitial>() &&
        !ProductConfig::current().spinePolicy.postPrimaryInterstitial)
        model.step.set(Step::verifying());
    if (step.as<Step::KeepGoingGate>())
        model.keepGoingShown();
}

} // namespace qrvn
