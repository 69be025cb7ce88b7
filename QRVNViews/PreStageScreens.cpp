/*
 * Builds the four question pages from prepared copy and the model's state. Each page stacks its
 * body, then hands it with a title and link options to a scaffold; the buttons call back into the
 * model, which decides what follows. The closures hold the view's model, navigation and selections
 * by reference, so these must outlive the pages. Where clicks are guarded, two layers work
 * together: a shield over the widgets, and a check inside the button's action.
 */
#include "views/PreStageScreens.h"

#include "flow/PreStageScreens.h"
#include "model/CompetingOwnerCopy.h"
#include "model/ProductConfig.h"
#include "views/ClickShield.h"
#include "views/CrayonButton.h"
#include "views/FeldrakeLinks.h"
#include "views/QRVNTheme.h"
#include "views/ScreenScaffold.h"
#include "views/SetupWorkflowView.h"
#include "views/StopScreenParts.h"
#include "views/ThemedCheckBox.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace qrvn {

namespace {

using Step = SetupFlowModel::Step;

// Holds a model subscription for as long as its parent widget lives.
class GuardWatcher : public QObject {
public:
    // Being a child of `body`, the watcher needs no owner at the call site, and its subscription
    // ends with it. `apply` runs once at once, so a guard that is already up when the page is
    // built takes effect before the first change is reported. The QPointer makes a late report
    // about a vanished body do nothing.
    GuardWatcher(QWidget* body, SetupFlowModel& model) : QObject(body) {
        QPointer<QWidget> target(body);
        auto apply = [target, &model] {
            if (target)
                ClickShield::of(target).setRaised(model.clicksGuarded.get());
        };
        apply();
        subscription_ = model.observers.subscribe([apply](FlowProperty property) {
            // The observer hears about the model's other properties too; those leave the shield as
            // it is.
            if (property == FlowProperty::clicksGuarded)
                apply();
        });
    }

private:
    FlowObservers::Subscription subscription_;
};

// Gives `widget`'s text the colour token `color` in the current appearance, and again at each
// change of it for as long as the widget lives.
void followAppearance(QWidget* widget, const ThemeColor& color) {
    // `color` is held by reference and read again at each change of appearance, so it has to
    // outlive the widget: pass a lasting theme token, not a temporary.
    const auto apply = [widget, &color] {
        const auto scheme = Appearance::shared().scheme();
        QPalette colors = widget->palette();
        // Which role a widget draws its text with depends on its kind, such as WindowText for a
        // label and ButtonText for a button, so the three get the same colour. Links stay blue
        // whatever `color` is.
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            colors.setColor(role, color.resolved(scheme));
        colors.setColor(QPalette::Link, QRVNTheme::blue.resolved(scheme));
        widget->setPalette(colors);
    };
    apply();
    // With the widget as the connection's context, Qt drops the connection when the widget is
    // destroyed, so `apply` never runs on a dead pointer.
    QObject::connect(&Appearance::shared(), &Appearance::changed, widget, apply);
}

// A label whose colour follows the appearance.
class AppearanceLabel : public QLabel {
public:
    AppearanceLabel(const ThemeColor& color) { followAppearance(this, color); }
};

// A page that presses its default button on Return.
class DefaultActionPage : public QWidget {
public:
    DefaultActionPage(QWidget* content, std::function<void()> action) : action_(std::move(action)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // It holds the focus while no control does, but is no Tab stop (it shows no ring).
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Qt passes a key press up to the parent only when the focused widget ignored it, so a control
    // that uses Return itself keeps it. Return with a modifier such as Shift goes to the base
    // class.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            event->accept();
            action_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Key presses reach this page only while it or something inside it has the focus. So it
        // takes the focus when shown, unless a control inside already holds it; with no focus
        // widget at all, the test is also true and the page takes it.
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
    }

private:
    std::function<void()> action_;
};

// Makes an enabled button. The click guard is not applied here: a caller that needs it wraps the
// action in `guarded` first.
CrayonButton* button(const QString& title, CrayonButton::Style style, const char* name,
                     std::function<void()> action) {
    auto* made = new CrayonButton(title, style, CrayonButton::Size::regular, true, std::nullopt,
                                  std::move(action));
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// A centred row of buttons, 4 points under the text above it.
QWidget* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("button-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(12);
    // The buttons appear in the order given. They are centred by height only; the stretch after
    // them takes the spare width and keeps them at the leading edge.
    for (QWidget* b : buttons)
        layout->addWidget(b, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

ThemedText* text(const std::string& value, const TextStyle& style, const char* name = nullptr) {
    auto* made = new ThemedText(QString::fromStdString(value), style, QRVNTheme::ink);
    if (name)
        made->setObjectName(QString::fromLatin1(name));
    return made;
}

// Runs `action` only while the model's click guard is down (the body's shield is up meanwhile too;
// this also covers a click already queued when the guard went up).
std::function<void()> guarded(SetupFlowModel& model, std::function<void()> action) {
    // The guard is read at the time of the click, not when the page is built, so the same closure
    // serves while the guard goes up and down. A click that arrives with the guard up is dropped,
    // not kept for later.
    return [&model, action = std::move(action)] {
        if (!model.clicksGuarded.get())
            action();
    };
}

} // namespace

void guardWithModelClicks(QWidget* body, SetupFlowModel& model) {
    new GuardWatcher(body, model);
}

QLabel* themedLabel(const QString& value, const TextStyle& style, const ThemeColor& color,
                    Qt::TextFormat format) {
    auto* label = new AppearanceLabel(color);
    // With the default plain format, characters that look like markup are shown as they stand; a
    // caller has to ask for Markdown.
    label->setTextFormat(format);
    label->setText(value);
    label->setFont(QRVNTheme::font(style));
    label->setWordWrap(true);
    // Leading, not left, so the text starts at the right in a right-to-left layout.
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setOpenExternalLinks(false);
    // Selecting with the mouse is the one interaction left on. Links in Markdown text are
    // therefore drawn as links but do not react to a click.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* competingOwnerScreen(SetupWorkflowView& view, const std::string& owner) {
    const auto copy = CompetingOwnerCopy::copy(owner);
    // An owner without copy gives a bare widget, with no title and no buttons, so a caller that
    // wants a usable page has to come with an owner that has copy.
    if (!copy)
        return new QWidget;
    auto* content = new QWidget;
    auto* layout = contentStack(content, 12);
    layout->addWidget(text(copy->openingLine, QRVNTheme::body));
    layout->addWidget(text(copy->ownershipLine, QRVNTheme::body));
    layout->addWidget(text(copy->recommendation, QRVNTheme::heading));
    if (copy->uninstallLink) {
        auto* label = new ThemedText(QObject::tr("How to remove an old Python setup"),
                                     QRVNTheme::bodySmall, QRVNTheme::blue);
        label->setSingleLine(true);
        label->setCursor(Qt::PointingHandCursor);
        auto* link =
            new FeldrakeLink(QUrl(QString::fromStdString(*copy->uninstallLink)),
                             FeldrakeLinks::Role::inScreen, label, view.environment().links);
        link->setObjectName(QStringLiteral("competing-owner-uninstall-link"));
        layout->addWidget(link, 0, Qt::AlignLeft);
    }
    SetupFlowModel& model = view.model();
    // A local copy, captured by value below: the click comes long after this function has
    // returned, when a reference to the local would dangle. The model belongs to the view and can
    // be captured by reference.
    const AppServices services = view.environment().services;
    // These two actions are not wrapped in `guarded` and the page has no shield, unlike the
    // readiness and login-shell pages.
    layout->addWidget(buttonRow({
        button(QObject::tr("Quit without changes"), CrayonButton::Style::secondary,
               "competing-owner-cancel", [&model] { model.cancelAtCompetingOwner(); }),
        button(QObject::tr("Install Python with uv"), CrayonButton::Style::primary,
               "competing-owner-continue",
               [&model, services] { model.continuePastCompetingOwner(services); }),
    }));

    ScreenScaffold::Options options;
    options.title = QString::fromStdString(copy->headline);
    options.largeTitle = true;
    options.showsArticleLink = true; // the edition's troubleshooting page
    return new ScreenScaffold(std::move(options), content, view.environment().links);
}

QWidget* readinessWarningScreen(SetupWorkflowView& view,
                                const SetupFlowModel::ReadinessWarning& warning) {
    // Headline, body, button labels and the optional article all come from this one value, so a
    // new kind of warning needs no change to the layout here.
    const auto screen = PreStageScreens::readinessScreen(warning, ProductConfig::current().urls);
    SetupFlowModel& model = view.model();
    AppNavigation& navigation = view.navigation();

    auto* content = new QWidget;
    auto* layout = contentStack(content, 12);
    auto* row = buttonRow({
        button(QString::fromStdString(screen.copy.continueLabel), CrayonButton::Style::primary,
               "readiness-continue",
               guarded(model, [&model] { model.continuePastReadinessWarning(); })),
        button(QString::fromStdString(screen.copy.stopLabel), CrayonButton::Style::secondary,
               "readiness-stop",
               guarded(model,
                       [&model, &navigation] {
                           // The order matters: the model is told to stop and its pending warnings
                           // are emptied before the navigation changes, because emptying the path
                           // takes down this screen and the button whose action is still running.
                           model.stopAtReadinessWarning();
                           model.pendingReadiness.clear();
                           // Back to the welcome screen; this screen goes.
                           navigation.setPath({});
                       })),
    });
    // Takes back the 4 points `buttonRow` leaves under a text: here the row is the first thing in
    // the content, as the body text goes into the scaffold's explainer.
    row->layout()->setContentsMargins(0, 0, 0, 0);
    row->setObjectName(QStringLiteral("readiness-buttons"));
    // The shield covers just the row, so the scaffold's article link is outside it. The `guarded`
    // actions above are the second layer.
    guardWithModelClicks(row, model);
    layout->addWidget(row);

    ScreenScaffold::Options options;
    options.title = QString::fromStdString(screen.copy.headline);
    options.largeTitle = true;
    options.explainer = QString::fromStdString(screen.copy.body);
    // A warning without an article shows no link at all, rather than falling back on the
    // scaffold's default page.
    options.showsArticleLink = screen.articleURL.has_value();
    if (screen.articleURL)
        options.articleURL = QUrl(QString::fromStdString(*screen.articleURL));
    return new ScreenScaffold(std::move(options), content, view.environment().links);
}

QWidget* loginShellNoticeScreen(SetupWorkflowView& view) {
    SetupFlowModel& model = view.model();
    // Read once, when the page is built: later changes in the model do not alter the text or the
    // choice of buttons on this page.
    const auto notice = PreStageScreens::loginShellNotice(model);

    auto* content = new QWidget;
    auto* layout = contentStack(content, 12);
    auto* body = themedLabel(QString::fromStdString(notice.body), QRVNTheme::body, QRVNTheme::ink);
    body->setObjectName(QStringLiteral("login-shell-body"));
    layout->addWidget(body);
    if (notice.ownSettings) {
        auto* own = themedLabel(QString::fromStdString(*notice.ownSettings), QRVNTheme::body,
                                QRVNTheme::ink, Qt::MarkdownText);
        own->setObjectName(QStringLiteral("login-shell-own-settings"));
        layout->addWidget(own);
    }
    // With `switchOrKeep` the user gets two buttons, the switch to zsh as the primary one. Any
    // other value gives a lone Continue, so a new value added to the enum would land there too.
    if (notice.buttons == PreStageScreens::LoginShellButtons::switchOrKeep) {
        // The label comes from the remediation itself, so the button and the remediation's name
        // cannot drift apart.
        const QString switchLabel =
            QString::fromStdString(SetupRemediation::switchLoginShellToZsh().displayLabel());
        layout->addWidget(buttonRow({
            button(switchLabel, CrayonButton::Style::primary, "login-shell-switch",
                   guarded(model, [&model] { model.startZshSwitch(); })),
            button(QObject::tr("Keep bash"), CrayonButton::Style::secondary, "login-shell-keep",
                   guarded(model, [&model] { model.keepBashAtLoginShellNotice(); })),
        }));
    } else {
        layout->addWidget(buttonRow({
            button(QObject::tr("Continue"), CrayonButton::Style::primary, "login-shell-continue",
                   guarded(model, [&model] { model.continueFromLoginShellNotice(); })),
        }));
    }
    // Here the shield lies over the whole content, so while the guard is up the texts cannot be
    // selected with the mouse either.
    guardWithModelClicks(content, model);

    ScreenScaffold::Options options;
    // The length is passed along with the data, so nothing depends on a terminating zero.
    options.title = QString::fromUtf8(PreStageScreens::loginShellTitle.data(),
                                      qsizetype(PreStageScreens::loginShellTitle.size()));
    options.largeTitle = true;
    options.showsArticleLink = true;
    options.articleURL = QUrl(
        QString::fromStdString(articleAddress(ProductConfig::current().urls.articleBase,
                                              std::string(PreStageScreens::loginShellGuidePath))));
    return new ScreenScaffold(std::move(options), content, view.environment().links);
}

QWidget* brewHousekeepingScreen(SetupWorkflowView& view) {
    SetupFlowModel& model = view.model();
    WorkflowSelections& selections = view.selections();
    // The Continue button and the Return key share this closure, so both routes do the same. It
    // reads the tick and the index's age when pressed, not when the page is built: ticking the box
    // and then pressing Return passes true, and unticking it again first passes false.
    const auto proceed = [&model, &selections] {
        model.chooseBrewIndexRefresh(
            selections.brewHousekeepingAccepted,
            PreStageScreens::housekeepingAgeHours(model.brewIndexStaleAge));
    };

    auto* content = new QWidget;
    auto* layout = contentStack(content, 14);

    auto* choice = new QWidget;
    auto* choiceLayout = contentStack(choice, 2);
    auto* box = new ThemedCheckBox(QObject::tr("Refresh the list first"), QRVNTheme::body);
    box->setObjectName(QStringLiteral("refresh-brew-index"));
    // The choice is kept in the view's selections, not in the box, so a page that is built again
    // starts with the tick the user left. The box is set before the signal is connected, so this
    // first value is not written back.
    box->setChecked(selections.brewHousekeepingAccepted);
    QObject::connect(box, &QCheckBox::toggled, box,
                     [&selections](bool on) { selections.brewHousekeepingAccepted = on; });
    // As wide as its label: a click beside the label does not tick it.
    choiceLayout->addWidget(box, 0, Qt::AlignLeft);
    auto* note =
        new ThemedText(QObject::tr("Takes a few minutes. Nothing already installed is changed."),
                       QRVNTheme::caption, QRVNTheme::inkSecondary);
    note->setObjectName(QStringLiteral("refresh-brew-index-note"));
    // Indents the note by the check box's label inset, so it lines up with the label and not with
    // the box.
    note->setContentsMargins(ThemedCheckBox::kLabelInset, 0, 0, 0);
    choiceLayout->addWidget(note);
    layout->addWidget(choice);

    auto* tidy = new QWidget;
    auto* tidyLayout = contentStack(tidy, 6);
    tidyLayout->addWidget(
        new ThemedText(QObject::tr("Keeping Homebrew tidy"), QRVNTheme::label, QRVNTheme::ink));
    tidyLayout->addWidget(new ThemedText(
        QObject::tr("For later: commands you can type in a terminal to keep Homebrew tidy. You "
                    "don't need them today."),
        QRVNTheme::bodySmall, QRVNTheme::inkSecondary));
    for (const auto& entry : PreStageScreens::housekeepingCommands) {
        const QString command =
            QString::fromUtf8(entry.command.data(), qsizetype(entry.command.size()));
        auto* row = new QWidget;
        // The row is named after its command, which tells the rows apart; the labels inside share
        // one name.
        row->setObjectName(command);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* commandText = themedLabel(command, QRVNTheme::code, QRVNTheme::ink);
        commandText->setObjectName(QStringLiteral("housekeeping-command"));
        commandText->setWordWrap(false);
        // One fixed width without wrapping makes the descriptions start at the same place in each
        // row; the stretch of 1 gives them the rest of the width.
        commandText->setFixedWidth(130);
        rowLayout->addWidget(commandText, 0, Qt::AlignTop);
        rowLayout->addWidget(new ThemedText(QString::fromUtf8(entry.description.data(),
                                                              qsizetype(entry.description.size())),
                                            QRVNTheme::caption, QRVNTheme::inkSecondary),
                             1, Qt::AlignTop);
        tidyLayout->addWidget(row);
    }
    layout->addWidget(tidy);

    auto* proceedButton = button(QObject::tr("Continue"), CrayonButton::Style::primary,
                                 "brew-housekeeping-continue", proceed);
    layout->addWidget(proceedButton, 0, Qt::AlignLeft);

    ScreenScaffold::Options options;
    options.title = QString::fromUtf8(PreStageScreens::housekeepingTitle.data(),
                                      qsizetype(PreStageScreens::housekeepingTitle.size()));
    options.largeTitle = true;
    options.explainer =
        QString::fromStdString(PreStageScreens::housekeepingExplainer(model.brewIndexStaleAge));
    options.showsArticleLink = true;
    options.articleURL =
        QUrl(QString::fromStdString(ProductConfig::current().urls.homebrewHousekeeping));
    auto* scaffold = new ScreenScaffold(std::move(options), content, view.environment().links);
    // The scaffold goes inside the page that handles Return, so the outer widget is the one to
    // return; handing back the scaffold would lose the key.
    return new DefaultActionPage(scaffold, proceed);
}

} // namespace qrvn
