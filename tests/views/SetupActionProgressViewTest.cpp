// The step progress panel: what it draws from the panel's state, its keys, and, inside the
// workflow screen over a run loop with scripted remedy streams, Cancel, Continue, the routes of
// a finished panel and the escalation card on the manual clock.

#include "views/SetupActionProgressView.h"
#include "progress/StepRunLoop.h"
#include "views/BusyIndicator.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/FeldrakeLinks.h"
#include "views/FocusWalkSupport.h"
#include "views/ProgressHostSheet.h"
#include "views/ScreenshotSupport.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Option = InstallEscalation::Option;
using Event = SetupRemediationRunner::Event;

// ---- drawing the state ---------------------------------------------------------------------

struct Pressed {
    // Counters rather than flags, so an action that runs twice for one key press or click fails
    // the comparison. The options are kept in order, and a test reads the latest one with back().
    int cancel = 0, deferSignIn = 0, pressContinue = 0, copy = 0;
    std::vector<Option> options;
};

// Tests the panel alone, without a run loop: a test fills a StepProgressModel by hand, panel()
// draws it, and the panel's callbacks do no more than write into `pressed`. A click therefore
// changes nothing on the panel until the test edits the model and calls render() again.
class ProgressPanelDrawing : public test::ControlTest {
protected:
    // The callbacks capture the fixture, so the returned panel must be destroyed before it. The
    // tests keep it in a local unique_ptr, which ends with the test body.
    std::unique_ptr<SetupActionProgressWidget> panel(const StepProgressModel& model) {
        SetupActionProgressWidget::Actions actions{
            .cancel = [this] { ++pressed.cancel; },
            .deferSignIn = [this] { ++pressed.deferSignIn; },
            .pressContinue = [this] { ++pressed.pressContinue; },
            .chooseOption = [this](Option option) { pressed.options.push_back(option); },
            .copyCommand = [this] { ++pressed.copy; },
        };
        // These tests give the links an opener but no key-value store: the second member stays
        // null.
        auto view = std::make_unique<SetupActionProgressWidget>(
            std::move(actions), LinkServices{opener, nullptr, "guide.test"});
        // The state goes in before the panel is first shown. The events are processed after
        // show(), so that a caller can read visibility and geometry straight away.
        view->render(model);
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Searches the whole tree below `view` by object name. The result is null when the name is
    // missing or when the widget found is not a T, so a test that dereferences it at once relies
    // on the row existing.
    template <class T = QWidget> static T* child(QWidget& view, const char* name) {
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    // A missing widget counts as hidden, so a false result doesn't prove that the row was built.
    // isVisible() also needs the parents to be shown, which is why panel() calls show() first.
    static bool visible(QWidget& view, const char* name) {
        auto* widget = child(view, name);
        return widget && widget->isVisible();
    }

    Pressed pressed;
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
};

// The base state of the drawing tests: no exit code, not cancelled, not deferred, which the panel
// treats as a run still going. Other states are made by copying it and setting the fields that
// differ.
StepProgressModel running(std::vector<SetupRemediation> remedies = {}) {
    StepProgressModel model;
    model.title = "Installing Homebrew";
    model.remediations = std::move(remedies);
    return model;
}

// The cases are derived from one another by a field or two, so a failing case points at the field
// that decides. Three expectations describe the row: whether the run goes on, whether sign-in can
// be put off, and whether the help link shows.
TEST_F(ProgressPanelDrawing, BottomRowFollowsTheRun) {
    const auto gh = SetupRemediation::githubAuth();
    const auto brew = SetupRemediation::installHomebrew();
    SetupActionProgressView::FailureDetail withLink;
    withLink.helpLink = "https://guide.test/clt";

    // Deferring is offered when the running remedy is the GitHub sign-in and the browser was
    // opened for that same remedy. The copy below clears the browser's id and must lose the
    // button.
    auto ghSignIn = running({gh});
    ghSignIn.runningRemediationID = gh.id();
    ghSignIn.browserOpenedFor = gh.id();
    auto ghBeforeBrowser = ghSignIn;
    ghBeforeBrowser.browserOpenedFor.reset();
    // Here too the running id and the browser's id agree, but the remedy is Homebrew. Agreement of
    // the two ids alone must not bring up the defer button.
    auto otherOpenedBrowser = running({brew});
    otherOpenedBrowser.runningRemediationID = brew.id();
    otherOpenedBrowser.browserOpenedFor = brew.id();
    auto succeeded = running({brew});
    succeeded.exitCode = 0;
    auto failedWithLink = running({brew});
    failedWithLink.exitCode = 1;
    failedWithLink.lastFailure = withLink;
    auto failedWithoutLink = failedWithLink;
    failedWithoutLink.lastFailure = SetupActionProgressView::FailureDetail{};
    // The failure detail with its link stays in the model while the exit code is cleared. The link
    // must go all the same, because a cancelled run is not shown as a failed one.
    auto canceledWithLink = failedWithLink;
    canceledWithLink.exitCode.reset();
    canceledWithLink.canceled = true;

    const struct {
        const char* name;
        StepProgressModel model;
        bool runs, defers, helpLink;
    } cases[] = {
        {"running", running({brew}), true, false, false},
        {"sign-in after the browser opened", ghSignIn, true, true, false},
        {"sign-in before the browser opened", ghBeforeBrowser, true, false, false},
        {"another remedy opened the browser", otherOpenedBrowser, true, false, false},
        {"succeeded", succeeded, false, false, false},
        {"failed with a help address", failedWithLink, false, false, true},
        {"failed without one", failedWithoutLink, false, false, false},
        {"cancelled after a failure", canceledWithLink, false, false, false},
    };
    // Every case gets a new panel, so no row can be left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = panel(c.model);
        EXPECT_EQ(child<ThemedText>(*view, "setup-action-title")->text(), "Installing Homebrew");
        EXPECT_EQ(visible(*view, "setup-action-status"), c.runs);
        EXPECT_EQ(visible(*view, "setup-action-busy"), c.runs);
        EXPECT_EQ(visible(*view, "setup-action-cancel"), c.runs);
        EXPECT_EQ(visible(*view, "setup-action-defer"), c.defers);
        // Continue is the exact opposite of Cancel: a state with both, or with neither, would fail
        // here or two checks earlier.
        EXPECT_EQ(visible(*view, "setup-action-continue"), !c.runs);
        EXPECT_EQ(visible(*view, "setup-action-help-link"), c.helpLink);
        if (c.runs) {
            EXPECT_EQ(child<ThemedText>(*view, "setup-action-status")->text(),
                      "Working on it. This can take a few minutes, so keep this window open.");
        }
        // The link is looked at just in the case that shows it. Its destination must be the
        // model's address unchanged, while its label is a fixed sentence and not the address.
        if (c.helpLink) {
            auto* link = child<FeldrakeLink>(*view, "setup-action-help-link");
            EXPECT_EQ(link->destination().toString(), "https://guide.test/clt");
            EXPECT_EQ(link->role(), FeldrakeLinks::Role::failure);
            EXPECT_EQ(qobject_cast<ThemedText*>(link->label())->text(),
                      "How to download the Command Line Tools →");
        }
        // The least size holds in every state, also when most of the rows are hidden and the
        // content alone would need less room.
        EXPECT_GE(view->width(), 600);
        EXPECT_GE(view->height(), 420);
    }
}

TEST_F(ProgressPanelDrawing, AFailedRunSaysSoBesideAFailureMark) {
    const auto brew = SetupRemediation::installHomebrew();
    // The output ends in an error line of its own, yet the row must show failureOwnSentence word
    // for word and not the last line of the log.
    auto ownSentence = running({brew});
    ownSentence.lines = {"Downloading…", "Done.", "Error: the disk is full"};
    ownSentence.exitCode = 1;
    ownSentence.failureOwnSentence = "Homebrew couldn't be installed because the disk is full.";
    // The failure help's text of a failure without guidance is the output's tail: the box above
    // already shows it, and "Done." beside the mark would read as what failed.
    auto onlyTheLog = running({brew});
    onlyTheLog.lines = {"Downloading…", "Done."};
    onlyTheLog.exitCode = 1;
    // A failure detail exists here, but both of its texts are just the two output lines joined by
    // a newline. That must lead to the general sentence, as if there were no detail.
    onlyTheLog.lastFailure = SetupActionProgressView::FailureDetail{};
    onlyTheLog.lastFailure->screenText = "Downloading…\nDone.";
    onlyTheLog.lastFailure->errorText = "Downloading…\nDone.";
    // The base for the three states that must not show the row. They keep the lines and the
    // failure detail, so leftover failure data alone must not make it appear.
    auto lastLine = onlyTheLog;
    // No lines and no failure detail at all, and an exit code other than 1: any text the row shows
    // has to come from the panel itself.
    auto silent = running({brew});
    silent.exitCode = 7;
    auto succeeded = lastLine;
    succeeded.exitCode = 0;
    auto canceled = lastLine;
    canceled.exitCode.reset();
    canceled.canceled = true;
    // The exit code stays 1 in this case. Being deferred outweighs it, so the row stays away even
    // though the run ended with a failure code.
    auto deferred = lastLine;
    deferred.deferred = true;

    const struct {
        const char* name;
        StepProgressModel model;
        const char* sentence; // none: no failure row
    } cases[] = {
        {"the failure's own sentence", ownSentence,
         "Homebrew couldn't be installed because the disk is full."},
        {"only the log", onlyTheLog, "This step didn't finish."},
        {"no output at all", silent, "This step didn't finish."},
        {"succeeded", succeeded, nullptr},
        {"cancelled", canceled, nullptr},
        {"deferred", deferred, nullptr},
        {"running", running({brew}), nullptr},
    };
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The scheme belongs to the shared Appearance and outlives this test, which is why the
        // test sets it back to light at its end.
        Appearance::shared().setScheme(scheme);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto view = panel(c.model);
            EXPECT_EQ(visible(*view, "setup-action-failure"), c.sentence != nullptr);
            if (!c.sentence)
                continue;
            EXPECT_EQ(child<ThemedText>(*view, "setup-action-failure-text")->text(), c.sentence);
            // The mark is searched inside the failure row, so a status tile elsewhere in the panel
            // can't satisfy the check.
            auto* mark = child<QWidget>(*view, "setup-action-failure")->findChild<StatusTile*>();
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->state(), StatusTile::State::failed);
            EXPECT_TRUE(visible(*view, "setup-action-continue")) << "the buttons stay";
        }
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(ProgressPanelDrawing, TheLayerDimsThePageAndThePanelKeepsItsWidthAndEdge) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        const QColor paper = tokenAt(QRVNTheme::paper, scheme);
        QWidget page;
        // The page paints a known paper colour, which gives the pixels read below something exact
        // to be compared with.
        page.setAutoFillBackground(true);
        QPalette colors = page.palette();
        colors.setColor(QPalette::Window, paper);
        page.setPalette(colors);
        page.resize(1000, 720);
        // Empty callbacks will do: this test presses no key and clicks no button.
        SetupActionProgressWidget::Actions actions;
        auto* view = new SetupActionProgressWidget(std::move(actions),
                                                   LinkServices{opener, nullptr, "guide.test"});
        auto model = running({SetupRemediation::installHomebrew()});
        view->render(model);
        // The sheet is a child of `page`, which lives on the stack, so the layer is destroyed with
        // the page at the end of each round.
        auto* sheet = new ProgressHostSheet("homebrew", view, std::make_shared<bool>(true), &page);
        sheet->setGeometry(page.rect());
        page.show();
        QApplication::processEvents();
        const int runningWidth = view->width();

        // The points used below are widget coordinates applied directly to the image's pixels,
        // which fits a device pixel ratio of 1.
        const QImage shot = page.grab().toImage();
        // Near the page's corner the picture shows the page through the layer and not the panel.
        // It must come out darker than paper in the dark look as well, where a lightening layer
        // would be an easy mistake.
        EXPECT_LT(qGray(shot.pixel(4, 4)), qGray(paper.rgb())) << "the page is dimmed, not lit";
        // The panel's geometry is used as a position in the page, which holds while the panel sits
        // directly in the sheet and the sheet starts at the page's origin. One point lies a pixel
        // inside the left border at half height, the other 12 pixels further in, past the border,
        // where plain paper is expected.
        const QPoint edge = view->geometry().topLeft() + QPoint(1, view->height() / 2);
        const QPoint inside = edge + QPoint(12, 0);
        EXPECT_EQ(QColor(shot.pixel(inside)).rgb(), paper.rgb());
        // The difference is taken without its sign, because the edge may be darker than the paper
        // in one look and lighter in the other. It has to be more than 60 of 255 grey levels.
        EXPECT_GT(std::abs(qGray(shot.pixel(edge)) - qGray(paper.rgb())), 60) << "an edge";

        model.exitCode = 0;
        view->render(model);
        // A new layout waits for the event loop, so the width read without this call could still
        // be the old one and the check would prove nothing.
        QApplication::processEvents();
        EXPECT_EQ(view->width(), runningWidth) << "the panel does not narrow when the run ends";
        model.exitCode = 1;
        view->render(model);
        QApplication::processEvents();
        EXPECT_EQ(view->width(), runningWidth);
        test::saveScreenshot(page, scheme == ColorScheme::dark ? "progress-failed-dark"
                                                               : "progress-failed-light");
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(ProgressPanelDrawing, EscapeAndReturnContinueOnlyAfterTheEnd) {
    auto model = running({SetupRemediation::installHomebrew()});
    auto view = panel(model);
    // Escape must not count as Cancel while the run goes on: both counters stay at zero after all
    // three keys.
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(view.get(), key);
    EXPECT_EQ(pressed.pressContinue, 0);
    EXPECT_EQ(pressed.cancel, 0);

    model.exitCode = 0;
    // The same panel is drawn again rather than replaced, so this also shows that the keys start
    // to work on a panel that ignored them before.
    view->render(model);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(pressed.pressContinue, 1);
    // The callback just counts and doesn't close the panel, so the second key reaches it too and
    // the count goes from 1 to 2.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(pressed.pressContinue, 2);
}

