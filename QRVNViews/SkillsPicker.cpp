/*
 * Builds one row per skill in the constructor, then keeps those widgets and rewrites their state
 * and detail from the model. The ticks live in the workflow's selections and not in the rows, so a
 * click changes the set of slugs and the row follows at the next refresh. Clicks and the model's
 * changes both end in refresh, which works out the skills state anew, as addSelected does before
 * it starts an install.
 */
#include "views/SkillsPicker.h"

#include "flow/StagePickers.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"
#include "views/PickerParts.h"

#include <QVBoxLayout>

namespace qrvn {

namespace {

CheckRow::State rowState(StagePickers::RowState state) {
    switch (state) {
    case StagePickers::RowState::checked:
        return CheckRow::State::checked;
    case StagePickers::RowState::unavailable:
        return CheckRow::State::unavailable;
    case StagePickers::RowState::unchecked:
        break;
    }
    return CheckRow::State::unchecked;
}

StagePickers::SkillsState currentState(const StageContext& context) {
    return StagePickers::skillsState(context.model().currentSession,
                                     context.profile.hasDeveloperTooling(), context.services().fs);
}

} // namespace

SkillsPicker::SkillsPicker(const StageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("skills-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const auto state = currentState(context_);
    auto& selections = context_.selections();
    // The selections belong to the workflow screen while the picker is built afresh with its
    // stage, so without this flag a redraw would put back a seeded tick the user had cleared.
    if (!selections.didSeedSkills) {
        selections.didSeedSkills = true;
        for (const auto& slug : StagePickers::seededSkills(state))
            selections.selectedSkills.insert(slug);
    }

    auto* card = new GroupCard(std::nullopt);
    for (const auto& skill : state.skills) {
        CheckRow::Content content;
        content.title = QString::fromStdString(skill.displayName);
        content.fillWidth = true;
        content.action = [this, slug = skill.slug] {
            auto& selected = context_.selections().selectedSkills;
            // erase returns how many entries it removed: 0 means the skill was not ticked, so it
            // is inserted, and 1 means this click has just cleared it.
            if (!selected.erase(slug))
                selected.insert(slug);
            afterThisTurn(this, [this] { refresh(); }); // the row is redrawn after its click
        };
        auto* row = new CheckRow(std::move(content));
        row->setObjectName(QString::fromStdString("skill-" + skill.slug));
        card->addContent(row);
        rows_.emplace(skill.slug, row);
    }
    layout->addWidget(card);
    layout->addWidget(PickerParts::guideLink(context_, "ai/skills/directories",
                                             QStringLiteral("Browse lists of more skills →")),
                      0, Qt::AlignLeft);

    layout->addWidget(PickerParts::addSelectedRow(
        context_, QStringLiteral("add-skills"), [this] { addSelected(); }, addButton_));

    subscription_ = context_.model().observers.subscribe([this](FlowProperty property) {
        if (property == FlowProperty::pendingInstall || property == FlowProperty::probes ||
            property == FlowProperty::profile)
            refresh();
    });
    // This first pass gives the rows their state and detail. It must come after addSelectedRow,
    // which sets addButton_, because refresh uses that pointer.
    refresh();
}

void SkillsPicker::refresh() {
    const auto state = currentState(context_);
    const auto& selected = context_.selections().selectedSkills;
    const auto& installed = context_.model().installedSkillSlugsThisRun;
    for (const auto& skill : state.skills) {
        const auto found = rows_.find(skill.slug);
        // Rows are made once, so a skill that enters the state later has none and is passed over.
        if (found == rows_.end())
            continue;
        const auto row = StagePickers::skillRow(state, skill, selected, installed);
        // Starting from the row's present content keeps its title, width and click action.
        auto content = found->second->content();
        content.state = rowState(row.state);
        content.detail = QString::fromStdString(row.detail);
        found->second->setContent(std::move(content));
    }
    addButton_->setEnabled(!StagePickers::skillsToInstall(state, selected, installed).empty());
}

void SkillsPicker::addSelected() {
    const auto state = currentState(context_);
    const auto& selected = context_.selections().selectedSkills;
    const auto toInstall =
        StagePickers::skillsToInstall(state, selected, context_.model().installedSkillSlugsThisRun);
    // The method is public and can be called while the button is disabled, so an empty list ends
    // here, before a selection is applied or an install started.
    if (toInstall.empty())
        return;
    applySelection(context_, TelemetryEvents::CategoryChoiceAction::install);
    PickerParts::startInstall(context_, StagePickers::skillsInstall(toInstall));
}

QWidget* skillsPicker(const StageContext& context) {
    return new SkillsPicker(context);
}

} // namespace qrvn
