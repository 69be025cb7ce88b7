// The chosen-apps summary: one line per app the user chose, installed (with an open button) or
// not installed (with a button to its download page when there is one), then Continue.
#include "flow/AppResults.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"
#include "views/QRVNTheme.h"
#include "views/StageContent.h"
#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace qrvn {

namespace {

using Result = SpineRenderPolicy::ChosenAppResult;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

ThemedText* categoryLine(const Result& result) {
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

    ThemedText* name = nullptr;
    if (result.openAppName) {
        // A long name wraps rather than pushing the button past the card's edge.
        name = new ThemedText(qs(result.name), QRVNTheme::body, QRVNTheme::ink);
        name->setObjectName(qs("chosen-name-" + result.slug));
    } else {
        // Wraps onto as many lines as it needs instead of being cut short.
        name = new ThemedText(qs(fillNameFormat(copy.failedLineFormat, result.name)),
                              QRVNTheme::body, QRVNTheme::ink);
        name->setObjectName(qs("chosen-failed-" + result.slug));
    }
    layout->addWidget(name, 0, Qt::AlignTop);
    ThemedText* category = categoryLine(result);
    if (category)
        layout->addWidget(category, 0, Qt::AlignTop);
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
    // Every part on the first line's baseline: the lower baselines set the line, the others
    // move down to it.
    std::vector<std::pair<QWidget*, int>> parts{{name, name->firstBaseline()}};
    if (category)
        parts.emplace_back(category, category->firstBaseline());
    if (button) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(button);
        layout->addWidget(holder, 0, Qt::AlignTop);
        parts.emplace_back(holder, button->titleBaseline());
    }
    int line = 0;
    for (const auto& [part, baseline] : parts)
        line = std::max(line, baseline);
    for (const auto& [part, baseline] : parts)
        part->setContentsMargins(0, line - baseline, 0, 0);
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
    layout->addWidget(stageActionsOf({next}));
    return summary;
}

} // namespace qrvn
