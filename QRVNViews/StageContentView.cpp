/*
 * Chooses one kind of content for the stage and builds its widget tree. stageContentView gathers
 * the inputs from the model, lets stageContentKind decide, and hands over to a notice, a special
 * panel, the PATH repair or the remedy rows. Whatever comes back is wrapped in a column named
 * stage-content, even when there is nothing to show. The buttons act later than the build, so
 * their handlers keep a reference to the model and their own copies of the rest.
 */
#include "views/StageContentView.h"

#include "flow/StageScreenDecisions.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/InstallList.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include "views/TopLeftColumn.h"
#include <QUrl>

#include <QVBoxLayout>
#include <QWidget>

namespace qrvn {

namespace {

using Kind = SpineRenderPolicy::SpecialStageKind;

// The layout made here is what add relies on: add casts the parent's layout to QVBoxLayout without
// a check, so its parent must come from this function or have a layout of that type.
QWidget* column(int spacing, const char* name = nullptr) {
    auto* widget = new QWidget;
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    auto* layout = new TopLeftColumn(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

void add(QWidget* parent, QWidget* child) {
    // A builder may return null for nothing to show; the column then stays as it is.
    if (child)
        static_cast<QVBoxLayout*>(parent->layout())->addWidget(child);
}

ThemedText* paragraph(const std::string& text, const char* name = nullptr) {
    auto* label =
        new ThemedText(QString::fromStdString(text), QRVNTheme::bodySmall, QRVNTheme::inkSecondary);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

CrayonButton* skipButton(std::function<void()> action) {
    auto* skip =
        new CrayonButton(QStringLiteral("Skip"), CrayonButton::Style::tertiary,
                         CrayonButton::Size::regular, true, std::nullopt, std::move(action));
    skip->setObjectName(QStringLiteral("stage-skip"));
    return skip;
}

// Skip through the model's own skip of the stage.
CrayonButton* noticeSkipButton(const StageContext& context) {
    // The domain is copied because the context may be gone by the time of the click. The model is
    // held by reference and must outlive the button.
    return skipButton(
        [&model = context.model(), domain = context.domainID] { noticeSkip(model, domain); });
}

QWidget* notice(const char* name, const std::string& text) {
    auto* widget = column(12, "stage-notice");
    add(widget, paragraph(text, name));
    return widget;
}

QWidget* toolsNotice(const StageContext& context) {
    auto* widget = column(12, "stage-notice");
    add(widget, paragraph(StageTexts::toolsNotice, "tools-failure-blocks-homebrew"));
    // This second paragraph appears when the model has recorded a cause for the failed tools
    // install; otherwise the general text stands alone.
    if (const auto& cause = context.model().failedToolsCause.get())
        add(widget, paragraph(CommandLineToolsFailure::message(*cause)));
    auto* label = new ThemedText(QString::fromUtf8(StageTexts::toolsHelpLink), QRVNTheme::caption,
                                 QRVNTheme::blue);
    label->setSingleLine(true);
    label->setCursor(Qt::PointingHandCursor);
    const QUrl help(QString::fromStdString(ProductConfig::current().urls.commandLineToolsDownload));
    auto* link = new FeldrakeLink(help, FeldrakeLinks::Role::inScreen, label, context.links());
    link->setObjectName(QStringLiteral("tools-failure-help-link"));
    add(widget, link);
    add(widget, stageActionsOf({noticeSkipButton(context)}));
    return widget;
}

QWidget* homebrewMissingNotice(const StageContext& context) {
    auto& model = context.model();
    // A refusal of administrator rights replaces the usual text about missing Homebrew, and it
    // also counts in the choice of buttons below.
    const auto refusal = model.adminRefusalNotice(context.services().fs.get());
    auto* widget = column(12, "stage-notice");
    add(widget, paragraph(refusal.value_or(StageTexts::homebrewMissingNotice)));
    const auto buttons =
        homebrewFirstButtons(workflowHasHomebrewStage(model.workflow.get()), refusal.has_value());
    // Stays null when the workflow offers no way to install Homebrew first, and is passed to
    // stageActionsOf like that, with Skip after it.
    CrayonButton* first = nullptr;
    if (buttons.showsInstallFirst) {
        first =
            new CrayonButton(QStringLiteral("Install Homebrew first"), CrayonButton::Style::primary,
                             CrayonButton::Size::regular, buttons.installFirstEnabled, std::nullopt,
                             [&model] { showHomebrewStage(model); });
        first->setObjectName(QStringLiteral("stage-homebrew-first"));
    }
    // This Skip goes through skipWithoutHomebrew, where the other notices use noticeSkip.
    auto* skip =
        skipButton([&model, domain = context.domainID] { skipWithoutHomebrew(model, domain); });
    add(widget, stageActionsOf({first, skip}));
    return widget;
}

QWidget* groupedInstallContent(const StageContext& context, const Kind::GroupedInstall& kind) {
    // The handler copies both the context and the kind, since the kind is a local of
    // stageContentView and ends with that call. The copied context carries the remedies as they
    // were at this draw, so a click installs what the button was drawn for.
    auto* install =
        new CrayonButton(QString::fromStdString(kind.title), CrayonButton::Style::primary,
                         CrayonButton::Size::regular, true, std::nullopt,
                         [context, kind] { startGroupedInstall(context, kind); });
    install->setObjectName(QString::fromStdString(kind.accessibility));
    return stageActionsOf({install, stageSkipOrDone(context)});
}

// Tests the kinds one after another and returns at the first match. The chosen apps at the end
// have no test of their own, so a kind added without a branch here would be shown as that summary.
QWidget* specialContent(const StageContext& context, const Kind& kind) {
    if (const auto* grouped = kind.as<Kind::GroupedInstall>())
        return groupedInstallContent(context, *grouped);
    if (const auto* cask = kind.as<Kind::CaskMultiselect>())
        return caskMultiselectContent(context, *cask);
    if (const auto* package = kind.as<Kind::UserPackageInstall>()) {
        auto* widget = column(10);
        add(widget, userPackageContent(context, *package));
        return widget;
    }
    if (kind.as<Kind::LanguagesMultiselect>()) {
        auto* widget = column(12);
        add(widget, languagesPicker(context));
        return widget;
    }
    if (kind.as<Kind::ProjectActions>()) {
        auto* widget = new QWidget;
        auto* wrap = new CrayonWrap(12, 12, widget);
        // With no panel to show, the stage gets an empty widget and not a null one.
        if (auto* panel = exampleProjectsPanel(context, projectTemplates(context.remediations)))
            wrap->addWidget(panel);
        return widget;
    }
    if (kind.as<Kind::SkillsMultiselect>())
        return skillsPicker(context);
    if (kind.as<Kind::MCPMultiselect>())
        return mcpPicker(context);
    if (kind.as<Kind::GitActions>()) {
        auto* widget = column(10);
        add(widget, gitWithGitHubPanel(context));
        return widget;
    }
    // The chosen apps: the edition's results of the verification, none without its hook.
    std::vector<SpineRenderPolicy::ChosenAppResult> results;
    if (const auto& hook = ProductConfig::current().spinePolicy.chosenAppResults)
        results = hook(context.model().verifyResult.get());
    auto* widget = column(12);
    add(widget, chosenAppsSummary(context, std::move(results)));
    return widget;
}

QWidget* remedyRows(const StageContext& context) {
    // Without remedies there is no last row to carry Skip, so Skip or Done is returned by itself.
    if (context.remediations.empty())
        return stageSkipOrDone(context);
    auto* widget = column(12);
    for (std::size_t i = 0; i < context.remediations.size(); ++i) {
        const auto& remedy = context.remediations[i];
        // The last row alone carries the stage's Skip: with three remedies, i is 2 there and 2 + 1
        // equals the size, while rows 0 and 1 get false.
        add(widget, remedyActionRow(context, remedy, i + 1 == context.remediations.size()));
    }
    return widget;
}

} // namespace

QWidget* stageContentView(const StageContext& context) {
    auto& model = context.model();
    const auto inputs = stageContentInputs(model, context.domainID, context.remediations,
                                           context.services().fs.get());
    QWidget* content = nullptr;
    switch (stageContentKind(inputs)) {
    case StageContentKind::xcodeLicenseNotice:
        content = notice("xcode-license-blocks-homebrew", StageTexts::xcodeLicenseNotice);
        add(content, stageActionsOf({noticeSkipButton(context)}));
        break;
    case StageContentKind::toolsNotice:
        content = toolsNotice(context);
        break;
    case StageContentKind::homebrewMissingNotice:
        content = homebrewMissingNotice(context);
        break;
    case StageContentKind::otherAccountNotice:
        content = notice("homebrew-other-account", StageTexts::otherAccountNotice);
        add(content, stageActionsOf({noticeSkipButton(context)}));
        break;
    case StageContentKind::specialKind:
        // The kind is resolved from the model again here. If that gives none, content stays null
        // and the result is an empty stage-content column.
        if (const auto kind = model.resolveSpecialStageKind(context.domainID, context.remediations))
            content = specialContent(context, *kind);
        break;
    case StageContentKind::pathRepair:
        content = pathRepairPanel(context);
        break;
    case StageContentKind::remedyRows:
        content = remedyRows(context);
        break;
    }
    auto* widget = column(0, "stage-content");
    add(widget, content);
    return widget;
}

} // namespace qrvn
