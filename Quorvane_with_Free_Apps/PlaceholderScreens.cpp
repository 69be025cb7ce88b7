/*
 * Builds four plain pages as free-standing widgets: a heading, on one of them a paragraph, and one
 * primary button, stacked in a column. A shared helper makes the page with its heading and hands
 * back the column, to which the factories add the rest, ending with a stretch that keeps the
 * content at the top. The pages have no parent, so the caller must place or delete them. A
 * button's action comes from the caller, except on the welcome page, which pushes the workflow
 * itself.
 */
#include "PlaceholderScreens.h"

#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// `column` is an out parameter: the layout belongs to the returned widget and is valid only as
// long as that widget lives. A null `titleName` leaves the heading without an object name.
QWidget* page(const QString& title, const char* titleName, QVBoxLayout*& column) {
    auto* widget = new QWidget;
    column = new QVBoxLayout(widget);
    column->setContentsMargins(48, 44, 48, 26);
    column->setSpacing(20);
    auto* heading = new ThemedText(title, QRVNTheme::largeTitle, QRVNTheme::ink);
    if (titleName)
        heading->setObjectName(QString::fromLatin1(titleName));
    column->addWidget(heading);
    return widget;
}

CrayonButton* primaryButton(const QString& title, const char* name, std::function<void()> action) {
    auto* button =
        new CrayonButton(title, CrayonButton::Style::primary, CrayonButton::Size::regular, true,
                         std::nullopt, std::move(action));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Return and Enter activate `button` anywhere in `page`, as a window's default button does.
void makeDefault(CrayonButton* button, QWidget* page) {
    button->setDefault(true);
    // Return and keypad Enter are different keys in Qt, so two shortcuts are made. They belong to
    // the page and fire only while it or a child of it has the focus.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
}

} // namespace

QWidget* makeConsentPlaceholder(std::function<void()> onContinue) {
    QVBoxLayout* column = nullptr;
    QWidget* widget = page(QStringLiteral("Welcome"), nullptr, column);
    auto* button =
        primaryButton(QStringLiteral("Continue"), "consent-continue", std::move(onContinue));
    makeDefault(button, widget);
    column->addWidget(button, 0, Qt::AlignLeft);
    column->addStretch();
    return widget;
}

QWidget* makeAppleSiliconRequiredPlaceholder(std::function<void()> quit) {
    QVBoxLayout* column = nullptr;
    QWidget* widget =
        page(QStringLiteral("This Mac needs Apple silicon"), "apple-silicon-required", column);
    column->addWidget(primaryButton(QStringLiteral("Quit"), "apple-silicon-quit", std::move(quit)),
                      0, Qt::AlignLeft);
    column->addStretch();
    return widget;
}

QWidget* makeMacOSUpgradeRequiredPlaceholder(int macOSMajor, std::function<void()> quit) {
    QVBoxLayout* column = nullptr;
    // A major of 14 gives the heading "This Mac has macOS 14".
    QWidget* widget = page(QStringLiteral("This Mac has macOS %1").arg(macOSMajor),
                           "macos-upgrade-required", column);
    column->addWidget(primaryButton(QStringLiteral("Quit"), "macos-upgrade-quit", std::move(quit)),
                      0, Qt::AlignLeft);
    column->addStretch();
    return widget;
}

// The button keeps a reference to `navigation`, which must therefore outlive the page.
QWidget* makeWelcomePlaceholder(AppNavigation& navigation) {
    const ProductConfig config = ProductConfig::current();
    QVBoxLayout* column = nullptr;
    const ProductCopy& copy = config.copy;
    // Only an absent headline falls back to the display name; one that is set is used even when
    // empty.
    QWidget* widget = page(
        QString::fromStdString(copy.welcomeHeadline.value_or(config.displayName)), nullptr, column);
    if (!copy.welcomeExplainer.empty()) {
        auto* explainer = new ThemedText(QString::fromStdString(copy.welcomeExplainer),
                                         QRVNTheme::body, QRVNTheme::inkSecondary);
        explainer->setMaximumWidth(660);
        column->addWidget(explainer);
    }
    // Pushes only onto an empty path: a second click must not open a second workflow.
    auto* button = primaryButton(QString::fromStdString(copy.primaryCTA), "welcome-diagnose-button",
                                 [&navigation] {
                                     if (navigation.path().empty())
                                         navigation.append(Screen::setupWorkflow);
                                 });
    makeDefault(button, widget);
    column->addWidget(button, 0, Qt::AlignLeft);
    column->addStretch();
    return widget;
}

} // namespace qrvn
