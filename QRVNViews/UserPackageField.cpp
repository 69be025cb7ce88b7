/*
 * Keeps a text editor for a package name in step with the workflow screen's selections and the
 * model's install results. Typing writes the text to the selections and calls refresh, which
 * validates it, shows or hides the refusal and switches the button; a change in the model's
 * results calls the same refresh, which then also rebuilds the rows. The button and Return both
 * end in install. Focus is followed through an event filter on the editor, and focusPending_
 * carries a claim to the focus over the times the editor is hidden or disabled.
 */
#include "views/UserPackageField.h"

#include "flow/StagePickers.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/InstallList.h"
#include "views/PickerParts.h"
#include "views/QRVNTheme.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace qrvn {

UserPackageField::UserPackageField(const StageContext& context, StageKind::UserPackageInstall kind,
                                   QWidget* parent)
    : QWidget(parent), context_(context), view_(&context.view), kind_(std::move(kind)) {
    setObjectName(QStringLiteral("user-package"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* resultsBox = new QWidget;
    results_ = new QVBoxLayout(resultsBox);
    results_->setContentsMargins(0, 0, 0, 0);
    results_->setSpacing(6);
    layout->addWidget(resultsBox);

    field_ = PickerParts::textField(QString::fromStdString(kind_.placeholder),
                                    QStringLiteral("user-package-field"));
    layout->addWidget(field_, 0, Qt::AlignLeft);

    auto* rejection = new ThemedText({}, QRVNTheme::caption, QRVNTheme::amber);
    rejection->setObjectName(QStringLiteral("user-package-rejection"));
    rejection_ = rejection;
    layout->addWidget(rejection_);

    auto* buttons = new QWidget;
    buttons->setObjectName(QString::fromLatin1(kStageActionsName));
    auto* wrap = new CrayonWrap(12, 12, buttons);
    button_ =
        new CrayonButton(QString::fromStdString(kind_.buttonTitle), CrayonButton::Style::primary,
                         CrayonButton::Size::regular, false, std::nullopt, [this] { install(); });
    button_->setObjectName(QString::fromStdString(kind_.accessibilityID));
    wrap->addWidget(button_);
    // A box of its own keeps the place beside the button while rebuildResults swaps the widget
    // inside it.
    auto* skipBox = new QWidget;
    skipSlot_ = new QVBoxLayout(skipBox);
    skipSlot_->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(skipBox);
    layout->addWidget(buttons);

    if (const auto& browse = ProductConfig::current().spinePolicy.userPackageBrowseLink) {
        auto* link = new FeldrakeLink(QUrl(QString::fromStdString(browse->url)),
                                      FeldrakeLinks::Role::inScreen,
                                      PickerParts::text(QString::fromStdString(browse->title),
                                                        QRVNTheme::caption, QRVNTheme::blue),
                                      context_.links());
        link->setObjectName(QStringLiteral("user-package-browse"));
        layout->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addWidget(PickerParts::text(QString::fromStdString(kind_.hint), QRVNTheme::caption,
                                        QRVNTheme::inkSecondary));

    // The editor outlives every redraw: its text, caret and focus are restored, not rebuilt.
    auto& selections = context_.selections();
    // Text and caret are restored before the signals are connected. setText moves the caret to the
    // end, and a connected handler would write that position over the saved one before the next
    // line reads it.
    field_->setText(QString::fromStdString(selections.userPackageText));
    field_->setCursorPosition(selections.userPackageCaret);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        context_.selections().userPackageText = text.toStdString();
        refresh();
    });
    connect(field_, &QLineEdit::cursorPositionChanged, this,
            [this](int, int now) { context_.selections().userPackageCaret = now; });
    connect(field_, &QLineEdit::returnPressed, this, &UserPackageField::install);

    subscription_ = context_.model().observers.subscribe([this](FlowProperty property) {
        if (property == FlowProperty::userPackageResults)
            refresh();
    });
    // Runs after the connections, because a result that arrived while no page was drawn makes
    // refresh clear the field, and the cleared text must reach the selections through textChanged.
    refresh();
    if (selections.userPackageFieldFocused)
        focusField();
}

void UserPackageField::focusField() {
    // A page drawn anew is not on screen yet, and the page takes no focus under the install
    // panel or while the click guard is up: the focus then waits for both.
    if (field_->isVisible() && field_->isEnabled())
        field_->setFocus(Qt::OtherFocusReason);
    else
        focusPending_ = true;
}

// The flag is taken down before the call, since focusField raises it again when the field is on
// screen but still disabled; the EnabledChange case of eventFilter then finishes the job.
void UserPackageField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(focusPending_, false))
        focusField();
}

