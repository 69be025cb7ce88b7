// The languages picker: one tick row per language with what the Mac already has, and
// "Install selected languages" with the stage's Skip under them.
#include "flow/StageSelections.h"
#include "model/QRVNLanguageRemediations.h"
#include "probing/LanguageDetector.h"
#include "support/RawValue.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace qrvn {

namespace {

// Pairs a language with the finding taken once while the picker is built, so a redraw changes the
// tick without probing the Mac again. `row` turns null by itself when Qt deletes the widget, which
// is why the redraw tests it first.
struct LanguageRow {
    QRVNLanguage language;
    RuntimeFinding finding;
    QPointer<CheckRow> row;
};

// The rows and the install button, redrawn from the selections after every toggle.
struct LanguagesState {
    std::vector<LanguageRow> rows;
    QPointer<CrayonButton> install;
};

CheckRow::Content languageRowContent(const StageContext& context, const LanguageRow& entry,
                                     std::function<void()> toggle) {
    // The finding is tested before the selection: a language already set up shows as unavailable
    // even if it is in `selectedLanguages`. For the others the tick mirrors membership in that
    // set, which is the single source of truth; the row keeps no tick of its own.
    const LanguageRowStatus status = languageRowStatus(entry.finding);
    const std::string raw(rawValue(entry.language));
    CheckRow::Content content;
    content.state = status == LanguageRowStatus::alreadySetUp ? CheckRow::State::unavailable
                    : context.selections().selectedLanguages.contains(entry.language)
                        ? CheckRow::State::checked
                        : CheckRow::State::unchecked;
    content.title = QString::fromUtf8(displayName(entry.language));
    content.subtitle = QString::fromUtf8(blurb(entry.language));
    if (const auto note = LanguageDetector::statusNote(entry.finding))
        content.detail = QString::fromStdString(*note);
    content.detailStyle = status == LanguageRowStatus::managedElsewhere ? CheckRow::Detail::caution
                                                                        : CheckRow::Detail::normal;
    content.detailAccessibilityIdentifier = QString::fromStdString("lang-note-" + raw);
    content.fillWidth = true;
    content.action = std::move(toggle);
    return content;
}

// Rebuilds each row's content, its click action included, and then the button. Each action ends by
// queuing another call of this function, so the rows stay in step with the selections.
void refreshLanguages(const StageContext& context, const std::shared_ptr<LanguagesState>& state) {
    for (const auto& entry : state->rows) {
        if (!entry.row)
            continue;
        // The action must not own the state: it may still be held by a row after the picker has
        // let the state go, and then `lock()` fails and the redraw is dropped.
        const std::weak_ptr<LanguagesState> weak = state;
        const QRVNLanguage language = entry.language;
        entry.row->setContent(languageRowContent(context, entry, [context, weak, language] {
            auto& chosen = context.selections().selectedLanguages;
            // `erase` returns how many elements it removed, so one call both tests and unticks: 1
            // means the language was ticked and is now gone, 0 means it was absent and gets
            // inserted.
            if (!chosen.erase(language))
                chosen.insert(language);
            // The redraw replaces the very action that is running here, so it has to wait until
            // this call has returned. The install button is the owner that bounds the wait; with
            // the button or the state gone, the toggle still counts but nothing is redrawn.
            if (const auto locked = weak.lock(); locked && locked->install)
                afterThisTurn(locked->install, [context, weak] {
                    // Locked a second time because the state can disappear between the click and
                    // the queued work.
                    if (const auto alive = weak.lock())
                        refreshLanguages(context, alive);
                });
        }));
    }
    if (state->install)
        state->install->setEnabled(!context.selections().selectedLanguages.empty());
}

void installSelectedLanguages(const StageContext& context) {
    SetupFlowModel& model = context.model();
    if (model.pendingInstall.get())
        return; // one install at a time
    // A copy, so the languages recorded below and the remedies come from one fixed set, whatever
    // the later calls do to the selections.
    const std::set<QRVNLanguage> chosen = context.selections().selectedLanguages;
    if (chosen.empty())
        return;
    // Merges into the set shared across the process, under its lock, rather than replacing it:
    // with {A} recorded and {A, B} chosen, the result is {A, B}.
    context.environment().collaborators.processWide->chosenLanguages.withLock(
        [&](std::set<QRVNLanguage>& languages) { languages.insert(chosen.begin(), chosen.end()); });
    auto remedies = remediations(chosen, model.brewIndexRefreshAccepted);
    applySelection(context, TelemetryEvents::CategoryChoiceAction::install);
    startPendingInstall(model, languagesPendingInstall(std::move(remedies)));
}

} // namespace

QWidget* languagesPicker(const StageContext& context) {
    auto* picker = new QWidget;
    picker->setObjectName("languages-picker");
    auto* column = leadingColumn(picker, 12);
    auto* card = new GroupCard(std::nullopt);
    column->addWidget(card);

    auto state = std::make_shared<LanguagesState>();
    const LanguageDetector detector{context.services().fs};
    for (QRVNLanguage language : allLanguages()) {
        // Created empty; the `refreshLanguages` call at the end of the build gives it title, state
        // and action.
        auto* row = new CheckRow({});
        row->setObjectName(QString::fromStdString("lang-" + std::string(rawValue(language))));
        card->addContent(row);
        state->rows.push_back({language, detector.detect(language), row});
    }
    auto* install = new CrayonButton("Install selected languages", CrayonButton::Style::primary,
                                     CrayonButton::Size::regular, false, std::nullopt,
                                     [context] { installSelectedLanguages(context); });
    install->setObjectName("install-languages");
    // Has to be stored before that first refresh, which otherwise skips the button and leaves its
    // enabled state unrelated to the selections.
    state->install = install;
    column->addWidget(stageActionsOf({install, stageSkipOrDone(context)}));
    refreshLanguages(context, state);
    // The rows' actions hold the state weakly; the picker keeps it alive.
    keepAlive(picker, state);
    return picker;
}

} // namespace qrvn
