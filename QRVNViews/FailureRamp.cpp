// The failure ramp: the body of a foundation stage after one of its installs failed. It says the
// step did not finish, shows the failure text, offers the command for doing the step by hand
// (copied through the workflow's clipboard; the app never runs it), and lets the user try
// again, skip the stage or read the guide. The decisions live in flow/FailureRamp.
#include "flow/FailureRamp.h"
#include "model/ProductConfig.h"
#include "progress/InstallEscalation.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/MonoChip.h"
#include "views/QRVNTheme.h"
#include "views/StageContent.h"
#include "views/StatusRow.h"
#include "views/ThemedScroll.h"
#include "views/ThemedText.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// A fixed translation context for the free functions here, which have no QObject class to supply
// one.
QString tr(const char* text) {
    return QCoreApplication::translate("FailureRamp", text);
}

// The failure text's box: the wash, a rounded outline, and a scroll view at most 96 high.
class FailureOutputBox : public QFrame {
public:
    static constexpr int kMaxHeight = 96;
    static constexpr double kRadius = 9;

    explicit FailureOutputBox(const QString& text) {
        setObjectName("failure-ramp-output");
        auto* label = new QLabel(text);
        label->setObjectName("failure-ramp-output-text");
        // Keeps markup characters in the failure text literal: an error that mentions <stdio.h>
        // must not be read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(QRVNTheme::font(QRVNTheme::code));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Lets the user select part of the message, for instance to copy it into a search.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QRVNTheme::inkSecondary.current());
        label->setPalette(palette);
        label->setContentsMargins(14, 12, 14, 12);

        auto* scroll = themedScrollArea("failure-ramp-output-scroll", label);
        scroll->setMaximumHeight(kMaxHeight);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        // The frame gets the same limit as the scroll view. Its layout has no margins, so the
        // outline closes tightly around the text, and longer output scrolls inside.
        setMaximumHeight(kMaxHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half the 1.5 pen width, because a stroke is centred on its path. In a box
        // 96 high the path runs from 0.75 to 95.25 and the stroke from 0 to 96; without the inset
        // its outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
        // Filled before the outline is drawn, so the wash does not cover the inner half of the
        // stroke.
        painter.fillPath(path, QRVNTheme::inkWash.current());
        painter.setPen(QPen(QRVNTheme::ink.current(), 1.5));
        painter.drawPath(path);
    }
};

// Puts the items in one row that can wrap when the window is narrow.
QWidget* wrapRow(std::initializer_list<QWidget*> items) {
    auto* row = new QWidget;
    auto* wrap = new CrayonWrap(12, 12, row);
    for (auto* item : items)
        wrap->addWidget(item);
    return row;
}

// Reports the link and then opens it, as two independent steps: without a store the event is left
// out but the page still opens, and without an opener only the report is attempted.
void openFailureGuide(const StageContext& context) {
    const auto& model = context.model();
    // Read at the moment of the click, so the address follows the stage's state then and not the
    // state when the ramp was built.
    const bool needsUpdate = model.failedStageRequiresMacOSUpdate.get().contains(context.domainID);
    const QUrl url(QString::fromStdString(
        failureGuideURL(context.domainID, needsUpdate, ProductConfig::current())));
    const LinkServices& links = context.links();
    if (links.store)
        FeldrakeLinks::open(url, FeldrakeLinks::Role::failure, model.screenID(model.step.get()),
                            *links.store, links.guideDomain);
    if (links.opener)
        links.opener->open(url.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace

// Builds the ramp from top to bottom out of the model's state at this moment. The status row and
// the retry, skip and guide buttons are always there; the output box, the help link and the manual
// command appear only when there is something to show. Nothing here watches the model, so a
// changed failure needs a new ramp.
QWidget* failureRampView(const StageContext& context, const std::string& errorText) {
    auto* ramp = new QWidget;
    ramp->setObjectName("failure-ramp-view");
    auto* layout = new QVBoxLayout(ramp);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* status =
        new StatusRow(StatusTile::State::failed, tr("That step didn't finish."), std::nullopt);
    status->setObjectName("failure-ramp");
    layout->addWidget(status);

    if (!errorText.empty())
        layout->addWidget(new FailureOutputBox(QString::fromStdString(errorText)));

    // The links are kept by stage, so a link stored for another failed stage does not show up
    // here.
    const auto& links = context.model().failedStageLinks.get();
    if (const auto link = links.find(context.domainID); link != links.end()) {
        auto* label = new ThemedText(tr("How to download the Command Line Tools \u2192"),
                                     QRVNTheme::caption, QRVNTheme::blue);
        auto* help = new FeldrakeLink(QUrl(QString::fromStdString(link->second)),
                                      FeldrakeLinks::Role::failure, label, context.links());
        help->setObjectName("failure-ramp-help-link");
        layout->addWidget(help, 0, Qt::AlignLeft);
    }

    // Without a command for this stage the sentence, the chip and the copy button are all left out
    // together.
    if (const auto command =
            failureRampManualCommand(FailureRampFacts::from(context.model(), context.domainID),
                                     manualInstallCommand(context.domainID))) {
        layout->addWidget(
            new ThemedText(tr("Or do it yourself: paste this into a terminal and press Return."),
                           QRVNTheme::caption, QRVNTheme::inkSecondary));
        const QString text = QString::fromStdString(*command);
        auto* chip = new MonoChip(text);
        chip->setObjectName("failure-ramp-command");
        // The callback holds its own copy of the command text and of the clipboard handle, so it
        // copies exactly what the chip shows.
        auto* copy = new CrayonButton(tr("Copy command"), CrayonButton::Style::secondary,
                                      CrayonButton::Size::regular, true, std::nullopt,
                                      [clipboard = context.environment().clipboard, text] {
                                          if (clipboard)
                                              clipboard->setText(text);
                                      });
        copy->setObjectName("failure-ramp-copy");
        layout->addWidget(wrapRow({chip, copy}));
    }

    // The callbacks below keep a bare pointer to the workflow view, so that view must outlive the
    // ramp and its buttons.
    SetupWorkflowView* view = &context.view;
    const std::string domain = context.domainID;
    auto* retry = new CrayonButton(
        tr("Try again"), CrayonButton::Style::primary, CrayonButton::Size::regular, true,
        std::nullopt, [view, remedies = context.remediations] {
            auto& model = view->model();
            // Tested on each click and not when the button is built, since the guard can go up and
            // down while the ramp is on screen. A guarded click is dropped, not saved for later.
            if (model.clicksGuarded.get())
                return;
            // The retry is worked out from the remedies captured when the ramp was built. If they
            // yield no install, the click changes nothing.
            if (auto install = failureRetryInstall(remedies))
                model.pendingInstall.set(std::move(*install)); // runs pendingInstallDidChange
        });
    retry->setObjectName("failure-ramp-retry");
    auto* skip = new CrayonButton(tr("Skip this step"), CrayonButton::Style::tertiary,
                                  CrayonButton::Size::regular, true, std::nullopt, [view, domain] {
                                      auto& model = view->model();
                                      // The same guard as for the retry, so that a click during
                                      // the guarded time cannot skip the stage.
                                      if (!model.clicksGuarded.get())
                                          model.skipStage(domain);
                                  });
    skip->setObjectName("failure-ramp-skip");
    layout->addWidget(wrapRow({retry, skip}));

    // Not held back by the click guard: opening the guide changes nothing in the model.
    auto* guide = new CrayonButton(tr("Read the guide"), CrayonButton::Style::help,
                                   CrayonButton::Size::regular, true, std::nullopt,
                                   [context] { openFailureGuide(context); });
    guide->setObjectName("failure-ramp-guide");
    layout->addWidget(guide, 0, Qt::AlignLeft);
    return ramp;
}

} // namespace qrvn