// Watches the editor without consuming its events. Qt deletes child widgets in ~QWidget, after the
// derived destructor has run, so by then the cast of view_ fails and the selections are left
// alone.
bool UserPackageField::eventFilter(QObject* watched, QEvent* event) {
    // While the workflow view is torn down its own part is already gone: nothing to record.
    if (watched != field_ || !qobject_cast<SetupWorkflowView*>(view_))
        return QWidget::eventFilter(watched, event);
    auto& focused = context_.selections().userPackageFieldFocused;
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (focusPending_ && field_->isEnabled() && field_->isVisible()) {
            focusPending_ = false;
            field_->setFocus(Qt::OtherFocusReason);
        }
        break;
    case QEvent::FocusIn:
        focused = true;
        break;
    case QEvent::FocusOut: {
        // Only the user takes the focus away. A field disabled (the install panel, the click
        // guard) or hidden (its page drawn anew), or a window gone to the back, keeps its claim
        // and takes the focus back once it can.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A field that loses the focus by being disabled leaves the saved flag as it was and only
        // notes that the focus is owed; a click or Tab to another widget gives the claim up.
        if (!field_->isEnabled() || !field_->isVisible())
            focusPending_ = focused;
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            focused = false;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the result rows and the Skip or Done widget. takeAt hands over the layout item only, so
// the item is deleted here and its widget separately.
void UserPackageField::rebuildResults() {
    while (auto* item = results_->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const auto& line : context_.model().userPackageResults.get()) {
        auto* row =
            new StatusRow(line.succeeded ? StatusTile::State::ready : StatusTile::State::failed,
                          QString::fromStdString(line.name), std::nullopt);
        row->setObjectName(QString::fromStdString("user-package-result-" + line.name));
        results_->addWidget(row);
    }
    // The old widget stays a child of the box until the event loop deletes it, so it is hidden at
    // once to keep it from showing together with its successor.
    while (auto* item = skipSlot_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // it may be running the click that changed the results
        }
        delete item;
    }
    skipSlot_->addWidget(stageSkipOrDone(context_));
}

// Brings rows, refusal and button in line with the model and the saved text. It may be called at
// any time and can re-enter itself through the clear below.
void UserPackageField::refresh() {
    auto& selections = context_.selections();
    const auto count = context_.model().userPackageResults->size();
    // With 1 result seen and 2 in the model, an install has finished: the rows are rebuilt and the
    // field is emptied. With 2 seen and 2 present on a new page, only the empty skip slot asks for
    // a rebuild, and the typed text stays.
    if (count != selections.userPackageResultsSeen || skipSlot_->count() == 0) {
        const bool arrived = count != selections.userPackageResultsSeen;
        // Stored before the field is cleared: clear emits textChanged, which calls refresh again,
        // and that inner call must find the count already seen or it would take the result for a
        // new one.
        selections.userPackageResultsSeen = count;
        rebuildResults();
        if (arrived) {
            // A finished install: an empty field with the focus, ready for the next name.
            selections.userPackageFieldFocused = true;
            field_->clear();
            focusField();
        }
    }
    // Read after the clear above, so a finished install is judged by the emptied text.
    const std::string text = selections.userPackageText;
    const auto result = UserPackageInput::validate(text);
    auto* rejection = static_cast<ThemedText*>(rejection_);
    if (StagePickers::showsUserPackageRejection(result, text)) {
        rejection->setText(
            QString::fromStdString(result.as<UserPackageInput::Result::Rejected>()->reason));
        rejection->show();
    } else {
        rejection->setText({});
        rejection->hide();
    }
    button_->setEnabled(result.as<UserPackageInput::Result::Accepted>() != nullptr);
}

// Validates the saved text again, because Return reaches this even while the button is disabled.
void UserPackageField::install() {
    auto install = StagePickers::userPackageInstall(
        UserPackageInput::validate(context_.selections().userPackageText));
    if (!install)
        return;
    // However the install was started, the field has the focus once its panel closes.
    context_.selections().userPackageFieldFocused = true;
    // Set by hand because a click on the button may already have taken the focus from the field,
    // and a field without the focus gets no FocusOut when it is disabled.
    focusPending_ = true;
    context_.model().recordUserPackageOffer();
    PickerParts::startInstall(context_, std::move(*install));
}

// The widget is made without a parent, so it is the caller's to place or delete.
QWidget* userPackageContent(const StageContext& context,
                            const StageKind::UserPackageInstall& kind) {
    return new UserPackageField(context, kind);
}

} // namespace qrvn
