/*
 * Builds the diagnosis summary screen in the constructor from the setup model's values at that
 * moment. summaryFindings turns workflow, profile and probes into either evidence or rows, and the
 * matching builder makes the block that sits above the Continue button inside a ScreenScaffold.
 * The model is held weakly: the button and the admin warning lock it when they run and do nothing
 * if it has gone.
 */
#include "views/DiagnosisSummaryView.h"

#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductConfig.h"
#include "model/ProductURLs.h"
#include "views/CrayonButton.h"
#include "views/GroupCard.h"
#include "views/QRVNTheme.h"
#include "views/ScreenScaffold.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"

#include <QEvent>
#include <QVBoxLayout>

#include <functional>

namespace qrvn {

namespace {

const SpineCopyProviding& copyInForce() {
    // The fallback is static so that the returned reference stays valid after the call. The cast
    // gives both arms of the conditional one base type, so the result refers to an existing object
    // and copies nothing.
    static const ClaudeSpineCopyProvider fallback;
    const ProductConfig& config = ProductConfig::current();
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

StatusTile::State tileState(SummaryRowBadge badge) {
    switch (badge) {
    case SummaryRowBadge::ready:
        return StatusTile::State::ready;
    case SummaryRowBadge::needsFix:
        return StatusTile::State::needsFix;
    case SummaryRowBadge::failed:
        return StatusTile::State::failed;
    case SummaryRowBadge::info:
        // Info leaves the switch for the final return, which also answers for a value outside the
        // enum.
        break;
    }
    return StatusTile::State::info;
}

// Runs `shown` each time the watched widget comes on screen.
class ShownWatcher : public QObject {
public:
    // The watched widget becomes the parent, so the watcher is destroyed with it and whoever
    // creates one need not keep the pointer.
    ShownWatcher(QWidget* watched, std::function<void()> shown)
        : QObject(watched), shown_(std::move(shown)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Hiding and showing the widget again calls this again, so the callback has to bear
        // repeats. The event is only observed: the base class result lets it go on to the widget.
        if (event->type() == QEvent::Show)
            shown_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
};

} // namespace

DiagnosisSummaryView::DiagnosisSummaryView(std::weak_ptr<SetupFlowModel> model,
                                           AppServices services, LinkServices links,
                                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), services_(std::move(services)) {
    const ProductConfig& config = ProductConfig::current();
    const SpineCopyProviding& copy = copyInForce();
    const auto flow = model_.lock();

    std::optional<SetupWorkflow> workflow;
    std::optional<SystemProfile> profile;
    std::optional<SetupProbeBundle> probes;
    // If the model has already gone, the three optionals stay empty and the page is still built,
    // from the copy and policy alone.
    if (flow) {
        workflow = flow->workflow.get();
        profile = flow->profile.get();
        probes = flow->probes.get();
    }

    auto* content = new QWidget;
    auto* layout = contentStack(content, kContentSpacing);
    const SummaryFindings findings =
        summaryFindings(workflow, profile, probes, copy, config.spinePolicy);
    // Evidence wins over rows when both are present. With neither, no block is added and the page
    // goes straight to the button, so rowsCard is not called with an empty list.
    if (findings.evidence)
        layout->addWidget(evidenceBlock(*findings.evidence));
    else if (!findings.rows.empty())
        layout->addWidget(rowsCard(findings.rows));

    layout->addSpacing(kButtonTopPadding);
    // No minimum width is given, so the button follows the width of the translated label.
    continue_ =
        new CrayonButton(tr("Continue"), CrayonButton::Style::primary, CrayonButton::Size::regular,
                         true, std::nullopt, [this] { continueRun(); });
    continue_->setObjectName("diagnosis-continue");
    layout->addWidget(continue_, 0, Qt::AlignLeft);

    ScreenScaffold::Options options;
    options.title = QString::fromStdString(summaryTitle(workflow, copy));
    options.largeTitle = true;
    options.explainer = QString::fromStdString(copy.spineIntro());
    options.showsArticleLink = true;
    options.articleURL = QUrl(QString::fromStdString(developerSetupArticleURL()));
    // Options and links are moved away here, so everything the scaffold needs has to be set before
    // this line, and neither may be read after it.
    scaffold_ = new ScreenScaffold(std::move(options), content, std::move(links));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold_);
}

// The spacing and the body size are chosen once for the whole block, so the sections and the
// closing note match. The block is returned without a parent, and the caller places it in a
// layout.
QWidget* DiagnosisSummaryView::evidenceBlock(const DiagnosisEvidence& evidence) {
    const EvidenceLayout shape = evidenceLayout(evidence);
    const TextStyle& bodyStyle = shape.smallBody ? QRVNTheme::bodySmall : QRVNTheme::body;
    auto* block = new QWidget;
    block->setObjectName("diagnosis-evidence");
    auto* layout = contentStack(block, shape.blockSpacing);
    int position = 0;
    for (const auto& section : evidence.sections) {
        auto* entry = new QWidget;
        // Sections are numbered from 0 in display order, so the third is
        // "diagnosis-evidence-section-2".
        entry->setObjectName(QStringLiteral("diagnosis-evidence-section-%1").arg(position++));
        auto* lines = contentStack(entry, shape.sectionSpacing);
        lines->addWidget(new ThemedText(QString::fromStdString(section.heading), QRVNTheme::label,
                                        QRVNTheme::inkSecondary));
        for (const auto& row : section.rows) {
            auto* text = new ThemedText(QString::fromStdString(row), bodyStyle, QRVNTheme::ink);
            // The row's own text serves as its object name, so two rows with equal text share one
            // name and a lookup by name cannot tell them apart.
            text->setObjectName(QString::fromStdString(row));
            lines->addWidget(text);
        }
        layout->addWidget(entry);
    }
    if (evidence.note) {
        layout->addSpacing(2);
        auto* note = new ThemedText(QString::fromStdString(*evidence.note), bodyStyle,
                                    QRVNTheme::inkSecondary);
        note->setObjectName("diagnosis-evidence-note");
        layout->addWidget(note);
    }
    return block;
}

QWidget* DiagnosisSummaryView::rowsCard(const std::vector<SummaryRowModel>& rows) {
    auto* card = new GroupCard(std::nullopt);
    card->setObjectName("diagnosis-rows");
    int position = 0;
    for (const auto& row : rows) {
        // An absent detail stays absent rather than becoming an empty string, so StatusRow can
        // tell the two apart.
        std::optional<QString> detail;
        if (row.detail)
            detail = QString::fromStdString(*row.detail);
        auto* status = new StatusRow(tileState(summaryRowBadge(row.diagnosis)),
                                     QString::fromStdString(row.title), detail);
        status->setObjectName(QStringLiteral("diagnosis-row-%1").arg(position++));
        // The callback runs long after this loop, when the row reference may no longer be valid,
        // so it copies the domain. It copies the weak pointer too, so a row on screen does not
        // keep the model alive. Watching starts before the row joins the card, so its first
        // showing is not missed.
        if (summaryRowWarnsAdmin(row))
            new ShownWatcher(status, [model = model_, domain = row.domainID] {
                if (const auto flow = model.lock())
                    flow->emitAdminWarningOnce(domain, kSurface);
            });
        card->addContent(status);
    }
    return card;
}

// The lock holds the model for the length of the call. If it has gone, the click does nothing.
void DiagnosisSummaryView::continueRun() {
    if (const auto flow = model_.lock())
        flow->checkCompetingOwner(services_);
}

} // namespace qrvn
