// The chosen-apps summary: one line per app the user chose, installed (with an open button) or
// not installed (with a button to its download page when there is one), then Continue.
#include "flow/AppResults.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/GroupCard.h"
#include "views/QRVNTheme.h"
#include "views/StageContent.h"
#include "views/ThemedText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qrvn {

namespace {

using Result = SpineRenderPolicy::ChosenAppResult;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QWidget* categoryLine(const Result& result) {
    if (!result.category)
        return nullptr;
    auto* line = new ThemedText(qs(*result.category), QRVNTheme::caption, QRVNTheme::inkSecondary);
    line->setObjectName(qs("chosen-category-" + result.slug));
    return line;
}

QWidget* chosenAppRow(const StageContext& context, const SpineRenderPolicy::ChosenAppsCopy& copy,
                      const Result& result) {
    auto* row = new QWidget;
    row->setObjectName(qs("chosen-" + result.slug));
    // One line: the name, its category beside it on the same baseline, then the button.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    if (result.openAppName) {
        // A long name wraps rather than pushing the button past the card's edge.
        auto* name = new ThemedText(qs(result.name), QRVNTheme::body, QRVNTheme::ink);
        name->setObjectName(qs("chosen-name-" + result.slug));
        layout->addWidget(name, 0, Qt::AlignTop);
    } else {
        // Wraps onto as many lines as it needs instead of being cut short.
        auto* failed = new ThemedText(qs(fillNameFormat(copy.failedLineFormat, result.name)),
                                      QRVNTheme::body, QRVNTheme::ink);
        failed->setObjectName(qs("chosen-failed-" + result.slug));
        layout->addWidget(failed, 0, Qt::AlignTop);
    }
    if (auto* category = categoryLine(result)) {
        const int drop = QFontMetrics(QRVNTheme::font(QRVNTheme::body)).ascent() -
                         QFontMetrics(QRVNTheme::font(QRVNTheme::caption)).ascent();
        category->setContentsMargins(0, std::max(drop, 0), 0, 0);
        layout->addWidget(category, 0, Qt::AlignTop);
    }
    layout->addStretch(1);

    CrayonButton* button = nullptr;
    if (result.openAppName) {
        button = new CrayonButton(
            qs(fillNameFormat(copy.openTitleFormat, result.name)), CrayonButton::Style::tertiary,
            CrayonButton::Size::chip, true, std::nullopt,
            [&view = context.view, label = result.name, bundle = *result.openAppName] {
                view.openApp({.label = label,
                              .appName = bundle,
                              .opensStartHere = false,
                              .opensFile = std::nullopt});
            });
        button->setObjectName(qs("chosen-open-" + result.slug));
    } else if (result.downloadPage) {
        button =
            new CrayonButton(qs(copy.downloadPageTitle), CrayonButton::Style::tertiary,
                             CrayonButton::Size::chip, true, std::nullopt,
                             [opener = context.services().urlOpener, page = *result.downloadPage] {
                                 if (opener)
                                     opener->open(page);
                             });
        button->setObjectName(qs("chosen-page-" + result.slug));
    }
    if (button)
        layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

} // namespace

QWidget* chosenAppsSummary(const StageContext& context,
                           std::vector<SpineRenderPolicy::ChosenAppResult> results) {
    auto* summary = new QWidget;
    summary->setObjectName(QStringLiteral("chosen-apps"));
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const auto& copy = ProductConfig::current().spinePolicy.chosenAppsCopy;
    if (!copy)
        return summary;

    if (results.empty()) {
        auto* none = new ThemedText(qs(copy->nothingChosen), QRVNTheme::body, QRVNTheme::ink);
        none->setObjectName(QStringLiteral("chosen-apps-none"));
        layout->addWidget(none);
    } else {
        auto* card = new GroupCard(std::nullopt);
        // Each row spans the card, so that its button sits at the card's trailing edge.
        for (const auto& result : results)
            card->contentLayout()->addWidget(chosenAppRow(context, *copy, result));
        layout->addWidget(card);
    }
    auto* next = new CrayonButton(
        qs(copy->continueTitle), CrayonButton::Style::primary, CrayonButton::Size::regular, true,
        std::nullopt,
        [&model = context.model(), stage = context.domainID] { model.advanceAfterStage(stage); });
    next->setObjectName(QStringLiteral("chosen-apps-continue"));
    layout->addWidget(next, 0, Qt::AlignLeft);
    return summary;
}

} // namespace qrvn