TEST_F(ProgressPanelDrawing, OutputBoxShowsTheLinesAndFollowsTheLast) {
    auto model = running();
    model.notices = {"notice one"};
    // Seeding twice must add the notice once: the box is expected to hold a single "notice one".
    model.seedNotices();
    model.seedNotices();
    auto view = panel(model);
    EXPECT_EQ(view->shownLines(), QStringList{"notice one"});

    for (int i = 0; i < 60; ++i)
        model.lines.push_back("line " + std::to_string(i));
    view->render(model);
    // Two passes, so that layout work posted during the first one is also done before the scroll
    // bar is read.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(view->shownLines().size(), 61);
    EXPECT_EQ(view->shownLines().back(), "line 59");
    QScrollBar* bar = child<QScrollArea>(*view, "setup-action-output")->verticalScrollBar();
    // Without this check the next one could pass for nothing: a box that has no room to scroll has
    // value 0 and maximum 0, which are equal too.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The indicator's thumb shows at the end of its track, over the box's fill.
    const QImage image = test::snapshot(*view);
    auto* box = child(*view, "setup-action-output-box");
    // The fill is sampled near the top of the box, halfway across, and serves as the reference.
    // The thumb is looked for 10 pixels above the bar's lower end, where it must be once the box
    // has followed the last line.
    const QColor fill = image.pixelColor(box->mapTo(view.get(), QPoint(box->width() / 2, 6)));
    const QPoint thumb = bar->mapTo(view.get(), QPoint(bar->width() / 2, bar->height() - 10));
    EXPECT_FALSE(test::near(image.pixelColor(thumb), fill, 10));
}

