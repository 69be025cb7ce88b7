/*
 * Binds the name and e-mail fields straight to the workflow selections and starts the GitHub setup
 * from what those hold. Typing writes the raw text into the selections, then refresh() trims a
 * copy, shows or hides the problem caption and sets the button's state; a change of the model's
 * probes runs the same refresh. startGitSetup() trims and checks once more, records the stage's
 * choice and hands the install over.
 */
#include "views/GitPanel.h"

#include "flow/StagePickers.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/InstallList.h"
#include "views/PickerParts.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace qrvn {

GitPanel::GitPanel(const StageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("git-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto& selections = context_.selections();
    // This branch is taken once, while the panel is built. With the identity already set, no
    // fields are made and problem_ stays null, which refresh() has to allow for.
    if (probes().gitIdentitySet) {
        layout->addWidget(PickerParts::text(
            QStringLiteral("Your Git name and email are already set. Sign in to GitHub to finish."),
            QRVNTheme::caption, QRVNTheme::inkSecondary, QStringLiteral("git-identity-set")));
    } else {
        const auto field = [&](const QString& placeholder, const char* name, std::string& text) {
            auto* edit = PickerParts::textField(placeholder, QString::fromLatin1(name));
            // The stored text goes in before the signal is connected, because the handler calls
            // refresh() and that uses button_, which is not made until further down.
            edit->setText(QString::fromStdString(text));
            // `text` refers to a string inside the selections, so an edit lands there directly;
            // the selections must outlive this connection.
            connect(edit, &QLineEdit::textChanged, this, [this, &text](const QString& now) {
                text = now.toStdString();
                refresh();
            });
            layout->addWidget(edit, 0, Qt::AlignLeft);
            return edit;
        };
        name_ = field(QStringLiteral("Your name"), "git-name", selections.gitName);
        email_ = field(QStringLiteral("you@example.com"), "git-email", selections.gitEmail);
        auto* caption = PickerParts::text(
            QStringLiteral("Enter the name and email you use for your GitHub account. Or get a "
                           "private email address from GitHub's email settings."),
            QRVNTheme::caption, QRVNTheme::inkSecondary, QStringLiteral("git-fields-caption"));
        caption->setMaximumWidth(360);
        layout->addWidget(caption, 0, Qt::AlignLeft);
        problem_ = new ThemedText({}, QRVNTheme::caption, QRVNTheme::amber);
        problem_->setObjectName(QStringLiteral("git-fields-problem"));
        problem_->setMaximumWidth(360);
        layout->addWidget(problem_, 0, Qt::AlignLeft);
    }

    auto* buttons = new QWidget;
    buttons->setObjectName(QString::fromLatin1(kStageActionsName));
    auto* wrap = new CrayonWrap(12, 12, buttons);
    button_ = new CrayonButton(QStringLiteral("Set up Git with GitHub"),
                               CrayonButton::Style::primary, CrayonButton::Size::regular, false,
                               std::nullopt, [this] { startGitSetup(); });
    button_->setObjectName(QStringLiteral("setup-git"));
    wrap->addWidget(button_);
    wrap->addWidget(stageSkipOrDone(context_));
    layout->addWidget(buttons);

    auto* signup = new FeldrakeLink(
        QUrl(QString::fromLatin1(StagePickers::kGitSignupURL)), FeldrakeLinks::Role::inScreen,
        PickerParts::text(QStringLiteral("No GitHub account? Create one for free →"),
                          QRVNTheme::caption, QRVNTheme::blue),
        context_.links());
    signup->setObjectName(QStringLiteral("git-signup"));
    layout->addSpacing(2);
    layout->addWidget(signup, 0, Qt::AlignLeft);

    subscription_ = context_.model().observers.subscribe([this](FlowProperty property) {
        // Other flow properties do not affect the button or the caption, so they are ignored.
        if (property == FlowProperty::probes)
            refresh();
    });
    // The first run has to wait until button_ exists. It also judges text kept in the selections
    // from earlier.
    refresh();
}

// Prefers the model's probes and falls back to the bundle in the context while the model has none.
const SetupProbeBundle& GitPanel::probes() const {
    const auto& current = context_.model().probes.get();
    return current ? *current : context_.probes;
}

void GitPanel::refresh() {
    const auto name = StagePickers::gitTrimmed(context_.selections().gitName);
    const auto email = StagePickers::gitTrimmed(context_.selections().gitEmail);
    if (problem_) {
        const auto problem = StagePickers::gitFieldsProblem(name, email);
        // Without a problem the text is emptied as well as hidden, so an old message does not
        // linger.
        problem_->setText(QString::fromStdString(problem.value_or("")));
        problem_->setVisible(problem.has_value());
    }
    button_->setEnabled(StagePickers::gitSetupEnabled(probes(), name, email));
}

void GitPanel::startGitSetup() {
    const auto name = StagePickers::gitTrimmed(context_.selections().gitName);
    const auto email = StagePickers::gitTrimmed(context_.selections().gitEmail);
    // The method is public and can be called without the button, so the test that enables the
    // button is repeated here before any choice is recorded.
    if (!StagePickers::gitSetupEnabled(probes(), name, email))
        return;
    applySelection(context_, TelemetryEvents::CategoryChoiceAction::install);
    PickerParts::startInstall(
        context_, StagePickers::gitInstall(StagePickers::gitSetupQueue(probes(), name, email)));
}

QWidget* gitWithGitHubPanel(const StageContext& context) {
    return new GitPanel(context);
}

} // namespace qrvn
