/*
 * Builds the last pages of a run: the outcome page and the satisfaction question that may follow
 * it. outcomeScreenView copies the model's results, picks a layout by whether the check passed,
 * and puts the question with its two buttons into the bottom bar. An answer goes through
 * answerOutcomeQuestion to the model, which either ends the run or asks for satisfaction; Done on
 * that second page ends it too. Both ways out go through leaveRun, which clears the navigation
 * path. Button actions hold the view by reference, so it must outlive these pages.
 */
#include "views/OutcomeScreen.h"

#include "flow/DiagnosisSummary.h"
#include "flow/OutcomeScreen.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/LinkedText.h"
#include "views/OutcomeLinks.h"
#include "views/QRVNTheme.h"
#include "views/SatisfactionFeedbackCard.h"
#include "views/ScreenScaffold.h"
#include "views/SetupWorkflowView.h"
#include "views/StatusRow.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// Free functions have no class to take a translation context from, so the context is named here
// once for the whole page.
QString tr(const char* text) {
    return QCoreApplication::translate("OutcomeScreen", text);
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The process-wide values the workflow's model was made with.
ProcessWideState& processWide(SetupWorkflowView& view) {
    return *view.environment().collaborators.processWide;
}

// The configured copy wins; without one a static fallback is used, so the returned reference stays
// valid after the call in that case too.
const SpineCopyProviding& copyInForce() {
    static const ClaudeSpineCopyProvider fallback;
    const ProductConfig& config = ProductConfig::current();
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

ThemedText* text(const std::string& content, const TextStyle& style, const ThemeColor& color,
                 const char* name = nullptr) {
    auto* label = new ThemedText(q(content), style, color);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// A rich-text label whose links never reach the system: `activated` decides what they do. Its
// text and links take the theme's colours of the current appearance, again on each change; the
// rich-text importer would draw links in the application palette's pure blue.
class LinkText : public LinkedText {
public:
    // Both connections have the label as context, so they end with it. applyColors runs once here
    // because the signal reports only later changes.
    LinkText(QString html, const TextStyle& style, const ThemeColor& color,
             std::function<void(const QUrl&)> activated)
        : html_(std::move(html)), color_(color) {
        setFont(QRVNTheme::font(style));
        connect(this, &QLabel::linkActivated, this,
                [activated = std::move(activated)](const QString& link) { activated(QUrl(link)); });
        connect(&Appearance::shared(), &Appearance::changed, this, [this] { applyColors(); });
        applyColors();
    }

private:
    void applyColors() {
        const auto scheme = Appearance::shared().scheme();
        const QColor link = QRVNTheme::blue.resolved(scheme);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color_.resolved(scheme));
        palette.setColor(QPalette::Link, link);
        setPalette(palette);
        // The style rule goes in front of the stored html on each call and is never saved into
        // html_, so changes of appearance don't pile up style blocks.
        setLinkedText(QStringLiteral("<style>a { color: %1; }</style>").arg(link.name()) + html_,
                      Qt::RichText);
    }

    QString html_;
    const ThemeColor& color_; // a QRVNTheme token
};

QLabel* linkText(const QString& html, const TextStyle& style, const ThemeColor& color,
                 std::function<void(const QUrl&)> activated) {
    return new LinkText(html, style, color, std::move(activated));
}

// Makes the buttons for the example folders and the apps, the folders first and all in one button.
// Each action keeps its own copy of what it opens, because the caller's vectors are gone by the
// time of a click.
QWidget* appsRow(SetupWorkflowView& view, const std::vector<SpineRenderPolicy::OpenableApp>& apps,
                 const std::vector<std::string>& folders) {
    auto* row = new QWidget;
    row->setObjectName("outcome-apps");
    auto* wrap = new CrayonWrap(12, 12, row);
    if (!folders.empty()) {
        auto* show =
            new CrayonButton(tr("Show example projects"), CrayonButton::Style::tertiary,
                             CrayonButton::Size::chip, true, std::nullopt, [&view, folders] {
                                 if (const auto& workspace = view.environment().services.workspace)
                                     for (const auto& folder : folders)
                                         workspace->reveal(folder);
                             });
        show->setObjectName("show-example-projects");
        wrap->addWidget(show);
    }
    for (const auto& app : apps) {
        auto* open =
            new CrayonButton(q(app.label), CrayonButton::Style::tertiary, CrayonButton::Size::chip,
                             true, std::nullopt, [&view, app] { view.openApp(app); });
        open->setObjectName(q(outcomeOpenButtonID(app.appName)));
        wrap->addWidget(open);
    }
    return row;
}

// Makes one row for each line: a tile at the top edge and beside it the line's text, which takes
// the rest of the width. Object names carry the category, so they stay distinct only while
// categories differ.
QWidget* categoryLines(SetupWorkflowView& view,
                       const std::vector<SpineRenderPolicy::OutcomeLine>& lines) {
    auto* box = new QWidget;
    box->setObjectName("outcome-category-lines");
    auto* layout = contentStack(box, 9);
    for (const auto& line : lines) {
        auto* row = new QWidget;
        row->setObjectName(q("outcome-line-" + line.category));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        // The presence of notInstalledText alone decides the tile: with it the row needs a fix,
        // without it the row is ready.
        rowLayout->addWidget(new StatusTile(line.notInstalledText ? StatusTile::State::needsFix
                                                                  : StatusTile::State::ready),
                             0, Qt::AlignTop);
        auto* label = linkText(outcomeLineText(line), QRVNTheme::heading, QRVNTheme::ink,
                               [view = QPointer<SetupWorkflowView>(&view)](const QUrl& url) {
                                   if (view)
                                       handleOutcomeLink(*view, url);
                               });
        label->setObjectName(q("outcome-line-text-" + line.category));
        rowLayout->addWidget(label, 1);
        layout->addWidget(row);
    }
    return box;
}

QWidget* auditSection(const OutcomeAuditSection& section) {
    auto* box = new QWidget;
    box->setObjectName(q("outcome-audit-" + section.title));
    auto* layout = contentStack(box, 7);
    layout->addWidget(text(section.title, QRVNTheme::label, QRVNTheme::inkSecondary));
    auto* grid = new QWidget;
    grid->setObjectName("outcome-audit-grid");
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(20);
    gridLayout->setVerticalSpacing(9);
    gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto cell = [](const std::string& item) {
        auto* widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* mark = new ThemedText(QStringLiteral("\u2714"), QRVNTheme::caption, QRVNTheme::green);
        // The mark is pinned to the top, so it stays beside the first line when the item's text
        // takes several lines.
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(text(item, QRVNTheme::caption, QRVNTheme::ink), 1);
        return widget;
    };
    int rowIndex = 0;
    // outcomeAuditGrid gives one pair for each grid row. A pair may have no second item, and the
    // right-hand cell of its row is then left out.
    for (const auto& [first, second] : outcomeAuditGrid(section.items)) {
        gridLayout->addWidget(cell(first), rowIndex, 0);
        if (second)
            gridLayout->addWidget(cell(*second), rowIndex, 1);
        ++rowIndex;
    }
    layout->addWidget(grid);
    return box;
}

// Returns null when the recorded choice calls for no sentence, so both callers test the result
// before adding it to a layout.
QWidget* loginShellLine(SetupWorkflowView& view) {
    const auto sentence = outcomeLoginShellText(processWide(view).loginShellChoice.get());
    if (!sentence)
        return nullptr;
    return text(*sentence, QRVNTheme::body, QRVNTheme::ink, "outcome-login-shell");
}

// The question and its two buttons are the same whether the check passed or not; passed only goes
// on to the LinkedIn line, for its event.
QWidget* bottomBar(SetupWorkflowView& view, bool passed) {
    auto* bar = new QWidget;
    bar->setObjectName("outcome-bottom-bar");
    auto* layout = contentStack(bar, 12);
    layout->addWidget(text(copyInForce().completionQuestion(), QRVNTheme::body, QRVNTheme::ink,
                           "outcome-question"));
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // At the leading edge under the question, centred on each other vertically.
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The answers handed to the model are fixed values apart from the translated captions, so a
    // change of wording must leave them alone.
    auto* yes = new CrayonButton(tr("Yes, all set"), CrayonButton::Style::primary,
                                 CrayonButton::Size::regular, true, std::nullopt,
                                 [&view] { answerOutcomeQuestion(view, "resolved"); });
    yes->setObjectName("outcome-resolved");
    auto* no = new CrayonButton(tr("Not quite"), CrayonButton::Style::secondary,
                                CrayonButton::Size::regular, true, std::nullopt,
                                [&view] { answerOutcomeQuestion(view, "not_resolved"); });
    no->setObjectName("outcome-blocked");
    row->addWidget(yes);
    row->addWidget(no);
    layout->addWidget(buttons);
    layout->addWidget(doneScreenLinkedIn(passed, view.environment().links));
    return bar;
}

// A page whose Return (and the keypad's Enter) that no child took runs its default action. It
// holds the focus as it appears (no Tab stop itself), so Return reaches it before Tab is pressed.
class DefaultActionPage : public QWidget {
public:
    void setDefaultAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A control on the page that already has the focus keeps it; otherwise, and also when
        // nothing has the focus, the page takes it.
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && action_) {
            action_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> action_;
};

// Leaving the run: a kept bash or a standard account is forgotten, then the first screen.
void leaveRun(SetupWorkflowView& view) {
    forgetPassingLoginShellChoice(processWide(view));
    view.navigation().setPath({});
}

} // namespace

// The link and the test of the clicked address both use this one value, so the address can be
// changed here alone.
const QUrl& feedbackProfileURL() {
    static const QUrl url(QStringLiteral("https://www.linkedin.com/in/quorvane-maker/"));
    return url;
}

QWidget* doneScreenLinkedIn(bool passed, const LinkServices& links) {
    const QString html = tr("Got anything you'd like to tell me? ").toHtmlEscaped() +
                         QStringLiteral("<a href=\"%1\">%2</a>.")
                             .arg(feedbackProfileURL().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                  tr("Message me on LinkedIn").toHtmlEscaped());
    auto* label = linkText(html, QRVNTheme::caption, QRVNTheme::inkSecondary,
                           [passed, links](const QUrl& url) {
                               // The event is tied to this address, while opening isn't:
                               // openWebLink runs either way, after the event.
                               if (url == feedbackProfileURL())
                                   TelemetryEvents::linkedInLinkClicked(passed);
                               openWebLink(url, links);
                           });
    label->setObjectName("outcome-linkedin");
    return label;
}

// The report comes first, because its result decides whether the run is over; leaveRun is called
// only when it is true.
void answerOutcomeQuestion(SetupWorkflowView& view, const std::string& selfReport) {
    if (view.model().reportOutcome(selfReport))
        leaveRun(view);
    // Otherwise the model moved on to the satisfaction question.
}

// Builds the whole page from one reading of the model; nothing here subscribes to later changes in
// it. A pass gives a checklist in the order subtitle, limitation, login shell, apps, category
// lines and audit. Otherwise the apps come first, then category lines or diagnosis rows, the raw
// output and the login shell. Limitation, shell, apps and raw output are added only when there is
// something to show. The closing note and the bottom bar are common to both layouts.
QWidget* outcomeScreenView(SetupWorkflowView& view) {
    const ProductConfig& config = ProductConfig::current();
    const SpineRenderPolicy& policy = config.spinePolicy;
    const SpineCopyProviding& copy = copyInForce();
    auto& model = view.model();
    const auto result = model.verifyResult.get();
    const auto workflow = model.workflow.get();
    const auto profile = model.profile.get();
    const auto probes = model.probes.get();
    const bool passed = outcomePassed(result);

    // Without a file system service the apps can't be determined, so the list stays empty and only
    // example folders can bring up the row.
    std::vector<SpineRenderPolicy::OpenableApp> apps;
    if (const auto& fs = view.environment().services.fs)
        apps = outcomeOpenableApps(policy, profile, result, *fs);
    const auto folders = view.exampleProjectFolders();
    const bool showsApps = !apps.empty() || !folders.empty();

    auto* content = new QWidget;
    auto* layout = contentStack(content, 12);
    if (passed) {
        auto* checklist = new QWidget;
        checklist->setObjectName("outcome-checklist");
        auto* list = contentStack(checklist, 12);
        list->addWidget(text(copy.verifiedSubtitle(), QRVNTheme::label, QRVNTheme::ink,
                             "outcome-verified-subtitle"));
        // Three things must hold for the sentence to appear: probe results, a policy that supplies
        // this function, and a value returned for these probes.
        if (probes && policy.outcomeLimitation)
            if (const auto limitation = policy.outcomeLimitation(*probes))
                list->addWidget(
                    text(*limitation, QRVNTheme::body, QRVNTheme::ink, "outcome-limitation"));
        if (auto* shell = loginShellLine(view))
            list->addWidget(shell);
        if (showsApps)
            list->addWidget(appsRow(view, apps, folders));
        if (policy.outcomeLines)
            list->addWidget(categoryLines(view, model.outcomeLines.get()));
        for (const auto& section : model.outcomeAudit.get())
            list->addWidget(auditSection(section));
        layout->addWidget(checklist);
    } else {
        if (showsApps)
            layout->addWidget(appsRow(view, apps, folders));
        // Diagnosis rows are the fallback for a policy without category lines. With no workflow
        // either, the page shows neither.
        if (policy.outcomeLines) {
            layout->addWidget(categoryLines(view, model.outcomeLines.get()));
        } else if (workflow) {
            for (const auto& row : buildSummaryRows(workflow, profile, copy, policy)) {
                // Info is the starting state, and classifications not named below keep it.
                StatusTile::State state = StatusTile::State::info;
                switch (row.diagnosis.classification) {
                case SetupDiagnosisClassification::ready:
                    state = StatusTile::State::ready;
                    break;
                case SetupDiagnosisClassification::fixable:
                    state = StatusTile::State::needsFix;
                    break;
                case SetupDiagnosisClassification::blocked:
                    state = StatusTile::State::failed;
                    break;
                default:
                    break;
                }
                std::optional<QString> detail;
                if (row.detail)
                    detail = q(*row.detail);
                auto* status = new StatusRow(state, q(row.title), detail);
                status->setObjectName("outcome-unverified-steps");
                layout->addWidget(status);
            }
        }
        if (const auto raw = outcomeRawOutput(workflow, result, policy)) {
            auto* output = new QLabel(q(*raw));
            output->setObjectName("outcome-raw-output");
            // Plain text makes angle brackets in the output appear literally instead of being read
            // as markup.
            output->setTextFormat(Qt::PlainText);
            output->setFont(QRVNTheme::font(QRVNTheme::codeBold));
            output->setWordWrap(true);
            output->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QPalette palette = output->palette();
            palette.setColor(QPalette::WindowText, QRVNTheme::inkSecondary.current());
            output->setPalette(palette);
            layout->addWidget(output);
        }
        if (auto* shell = loginShellLine(view))
            layout->addWidget(shell);
    }
    if (const auto note = copy.outcomeNote(); !note.empty()) {
        layout->addSpacing(4);
        layout->addWidget(
            text(note, QRVNTheme::bodySmall, QRVNTheme::inkSecondary, "outcome-agent-suggestion"));
    }

    ScreenScaffold::Options options;
    options.title = q(passed ? copy.readyHeadline() : copy.notFinishedHeadline());
    options.explainer = passed ? QString() : q(copy.retryAdvice());
    options.showsArticleLink = true;
    options.articleURL = QUrl(q(outcomeArticleURL(passed, copy, config)));
    options.bottomBar = bottomBar(view, passed);
    return new ScreenScaffold(std::move(options), content, view.environment().links);
}

// The card reports through three callbacks: a submit or a dismissal marks the question as resolved
// in the model, and a change of score leaves a submit action in view.selections() for Done to use.
QWidget* satisfactionStepContent(SetupWorkflowView& view) {
    auto* content = new DefaultActionPage;
    content->setObjectName("satisfaction-content");
    auto* layout = contentStack(content, 16);
    SatisfactionFeedbackCard::Actions actions;
    // The handle is locked on each use, so a callback that comes after the model is gone does
    // nothing.
    const auto handle = view.modelHandle();
    actions.onSubmitted = [handle] {
        if (const auto flow = handle.lock())
            flow->markSatisfactionResolved();
    };
    actions.onDismissed = actions.onSubmitted;
    actions.onPendingScoreChanged = [&view](SatisfactionFeedbackCard::SubmitAction submit) {
        view.selections().pendingSatisfactionSubmit = std::move(submit);
    };
    auto& store = *view.environment().services.store;
    layout->addWidget(
        new SatisfactionFeedbackCard(store, processWide(view).emitGuard, std::move(actions)));

    auto* done = new CrayonButton(tr("Done"), CrayonButton::Style::primary,
                                  CrayonButton::Size::regular, true, std::nullopt, [&view] {
                                      // The action is copied before it runs, so it stays intact
                                      // even if running it makes the card set a new pending one.
                                      auto submit = view.selections().pendingSatisfactionSubmit;
                                      // A score chosen but not yet sent is submitted by Done;
                                      // without one the question counts as dismissed. The run is
                                      // left in both cases.
                                      if (submit)
                                          submit();
                                      else
                                          view.model().dismissSatisfaction();
                                      leaveRun(view);
                                  });
    done->setObjectName("satisfaction-done");
    layout->addWidget(done, 0, Qt::AlignLeft);
    // Return presses Done (the default action) wherever no control on the page takes it.
    done->setDefault(true);
    // The key goes through the button's own click, so it does the same as the mouse. The layout
    // makes the button a child of content, so the captured pointer lasts as long as the page.
    content->setDefaultAction([done] { done->click(); });
    return content;
}

} // namespace qrvn