// Lines wider than the box, an address without spaces among them, wrap inside it; the box's
// inside shows its own fill in either appearance (never the system's window colour), and the
// lines' text follows an appearance change.
TEST_F(ProgressPanelDrawing, OutputBoxWrapsLongLinesAndFollowsTheAppearance) {
    auto model = running();
    std::string words;
    for (int i = 0; i < 20; ++i)
        words += "word ";
    // One line of each kind: 154 characters without a space, which has to break inside the word,
    // then 100 characters that can break at spaces, then one that fits in a single row.
    model.lines = {"https://dl.example.test/" + std::string(130, 'x'), words, "short"};
    auto view = panel(model);
    // The smallest size leaves the lines the least width, so wrapping is tested where it is
    // hardest.
    view->resize(SetupActionProgressWidget::kMinimumWidth,
                 SetupActionProgressWidget::kMinimumHeight);
    QApplication::processEvents();
    QApplication::processEvents();
    auto* scroll = child<QScrollArea>(*view, "setup-action-output");
    QWidget* viewport = scroll->viewport();
    // A maximum of 0 means that nothing reaches beyond the right side and there is nowhere to
    // scroll sideways.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    for (const char* name : {"setup-action-line-0", "setup-action-line-1"}) {
        SCOPED_TRACE(name);
        auto* line = child<QLabel>(*view, name);
        ASSERT_NE(line, nullptr);
        // The line's right edge is converted into the viewport's coordinates, so any margins
        // between the two are taken into account.
        EXPECT_LE(line->mapTo(viewport, QPoint(line->width(), 0)).x(), viewport->width());
        EXPECT_GE(line->height(), 2 * line->fontMetrics().lineSpacing()); // wrapped
    }
    // The address prefix has 24 characters. A total of exactly 154 shows that wrapping put no
    // break characters into the label's text, which would otherwise end up in a copied address.
    EXPECT_EQ(child<QLabel>(*view, "setup-action-line-0")->text().size(), 24 + 130);

    // A line's text is selected with the mouse and copied.
    auto* last = child<QLabel>(*view, "setup-action-line-2");
    // The drag runs from one side of the label to the other at half its height, which covers the
    // whole word because this line has a single row.
    QTest::mousePress(last, Qt::LeftButton, {}, QPoint(1, last->height() / 2));
    QTest::mouseMove(last, QPoint(last->width() - 1, last->height() / 2));
    QTest::mouseRelease(last, Qt::LeftButton, {}, QPoint(last->width() - 1, last->height() / 2));
    // Qt's ControlModifier stands for the Command key on macOS, so this is the usual copy shortcut
    // there. The text goes to the application's real clipboard, whose previous content is
    // replaced.
    QTest::keyClick(last, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "short");

    // The panel isn't rendered again between the two looks, so it must pick up the change of
    // scheme by itself.
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        QApplication::processEvents();
        const QImage image = test::snapshot(*view);
        auto* box = child(*view, "setup-action-output-box");
        const QColor fill = image.pixelColor(box->mapTo(view.get(), QPoint(box->width() / 2, 6)));
        // Nothing has to be scrolled here, so the foot of the viewport is free of text. A point 3
        // pixels above its lower edge shows the bare background.
        const QPoint empty =
            viewport->mapTo(view.get(), QPoint(viewport->width() * 3 / 4, viewport->height() - 3));
        EXPECT_PIXEL(image, empty, fill);
        // Nothing to scroll: the indicator's track is the box's fill too, never the system's.
        QScrollBar* bar = scroll->verticalScrollBar();
        EXPECT_PIXEL(image, bar->mapTo(view.get(), bar->rect().center()), fill);
        // The text of "short" stands out from the fill: dark on light, light on dark.
        auto* shortLine = child<QLabel>(*view, "setup-action-line-2");
        // The label may be wider than its word, so the area is limited to the width the font needs
        // for "short".
        const QRect text(
            shortLine->mapTo(view.get(), QPoint(0, 0)),
            QSize(shortLine->fontMetrics().horizontalAdvance("short"), shortLine->height()));
        // The strongest single pixel counts, not an average, since most of the area is background
        // and glyph edges are blended. The sign is turned for the dark look: a fill of 240 with
        // text at 40 gives 200 on light, a fill of 40 with text at 230 gives 190 on dark. Text
        // that differs in the wrong direction leaves the result at 0.
        int contrast = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                const int difference = fill.lightness() - image.pixelColor(x, y).lightness();
                contrast =
                    std::max(contrast, scheme == ColorScheme::dark ? -difference : difference);
            }
        EXPECT_GT(contrast, 80);
    }
}

