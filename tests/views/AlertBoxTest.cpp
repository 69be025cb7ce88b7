// The live alerts and questions: drawn in the theme in either look (never the system's grey box
// and font), a hyphenated word never broken over two lines, and their keys: Return the default
// button, Escape the cancel button, Tab and Space the others.

#include "views/AlertBox.h"

#include "views/ControlTestSupport.h"
#include "views/Dialogs.h"
#include "views/QRVNAppDelegate.h"
#include "views/ScreenshotSupport.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Shared ground for tests that open a real AlertBox through LiveDialogs. The checks are queued
// with whileShown before warn() or ask() opens the box, and run while that call is still waiting
// for the box to close. They read the box, then close it by key, and the waiting call hands the
// answer back to the test.
class AlertBoxTest : public test::ControlTest {
protected:
    // Runs `look` on the box once it shows; `look` must close it.
    static void whileShown(std::function<void(AlertBox&)> look) {
        // A zero timer fires once an event loop runs, so the look waits here until the box is up.
        // Call this before warn() or ask(), since those calls come back after the box has closed.
        // `look` is moved into the timer because whileShown itself has returned by the time it
        // runs.
        QTimer::singleShot(0, [look = std::move(look)] {
            auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no alert box shows";
            // Lets pending layout, focus and paint events through, so that the look reads settled
            // positions and the final focus.
            QApplication::processEvents();
            look(*box);
            // An ASSERT that fails inside `look` leaves it early with the box still up, and the
            // test would then hang in warn() or ask(). Closing the box here turns that into a
            // plain failure.
            if (box->isVisible()) {
                ADD_FAILURE() << "the box stayed up";
                box->done(0);
            }
        });
    }
    static QWidget* named(AlertBox& box, const char* name) {
        return box.findChild<QWidget*>(QString::fromLatin1(name));
    }
};

TEST_F(AlertBoxTest, TheQuitAlertIsDrawnInTheThemeWithHalfInstalledWhole) {
    const Alert alert = QRVNAppDelegate::installRunningAlert();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString look = scheme == ColorScheme::dark ? "dark" : "light";
        SCOPED_TRACE(look.toStdString());
        // The scheme is set before the box is built and drawn, so the whole box is checked in one
        // look.
        Appearance::shared().setScheme(scheme);
        LiveDialogs dialogs;
        whileShown([&](AlertBox& box) {
            EXPECT_EQ(box.objectName(), "alert");
            // The picture must be taken before the Escape below closes the box.
            const QImage image = test::snapshot(box);
            test::saveScreenshot(box, "quit-alert-" + look);
            // Two opposite corners, 8 pixels in, lie clear of text and button, so they show the
            // bare background of the box.
            EXPECT_PIXEL(image, QPoint(8, 8), QRVNTheme::paper.resolved(scheme));
            EXPECT_PIXEL(image, QPoint(box.width() - 8, box.height() - 8),
                         QRVNTheme::paper.resolved(scheme));

            auto* message = qobject_cast<ThemedText*>(named(box, "alert-message"));
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->text(), "An install is still running");
            EXPECT_EQ(message->font().family(), QRVNTheme::font(QRVNTheme::heading).family());
            auto* sentence = dynamic_cast<KeptWordsText*>(named(box, "alert-informative"));
            ASSERT_NE(sentence, nullptr);
            EXPECT_EQ(sentence->text(), alert.informative);
            EXPECT_EQ(sentence->font().family(),
                      QRVNTheme::font(QRVNTheme::bodyRelaxed).family());
            // At the box's width and at every narrower one, "half-installed" stays on one line.
            for (int width = sentence->width(); width >= 160; width -= 7) {
                // lines() gives the breaks for a width without resizing the text. Joined by line
                // ends, a word split at its hyphen would read "half-", line end, "installed", and
                // the search for the whole word would fail.
                const QStringList lines = sentence->lines(width);
                EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains("half-installed"))
                    << width << ": " << lines.join(" | ").toStdString();
            }
            // A text lower than the height its width needs would have its last line cut off.
            EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));

            auto* button = qobject_cast<CrayonButton*>(named(box, "alert-button"));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), "OK");
            EXPECT_TRUE(button->isDefault());
            // Space goes to the widget with the focus and Return to the default button, so both
            // must be the same button here.
            EXPECT_EQ(box.focusWidget(), button);
            EXPECT_TRUE(button->focusRingShown()) << "the focus shows where Return and Space go";
            QTest::keyClick(&box, Qt::Key_Escape); // Escape is the refusal too: the app stays
        });
        // Opens the box and returns after the queued look has closed it. The look holds `alert`
        // and `scheme` by reference, which is sound because both outlive this call.
        dialogs.warn(alert);
    }
}

TEST_F(AlertBoxTest, QuestionsTakeReturnForTheDefaultAndEscapeForTheSecondButton) {
    const Dialogs::Question dropsWork{.message = "Start over?",
                                      .informative = "Your answers will be forgotten.",
                                      .firstButton = "Start over",
                                      .secondButton = "Keep going",
                                      .secondIsDefault = true};
    // The same question with the default moved to the first button. Return then answers true
    // instead of false, while Escape answers false for both.
    Dialogs::Question goesOn = dropsWork;
    goesOn.secondIsDefault = false;
    const struct {
        const char* name;
        Dialogs::Question question;
        std::function<void(AlertBox&)> keys;
        bool first; // what ask() answers
    } cases[] = {
        {"Return on a safe default", dropsWork,
         [](AlertBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape on a safe default", dropsWork,
         [](AlertBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Space on the focused default", dropsWork,
         [](AlertBox& box) { QTest::keyClick(box.focusWidget(), Qt::Key_Space); }, false},
        {"Tab to the first, then Space", dropsWork,
         [](AlertBox& box) {
             // Focus starts on the second button, the default here, so one Tab has to wrap round
             // to the first. The focused widget is asked for again before Space because Tab has
             // moved it.
             QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
             EXPECT_EQ(box.focusWidget(), box.findChild<QWidget*>("question-first"));
             QTest::keyClick(box.focusWidget(), Qt::Key_Space);
         },
         true},
        {"Return on the first as default", goesOn,
         [](AlertBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
        {"Escape with the first as default", goesOn,
         [](AlertBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
    };
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == ColorScheme::dark ? ", dark" : ""));
            LiveDialogs dialogs;
            whileShown([&](AlertBox& box) {
                EXPECT_EQ(box.objectName(), "question");
                auto* first = box.findChild<CrayonButton*>("question-first");
                auto* second = box.findChild<CrayonButton*>("question-second");
                ASSERT_TRUE(first && second);
                // The expected default follows the question: the second button for dropsWork, the
                // first for goesOn.
                CrayonButton* fallback = c.question.secondIsDefault ? second : first;
                EXPECT_EQ(box.defaultButton(), fallback);
                EXPECT_EQ(fallback->style(), CrayonButton::Style::primary);
                const CrayonButton* other = fallback == first ? second : first;
                // The order on screen follows the default, not the names: for goesOn the second
                // button stands to the left of the first.
                EXPECT_LT(other->x(), fallback->x()) << "the default stands last";
                EXPECT_EQ(box.focusWidget(), fallback);
                EXPECT_PIXEL(test::snapshot(box), QPoint(8, 8), QRVNTheme::paper.resolved(scheme));
                c.keys(box);
            });
            // True means the first button was taken, false the second or Escape. The call returns
            // once the keys above have closed the box.
            EXPECT_EQ(dialogs.ask(c.question), c.first);
        }
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
