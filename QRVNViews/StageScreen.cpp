/*
 * Assembles a whole stage screen in its constructor from the model as it stands at that moment.
 * The stage, profile and probes are looked up first, then the header is decided, and addBody fills
 * the body with the one panel that stageBodyKind picks. The content's row of actions is next
 * lifted out of the finished body, and the scaffold receives both parts. The screen keeps pointers
 * to the body and the actions so that setGuarded can cover them later.
 */
#include "views/StageScreen.h"

#include "flow/StageScreenDecisions.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/SetupStage.h"
#include "probing/XcodeLicense.h"
#include "views/ClickShield.h"
#include "views/CrayonButton.h"
#include "views/InstallList.h"
#include "views/QRVNTheme.h"
#include "views/ScreenScaffold.h"
#include "views/StageContent.h"
#include "views/StageContentView.h"
#include "views/ThemedText.h"

#include "views/TopLeftColumn.h"

#include <QVBoxLayout>

namespace qrvn {

namespace {

const SpineCopyProviding& copyOf(const ProductConfig& config) {
    // Static, because the function returns a reference: the fallback has to live on after the
    // call.
    static const ClaudeSpineCopyProvider fallback;
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

QWidget* stack12(QWidget* child) {
    auto* widget = new QWidget;
    auto* layout = new TopLeftColumn(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (child)
        layout->addWidget(child);
    return widget;
}

// Adds the one body that fits the stage's condition. The header is needed for the blocked notice,
// whose text is weighed against the explainer, and the screen copy for the footer.
void addBody(QVBoxLayout* layout, const StageContext& context, const StageHeader& header,
             const std::optional<SpineScreenCopy>& screenCopy) {
    auto& model = context.model();
    const SetupDiagnosis& diagnosis = context.diagnosis();
    const auto& errors = model.failedStageErrors.get();
    const auto error = errors.find(context.domainID);
    const StageBodyInputs inputs{
        .domainID = context.domainID,
        .diagnosis = diagnosis,
        .damagedToolsSurvivedReinstall = model.damagedToolsSurvivedReinstall.get(),
        .blockedByAdminRefusal = model.stageBlockedByAdminRefusal(context.domainID),
        .hasRecordedFailure = error != errors.end(),
    };
    switch (stageBodyKind(inputs)) {
    case StageBodyKind::nothing:
        return;
    case StageBodyKind::blockedNotice: {
        // The text is optional but the button below is not, so a blocked stage without a detail
        // can still be left.
        if (const auto text = blockedNoticeText(diagnosis, header.explainer)) {
            auto* detail = new ThemedText(QString::fromStdString(*text), QRVNTheme::bodySmall,
                                          QRVNTheme::inkSecondary);
            detail->setObjectName(QStringLiteral("stage-blocked-detail"));
            layout->addWidget(detail);
        }
        auto* next = new CrayonButton(
            QStringLiteral("Continue"), CrayonButton::Style::primary, CrayonButton::Size::regular,
            true, std::nullopt,
            [&model, domain = context.domainID] { blockedStageContinue(model, domain); });
        next->setObjectName(QStringLiteral("stage-blocked-continue"));
        layout->addWidget(next, 0, Qt::AlignLeft);
        return;
    }
    case StageBodyKind::damagedToolsPanel:
        layout->addWidget(stack12(damagedToolsPanel(context)));
        return;
    case StageBodyKind::adminRefusalNotice:
        if (auto* notice = adminRefusalNotice(context))
            layout->addWidget(notice);
        return;
    case StageBodyKind::xcodeLicensePanel: {
        std::optional<std::vector<std::string>> lines;
        const auto& fs = context.services().fs;
        // The licence is looked up under the tools path, through the file service. If either is
        // absent, lines stays unset and the panel comes without its text box.
        if (context.profile.xcodeCommandLineToolsPath && fs)
            lines = XcodeLicense::licenseLines(context.profile.xcodeCommandLineToolsPath->string(),
                                               *fs);
        layout->addWidget(stack12(xcodeLicensePanel(context, std::move(lines))));
        return;
    }
    case StageBodyKind::failureRamp:
        // error may be dereferenced here as long as stageBodyKind answers failureRamp solely for
        // inputs whose hasRecordedFailure is true. A change to that decision must keep this, or
        // the end iterator would be read.
        layout->addWidget(stack12(failureRampView(context, error->second)));
        return;
    case StageBodyKind::stageContent:
        layout->addWidget(stageContentView(context));
        // The footer belongs to the ordinary content; the notices and panels above return without
        // it.
        if (const auto footer = stageFooter(screenCopy, diagnosis)) {
            auto* line = new ThemedText(QString::fromStdString(*footer), QRVNTheme::caption,
                                        QRVNTheme::inkSecondary);
            line->setObjectName(QStringLiteral("stage-footer"));
            layout->addWidget(line);
        }
        return;
    }
}

} // namespace

StageScreen::StageScreen(SetupWorkflowView& view, std::string domainID, QWidget* parent)
    : QWidget(parent), domainID_(std::move(domainID)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto& model = view.model();
    const auto stage = findWorkflowStage(model.workflow.get(), domainID_);
    const auto& profile = model.profile.get();
    const auto& probes = model.probes.get();
    // Without the stage, a profile or probe results there is nothing to draw, and the screen is
    // left with an empty layout. The pointers dereferenced further down depend on this test.
    if (!stage || !profile || !probes)
        return;

    const ProductConfig& config = ProductConfig::current();
    const SetupDiagnosis& diagnosis = stage->diagnosis();
    const auto screenCopy = copyOf(config).screenCopy(domainID_, diagnosis);
    const auto decision = model.developerDecision();
    const StageHeader header = stageHeader({
        .domainID = domainID_,
        .diagnosis = diagnosis,
        .screenCopy = screenCopy,
        .damagedToolsSurvivedReinstall = model.damagedToolsSurvivedReinstall.get(),
        .blockedByAdminRefusal = model.stageBlockedByAdminRefusal(domainID_),
        .treatedAsDeveloper = decision && decision->first,
    });

    // A local that ends with the constructor, though it copies the profile and probes. Panels
    // whose buttons act later must copy what they need from it, not keep a reference to it.
    const StageContext context{view,     domainID_, stage,
                               *profile, *probes,   model.stageRemediations(domainID_)};

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("stage-body"));
    auto* layout = new TopLeftColumn(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    addBody(layout, context, header, screenCopy);

    // The content's own actions stay in view under the scrolling page.
    const auto actions = body_->findChildren<QWidget*>(QString::fromLatin1(kStageActionsName));
    // The search covers the whole body at any depth, and must follow addBody. A single row is
    // pinned; with two or more there is no one row to choose, so they all stay in place in the
    // body, and with none there is nothing to move.
    if (actions.size() == 1) {
        actions_ = actions.front();
        actions_->setParent(nullptr); // out of the body's column
    }

    ScreenScaffold::Options options;
    options.pinnedActions = actions_;
    options.title = QString::fromStdString(header.title);
    options.largeTitle = true;
    options.explainer = QString::fromStdString(header.explainer);
    options.articleURL = QUrl(QString::fromStdString(stageArticleURL(domainID_, config)));
    options.showsArticleLink = stageShowsArticleLink(domainID_, config.spinePolicy);
    if (const auto video = stageVideoURL(domainID_, config.spinePolicy))
        options.videoURL = QUrl(QString::fromStdString(*video));
    auto* scaffold = new ScreenScaffold(std::move(options), body_, view.environment().links);
    // The scaffold may have made no article link, so there is not always one to name.
    if (auto* article = scaffold->articleLink())
        article->setObjectName(QStringLiteral("stage-article-link"));
    outer->addWidget(scaffold);
}

void StageScreen::setGuarded(bool guarded) {
    // Once pinned, the actions are no longer inside the body, so a shield over the body would
    // leave them clickable; each part gets its own. Either may be null, as when the constructor
    // returned early or no row was pinned.
    for (QWidget* guardedPart : {body_, actions_})
        if (guardedPart)
            ClickShield::of(guardedPart).setRaised(guarded);
}

} // namespace qrvn