TEST_F(ProgressPanelDrawing, EscalationCardShowsTheCauseOptionsAndCommand) {
    auto model = running({SetupRemediation::installHomebrew()});
    // The card is drawn from the model alone: the cause picks the sentence, the list picks the
    // buttons, and the third member brings the restart warning.
    model.watch.escalation = InstallEscalation{
        InstallEscalation::Cause::stalled,
        {Option::keepWaiting, Option::tryAgain, Option::skip, Option::showCommand},
        InstallEscalation::restartWarningText};
    auto view = panel(model);
    ASSERT_TRUE(visible(*view, "install-escalation"));
    EXPECT_EQ(child<ThemedText>(*view, "install-escalation-cause")->text(),
              "Nothing has happened for a few minutes, so this step may be stuck.");
    EXPECT_TRUE(visible(*view, "install-escalation-restart-warning"));
    // No command has been revealed in the model yet, so the row with the copy button must not be
    // there, although the card already offers to show the command.
    EXPECT_FALSE(visible(*view, "install-escalation-copy"));
    const struct {
        const char* id;
        const char* title;
        CrayonButton::Style style;
        Option option;
    } buttons[] = {
        {"install-escalation-keep_waiting", "Keep waiting", CrayonButton::Style::primary,
         Option::keepWaiting},
        {"install-escalation-try_again", "Start over", CrayonButton::Style::secondary,
         Option::tryAgain},
        {"install-escalation-skip", "Skip this step", CrayonButton::Style::secondary, Option::skip},
        {"install-escalation-show_command", "Show me the command", CrayonButton::Style::secondary,
         Option::showCommand},
    };
    // A click is merely recorded, so the card stays as it is and the next button can be tried on
    // the same panel.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        auto* button = child<CrayonButton>(*view, b.id);
        ASSERT_TRUE(button && button->isVisible());
        EXPECT_EQ(button->title(), b.title);
        EXPECT_EQ(button->style(), b.style);
        button->click();
        EXPECT_EQ(pressed.options.back(), b.option);
    }

    // The earlier click on "Show me the command" did not reveal anything by itself. The row
    // appears because the model now holds a command and is drawn again.
    model.revealedCommand = "/bin/bash -c \"$(curl -fsSL https://example.test/install.sh)\"";
    view->render(model);
    QApplication::processEvents(); // the new row shows
    ASSERT_TRUE(visible(*view, "install-escalation-copy"));
    // The full command is read from the accessible name, because the visible text may be shortened
    // to fit.
    EXPECT_EQ(child<QLabel>(*view, "install-escalation-command")->accessibleName().toStdString(),
              *model.revealedCommand);
    EXPECT_TRUE(child<QLabel>(*view, "install-escalation-command")->toolTip().isEmpty());

    // Too long for the row: shortened in the middle, so the start and the end both show.
    const std::string longCommand = "/bin/bash -c \"$(curl -fsSL https://example.test/" +
                                    std::string(160, 'x') + "/install.sh)\"";
    model.revealedCommand = longCommand;
    view->render(model);
    QApplication::processEvents();
    auto* command = child<QLabel>(*view, "install-escalation-command");
    ASSERT_NE(command, nullptr);
    const QString shown = command->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/bin/bash")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("install.sh)\"")) << shown.toStdString();
    // The shortened text is measured in the label's own font against the room inside its margins,
    // so it must really fit and not just contain an ellipsis.
    EXPECT_LE(command->fontMetrics().horizontalAdvance(shown), command->contentsRect().width());
    // Shortening affects what is drawn only; the accessible name still has to carry every
    // character.
    EXPECT_EQ(command->accessibleName().toStdString(), longCommand);
    child<CrayonButton>(*view, "install-escalation-copy")->click();
    EXPECT_EQ(pressed.copy, 1);

    model.exitCode = 0; // the end of the run withdraws the card
    view->render(model);
    EXPECT_FALSE(visible(*view, "install-escalation-card"));
}

// ---- inside the workflow screen, over a run loop -----------------------------------------------

// A remedy's stream held open by the test: events go in through `feed`; the panel walking away
// marks it stopped.
struct HeldStream {
    // Empty until the remedy starts. Tests that run the same remedy several times reset it after
    // finishing a stream, so that has_value() tells them when the next one has begun.
    std::optional<SetupRemediationRunner::Continuation> feed;
    // Shared, because the stream's termination callback keeps its own reference and can outlive
    // the map entry. Atomic, so the test can read it while the callback writes from another
    // thread.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

// Puts the panel where it is used: pending() sets an install in the flow model, the screen opens a
// sheet for it, the run loop asks startRemedy for a stream, and the test plays the remedy by
// sending events into that stream. Nothing is really installed.
class ProgressPanelInWorkflow : public test::WorkflowScreenTest {
protected:
    void SetUp() override {
        adjust = [this](StepRunEnvironment& run) {
            run.startRemedy = [this](const SetupRemediation& remedy, const std::string&) {
                auto [stream, feed] = SetupRemediationRunner::Stream::make();
                // A remedy that runs again finds its old entry here, so the feed is replaced and
                // the stopped flag is lowered for the new stream.
                auto& held = streams[remedy.id()];
                held.feed = feed;
                held.stopped->store(false);
                // Captures the flag and not the map entry, which a test may already have erased
                // when the stream ends.
                feed.setOnTermination([stopped = held.stopped] { stopped->store(true); });
                started.push_back(remedy.id());
                // The move has to be written out: a name from a structured binding is not moved
                // implicitly on return.
                return std::move(stream);
            };
            // The remaining hooks give fixed answers, so the course of a run is set by the events
            // the test sends and by the clock.
            run.stopsPending = [] { return false; };
            run.passwordDialogOpen = [] { return false; };
            run.deletePromptMarker = [] {};
            run.postInstallCheck = [](const PostInstallCheck&) -> std::optional<std::string> {
                return std::nullopt;
            };
            run.isResumable = [](const std::string&) -> std::optional<bool> {
                return std::nullopt;
            };
        };
    }
    // The workflow screen with the scripted streams.
    SetupWorkflowView& view() {
        // The screen is shown on the first call and merely returned afterwards. The hook is set
        // before show(), so that the run environment can be adjusted from the start.
        if (!made_) {
            made_ = true;
            stepRunHook = [this](StepRunEnvironment& run) { adjust(run); };
            show(SetupFlowModel::Step::loginShellNotice());
        }
        return screen();
    }
    // Opens a panel by setting the pending install, as the flow itself would. Tests that open
    // several panels in a row give each its own id. The stream may start later than this returns,
    // so callers wait for it with pumpUntil.
    void pending(std::vector<SetupRemediation> remedies, std::string id = "install") {
        SetupFlowModel::PendingInstall install;
        install.id = std::move(id);
        install.title = "Installing";
        install.remediations = std::move(remedies);
        view().model().pendingInstall.set(install);
        settle();
    }
    bool shows(const char* name) {
        auto* widget = find(name);
        return widget && widget->isVisible();
    }

    std::function<void(StepRunEnvironment&)> adjust;
    std::map<std::string, HeldStream> streams;
    std::vector<std::string> started;

private:
    bool made_ = false;
};

TEST_F(ProgressPanelInWorkflow, CancelReportsAtOnceAndStopsTheRemedy) {
    const auto brew = SetupRemediation::installHomebrew();
    pending({brew});
    // The entry is created by startRemedy, so its presence means the run loop has asked for the
    // remedy and there is something to cancel.
    ASSERT_TRUE(pumpUntil([&] { return streams.count(brew.id()) > 0; }));
    ASSERT_NE(screen().sheet(), nullptr);
    // The page under the sheet is disabled, so it can't be operated while the step runs.
    EXPECT_FALSE(screen().page()->isEnabled());

    // While it runs, Escape leaves the panel up.
    QTest::keyClick(screen().sheet()->panel(), Qt::Key_Escape);
    // The key is sent to the sheet as well as to the panel, because either of them could be
    // handling it.
    QTest::keyClick(screen().sheet(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(model().pendingInstall.get().has_value());

    button("setup-action-cancel")->click();
    // Checked before any event is processed: Cancel clears the pending install within the click
    // and doesn't wait for the remedy to stop. The sheet itself goes once the events have run.
    EXPECT_FALSE(model().pendingInstall.get().has_value());
    settle();
    EXPECT_EQ(screen().sheet(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return streams[brew.id()].stopped->load(); }));
    // First waits for one report, then settles and counts again, so a second report arriving late
    // would be noticed.
    EXPECT_TRUE(pumpUntil([&] { return eventsNamed("remediation_canceled") > 0; }));
    settle();
    EXPECT_EQ(eventsNamed("remediation_canceled"), 1);
}

TEST_F(ProgressPanelInWorkflow, ClosingTheWindowMidRunReportsTheRemedyCancelledOnce) {
    const auto brew = SetupRemediation::installHomebrew();
    pending({brew});
    ASSERT_TRUE(pumpUntil([&] { return streams.count(brew.id()) > 0; }));
    // No button is pressed here. Taking the screen down mid-run must itself stop the stream and
    // send the one report.
    dropScreen();
    EXPECT_TRUE(pumpUntil([&] { return streams[brew.id()].stopped->load(); }));
    settle();
    EXPECT_EQ(eventsNamed("remediation_canceled"), 1);
}

TEST_F(ProgressPanelInWorkflow, ReturnContinuesAfterTheEnd) {
    const auto brew = SetupRemediation::installHomebrew();
    pending({brew});
    ASSERT_TRUE(pumpUntil([&] { return streams.count(brew.id()) > 0; }));
    auto* panel = screen().sheet()->panel();
    // Sent while the remedy is still running: the pending install must survive it.
    QTest::keyClick(panel, Qt::Key_Return);
    settle();
    EXPECT_TRUE(model().pendingInstall.get().has_value());

    // The order matters: output, then the exit code, then the end of the stream. The exit code is
    // what turns Cancel into Continue.
    streams[brew.id()].feed->send(Event::output("==> Installation successful!"));
    streams[brew.id()].feed->send(Event::completed(0));
    streams[brew.id()].feed->finish();
    ASSERT_TRUE(pumpUntil([&] { return shows("setup-action-continue"); }));
    EXPECT_FALSE(shows("setup-action-cancel"));
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_FALSE(model().pendingInstall.get().has_value());
    settle();
    EXPECT_EQ(screen().sheet(), nullptr);
}

// The run's end shows the ended row, which takes room from the output box: the box still ends
// at its last line ("… is installed."), without a scroll, after the end and after a resize.
TEST_F(ProgressPanelInWorkflow, TheOutputBoxEndsAtItsLastLineWhenTheRunEnds) {
    const auto brew = SetupRemediation::installHomebrew();
    // Four rounds, one for each pair of look and exit code. The id is built from both, for example
    // "install-dark1", so no two rounds share one.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
    for (const int exitCode : {0, 1}) { // a failure adds the failure row under the box
        const QString look = scheme == ColorScheme::dark ? "dark" : "light";
        SCOPED_TRACE(look.toStdString() + " exit " + std::to_string(exitCode));
        Appearance::shared().setScheme(scheme);
        screen().resize(1000, 760);
        pending({brew}, "install-" + look.toStdString() + std::to_string(exitCode));
        // The map entry remains from the round before, so its presence says nothing. The feed
        // does, because each round resets it.
        ASSERT_TRUE(pumpUntil([&] { return streams[brew.id()].feed.has_value(); }));
        auto* panel = screen().sheet()->panel();
        // Refers into the optional of the map entry and must not be used after the reset() below.
        auto& feed = *streams[brew.id()].feed;
        for (int i = 0; i < 30; ++i)
            feed.send(Event::output("Unpacking part " + std::to_string(i) + " of Homebrew"));
        // The first 30 lines are on the panel before the last line and the exit code are sent, so
        // the ended row takes its room from a box that already shows output.
        ASSERT_TRUE(pumpUntil([&] { return panel->shownLines().size() >= 30; }));
        feed.send(Event::output("Homebrew is installed."));
        feed.send(Event::completed(exitCode));
        feed.finish();
        streams[brew.id()].feed.reset();
        ASSERT_TRUE(pumpUntil([&] { return shows("setup-action-continue"); }));
        settle();

        // Checks that the last line touches the foot of the box: its lower edge may lie up to 3
        // pixels above the viewport's, never below. In a viewport 200 pixels high that means 197
        // to 200. A failed ASSERT leaves this lambda only, not the test.
        const auto lastLineEndsTheBox = [&](const char* when) {
            SCOPED_TRACE(when);
            settle();
            auto* scroll = find<QScrollArea>("setup-action-output");
            const QWidget* viewport = scroll->viewport();
            const QStringList lines = panel->shownLines();
            ASSERT_EQ(lines.back(), "Homebrew is installed.");
            // Labels are numbered from 0, so with 31 lines the last is "setup-action-line-30". The
            // temporary byte array lives until the call is over.
            auto* last = find<QLabel>(
                QStringLiteral("setup-action-line-%1").arg(lines.size() - 1).toLatin1().data());
            ASSERT_NE(last, nullptr);
            const int bottom = last->mapTo(viewport, QPoint(0, last->height())).y();
            EXPECT_LE(bottom, viewport->height());
            EXPECT_GE(bottom, viewport->height() - 3);
            // If all the lines fitted there would be nothing to follow, and the position of the
            // last one would prove little.
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the box has more to show";
        };
        lastLineEndsTheBox("at the end");
        test::saveScreenshot(screen(),
                             "progress-panel-ended-" + look + (exitCode ? "-failed" : ""));
        screen().resize(1000, 600);
        lastLineEndsTheBox("after a resize");
        // A relayout that takes height from the box after the end (a window too short for the
        // panel): the box follows its last line.
        panel->setFixedHeight(panel->height() - 90);
        lastLineEndsTheBox("after the box shrank");
        panel->setMinimumHeight(0);
        panel->setMaximumHeight(QWIDGETSIZE_MAX);

        // Scrolled up by the user, the box stays where it was put.
        QScrollBar* bar = find<QScrollArea>("setup-action-output")->verticalScrollBar();
        // triggerAction reports itself as an action of the user, which a plain setValue does not.
        // That is how following the last line can be told apart from having been scrolled away.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        screen().resize(1000, 740);
        settle();
        EXPECT_EQ(bar->value(), 0);

        // Closes the panel, so that the next round starts without a sheet. The round can't go on
        // if one is left.
        QTest::keyClick(panel, Qt::Key_Return);
        settle();
        ASSERT_EQ(screen().sheet(), nullptr);
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

// After the run, Tab goes from the panel to the output box, which the keyboard scrolls, and to
// Continue: each stop shows its ring, in both looks.
TEST_F(ProgressPanelInWorkflow, EveryTabStopOfAnEndedRunShowsItsRing) {
    const auto brew = SetupRemediation::installHomebrew();
    view();
    screen().activateWindow();
    // Keyboard focus needs an active window; without it the walk below would find no focused
    // widget to judge.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen()));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string look = scheme == ColorScheme::dark ? "dark" : "light";
        SCOPED_TRACE(look);
        Appearance::shared().setScheme(scheme);
        pending({brew}, "install-tab-" + look);
        ASSERT_TRUE(pumpUntil([&] { return streams[brew.id()].feed.has_value(); }));
        auto& feed = *streams[brew.id()].feed;
        for (int i = 0; i < 30; ++i)
            feed.send(Event::output("Unpacking part " + std::to_string(i) + " of Homebrew"));
        feed.send(Event::completed(0));
        feed.finish();
        streams[brew.id()].feed.reset();
        ASSERT_TRUE(pumpUntil([&] { return shows("setup-action-continue"); }));
        settle();

        const QWidget* box = find<QWidget>("setup-action-output-box");
        ASSERT_NE(box, nullptr);
        // For the scrolling output area the callback names the box as the widget to look at, and
        // null for any other stop.
        const auto stops = test::walkTabStops(screen(), 80, [&](const QWidget* stop) {
            return stop->objectName() == "setup-action-output" ? box : nullptr;
        });
        // The list is exact and in order, so it also shows that the hidden Cancel button and the
        // disabled page behind the sheet take no focus.
        EXPECT_EQ(test::stopNames(stops),
                  (std::vector<std::string>{"setup-action-output", "setup-action-continue"}));
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});

        QTest::keyClick(screen().sheet()->panel(), Qt::Key_Return);
        settle();
        ASSERT_EQ(screen().sheet(), nullptr);
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

// Whichever way a panel closes, the focus lands on the page (its primary action first), never
// on the start-over button, where the next Space would drop the run.
TEST_F(ProgressPanelInWorkflow, AClosedPanelLeavesTheFocusOnThePageNeverOnStartOver) {
    const auto brew = SetupRemediation::installHomebrew();
    // Three ways of closing, all by key, since the focus ring is expected afterwards. The first
    // sends Space to the button itself and so ignores the panel it is given.
    const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
        {"Space on Continue",
         [this](QWidget*) { QTest::keyClick(button("setup-action-continue"), Qt::Key_Space); }},
        {"Return", [](QWidget* panel) { QTest::keyClick(panel, Qt::Key_Return); }},
        {"Escape", [](QWidget* panel) { QTest::keyClick(panel, Qt::Key_Escape); }},
    };
    view();
    screen().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen()));
    auto* back = button("navigation-back");
    ASSERT_NE(back, nullptr);
    // Numbers the rounds from 1 to 6, two looks times three ways, to give each install its own id.
    int run = 0;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(way) + (scheme == ColorScheme::dark ? ", dark" : ""));
            pending({brew}, "install-" + std::to_string(++run));
            ASSERT_TRUE(pumpUntil([&] { return streams[brew.id()].feed.has_value(); }));
            // The exit code alone is enough to end the run; no output has to come first.
            streams[brew.id()].feed->send(Event::completed(0));
            streams[brew.id()].feed->finish();
            streams[brew.id()].feed.reset();
            ASSERT_TRUE(pumpUntil([&] { return shows("setup-action-continue"); }));
            close(screen().sheet()->panel());
            settle();
            ASSERT_EQ(screen().sheet(), nullptr);
            // Null when nothing has the focus. The checks below allow for that, so the failure is
            // reported instead of crashing the test.
            QWidget* focused = QApplication::focusWidget();
            EXPECT_NE(focused, back);
            EXPECT_TRUE(focused && screen().page()->isAncestorOf(focused))
                << (focused ? focused->objectName().toStdString() : "no focus");
            auto* primary = qobject_cast<CrayonButton*>(focused);
            EXPECT_TRUE(primary && primary->style() == CrayonButton::Style::primary);
            EXPECT_TRUE(primary && primary->focusRingShown()) << "a key closed it: the ring shows";
        }
    }
    // Covers all the rounds together: none of the keys may have led to a question on the way.
    EXPECT_TRUE(dialogs->questions.empty());
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(ProgressPanelInWorkflow, OnlyTheLoneShellSwitchGoesToTheLoginShellNotice) {
    const auto zsh = SetupRemediation::switchLoginShellToZsh();
    // Both cases begin with the same remedy and are cancelled alike. What differs is whether it is
    // the sole one, which decides if the cancel is also reported as a login shell action.
    const struct {
        const char* name;
        std::vector<SetupRemediation> remedies;
        int loginShellEvents;
    } cases[] = {
        {"the switch alone", {zsh}, 1},
        {"the switch with another remedy", {zsh, SetupRemediation::configureShell()}, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events add up over the whole test, so each round looks at the difference and not at the
        // total.
        const int before = eventsNamed("login_shell_action");
        pending(c.remedies, "install-" + std::to_string(round++));
        ASSERT_TRUE(pumpUntil([&] { return streams.count(zsh.id()) > 0; }));
        button("setup-action-cancel")->click();
        settle();
        EXPECT_FALSE(model().pendingInstall.get().has_value());
        EXPECT_EQ(eventsNamed("login_shell_action") - before, c.loginShellEvents);
        // Emptied so that the wait at the start of the next round is for a new stream and not
        // satisfied by the old entry.
        streams.clear();
        // Puts the flow back on the starting step, wherever the cancel has taken it, so both
        // rounds begin alike.
        view().model().step.set(SetupFlowModel::Step::loginShellNotice());
        settle();
    }
}

TEST_F(ProgressPanelInWorkflow, EscalationCardOnTheManualClock) {
    const auto brew = SetupRemediation::installHomebrew();
    pending({brew});
    ASSERT_TRUE(pumpUntil([&] { return streams.count(brew.id()) > 0; }));

    // 71 steps of 5 seconds make 355 seconds without output, and the card must not be there yet.
    // Settling after each step lets the work due at that time run before the clock moves on.
    for (int second = 0; second < 355; second += 5) {
        dispatcher->advance(5);
        settle();
    }
    EXPECT_FALSE(shows("install-escalation"));
    // Two more steps bring the clock to 365 seconds, so the card has to appear between 355 and 365
    // seconds of silence.
    for (int second = 355; second < 365; second += 5) {
        dispatcher->advance(5);
        settle();
    }
    ASSERT_TRUE(shows("install-escalation"));
    EXPECT_EQ(find<ThemedText>("install-escalation-cause")->text(),
              "Nothing has happened for a few minutes, so this step may be stuck.");
    for (const char* id : {"install-escalation-keep_waiting", "install-escalation-try_again",
                           "install-escalation-skip", "install-escalation-show_command"})
        EXPECT_TRUE(shows(id)) << id;
    EXPECT_EQ(eventsNamed("install_escalated"), 1);

    // Unlike in the drawing tests the click has an effect here: the chosen option goes through the
    // run, and the revealed command comes back to the panel.
    button("install-escalation-show_command")->click();
    settle();
    ASSERT_TRUE(shows("install-escalation-copy"));
    button("install-escalation-copy")->click();
    // The copied text arrives at the fixture's own clipboard, so the system's one isn't touched.
    ASSERT_FALSE(clipboard->texts.isEmpty());
    EXPECT_NE(clipboard->text().indexOf("install"), -1);

    button("install-escalation-keep_waiting")->click();
    settle();
    EXPECT_FALSE(shows("install-escalation"));
    // 83 steps, or 415 seconds, is longer than the card took to appear the first time. Keep
    // waiting must therefore do more than restart the same wait. The check runs after every step,
    // so a card that shows briefly is caught as well.
    for (int second = 0; second < 415; second += 5) {
        dispatcher->advance(5);
        settle();
        ASSERT_FALSE(shows("install-escalation")) << "after " << second << " s of snooze";
    }
    // Still the one report from the first appearance: waiting on must not add another.
    EXPECT_EQ(eventsNamed("install_escalated"), 1);
    // Ends the run that is still open, so the fixture isn't taken down with a remedy in progress.
    button("setup-action-cancel")->click();
    settle();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
