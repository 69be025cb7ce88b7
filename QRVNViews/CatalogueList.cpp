// The multiselect stage's content: the rows (in cards by group for catalogue categories),
// "Install selected" and the stage's Skip; the rows' pre-ticking and the install action.
#include "views/CatalogueList.h"

#include "model/ProductConfig.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonGeometry.h"
#include "views/CrayonPaint.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"
#include "views/SystemAppearance.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qrvn {

// The colours are kept by address, so callers must pass ones that outlive the chip, not
// temporaries. The accessible name is set by hand because the text is painted rather than held by
// a label.
CatalogueChip::CatalogueChip(const QString& text, const ThemeColor& textColor,
                             const ThemeColor& fill, QWidget* parent)
    : QWidget(parent), text_(text), textColor_(&textColor), fill_(&fill) {
    QFont font = QRVNTheme::font(QRVNTheme::caption);
    font.setWeight(QFont::Bold);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
    Appearance::shared().repaintOnChange(this);
}

// Fractional text sizes are rounded up before the padding is added, so a text 40.2 wide gets 41
// plus the padding on both sides. The fixed size policy then holds the chip to this size.
QSize CatalogueChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) +
                     2 * kHorizontalPadding,
                 static_cast<int>(std::ceil(metrics.height())) + 2 * kVerticalPadding);
}

void CatalogueChip::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const QRectF chip = rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height rounds the ends into a capsule.
    painter.fillPath(crayonRoundedRect(chip, chip.height() / 2), tokenAt(*fill_, scheme));
    painter.setFont(font());
    painter.setPen(tokenAt(*textColor_, scheme));
    painter.drawText(
        chip.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding),
        Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
}

CatalogueChip* PriceChip(const std::string& label, const std::string& accessibilityID) {
    // Amber is the starting value, which is why its case below has nothing to assign.
    const ThemeColor* fill = &QRVNTheme::amberTint;
    switch (priceChipTint(label)) {
    case PriceTint::green:
        fill = &QRVNTheme::greenTint;
        break;
    case PriceTint::blue:
        fill = &QRVNTheme::blueTint;
        break;
    case PriceTint::amber:
        break;
    }
    auto* chip = new CatalogueChip(QString::fromStdString(label), QRVNTheme::ink, *fill);
    chip->setObjectName(QString::fromStdString(accessibilityID));
    return chip;
}

CatalogueChip* RecommendedChip(const std::string& accessibilityID) {
    auto* chip = new CatalogueChip("Recommended", QRVNTheme::blue, QRVNTheme::blueTint);
    chip->setObjectName(QString::fromStdString(accessibilityID));
    return chip;
}

namespace {

using Byid = std::map<std::string, SetupRemediation>;

// Whether a row is drawn in the list with groups (subtitle under the title, price chip) or
// without (subtitle as the detail, recommendation chip).
enum class RowForm { grouped, plain };

struct ListRow {
    CaskChoice choice;
    RowForm form;
    // Becomes null when the widget is deleted; refreshList then passes over the entry.
    QPointer<CheckRow> row;
};

// The list's rows and button, redrawn from the selections after every toggle.
struct ListState {
    std::vector<ListRow> rows;
    // The remedies that can be installed, by remediation ID. It has to be filled before the rows
    // are made, because an ID missing here marks its row as already installed.
    Byid byID;
    QPointer<CrayonButton> install;
};

// Works out a row's whole content from the selections and the remedies. The row itself is no
// source of truth: a tick shows because the ID is in selectedCasks, so changing that set and
// refreshing is enough to redraw it.
CheckRow::Content rowContent(const StageContext& context, const ListRow& entry, const Byid& byID,
                             std::function<void()> toggle) {
    const CaskChoice& choice = entry.choice;
    const bool installable = byID.contains(choice.remediationID);
    CheckRow::Content content;
    content.title = QString::fromStdString(choice.label);
    const auto subtitle =
        choice.subtitle ? std::optional(QString::fromStdString(*choice.subtitle)) : std::nullopt;
    if (entry.form == RowForm::grouped) {
        // Every grouped row takes the card's width; a price chip stands at its trailing end.
        content.subtitle = subtitle;
        content.fillWidth = true;
    } else {
        content.detail = subtitle;
        // A recommended row stays at its natural width so that its chip can follow directly after
        // it; a row without a chip fills the card.
        content.fillWidth = !choice.recommended;
    }
    if (installable) {
        content.state = context.selections().selectedCasks.contains(choice.remediationID)
                            ? CheckRow::State::checked
                            : CheckRow::State::unchecked;
    } else {
        content.state = CheckRow::State::unavailable;
        // Replaces the detail set above. A plain row that is installed therefore loses its
        // subtitle to the installed text, while a grouped row keeps its own, which sits in
        // content.subtitle.
        content.detail =
            QString::fromStdString(ProductConfig::current().spinePolicy.installedRowDetail);
        content.detailAccessibilityIdentifier =
            QString::fromStdString(choice.accessibilityID + "-installed");
    }
    content.action = std::move(toggle);
    return content;
}

// Gives every living row fresh content and a fresh toggle action, then sets the install button's
// state. The actions hold the list state weakly, so one that runs after the list is gone redraws
// nothing.
void refreshList(const StageContext& context, const std::shared_ptr<ListState>& state) {
    const std::weak_ptr<ListState> weak = state;
    for (const auto& entry : state->rows) {
        if (!entry.row)
            continue;
        // Copied so that the action owns its ID and does not refer into the rows vector.
        const std::string id = entry.choice.remediationID;
        entry.row->setContent(rowContent(context, entry, state->byID, [context, weak, id] {
            toggleChoice(context.selections().selectedCasks, id);
            // The selection changes at once, but the redraw is put off: refreshList calls
            // setContent on the row whose action is running now and would replace that action
            // under it. The state is looked up again later because the list may have gone by then.
            if (const auto locked = weak.lock(); locked && locked->install)
                afterThisTurn(locked->install, [context, weak] {
                    if (const auto alive = weak.lock())
                        refreshList(context, alive);
                });
        }));
    }
    if (state->install)
        state->install->setEnabled(
            catalogueInstallEnabled(context.selections().selectedCasks, state->byID));
}

// How far a chip sits below its row's top, so its text shares the baseline of the row's title.
int chipDrop(const CatalogueChip& chip) {
    // Lines up two baselines. With a title top of 6, a title ascent of 15 and a chip ascent of 13,
    // the chip drops by 8. A chip whose baseline already lies lower gets 0, since a negative
    // margin would be wrong here.
    const int titleTop = controlMargins().top() + CheckRow::kRingClearance;
    const int titleAscent = QFontMetrics(QRVNTheme::font(QRVNTheme::heading)).ascent();
    const int chipAscent = CatalogueChip::kVerticalPadding + QFontMetrics(chip.font()).ascent();
    return std::max(titleTop + titleAscent - chipAscent, 0);
}

// The check row of `choice`, followed by its chip when it has one.
QWidget* listRow(ListState& state, const CaskChoice& choice, RowForm form) {
    // Created empty and recorded in the state; the first refreshList fills in its title, tick and
    // action.
    auto* row = new CheckRow({});
    row->setObjectName(QString::fromStdString(choice.accessibilityID));
    state.rows.push_back({choice, form, row});
    const bool installable = state.byID.contains(choice.remediationID);
    CatalogueChip* chip = nullptr;
    // The price is left out for an installed item, whereas the recommendation chip of a plain row
    // stays whether or not it is installed. The two forms exclude each other, so a row has one
    // chip at most.
    if (form == RowForm::grouped && installable && choice.priceLabel)
        chip = PriceChip(*choice.priceLabel, choice.accessibilityID + "-price");
    else if (form == RowForm::plain && choice.recommended)
        chip = RecommendedChip(choice.accessibilityID + "-recommended");
    if (!chip)
        return row;
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    if (form == RowForm::grouped) {
        // The line spans the card, so the row wraps its subtitle at the width its height was
        // worked out for, and the price chips of a card stand in one column at its trailing
        // edge, on the first line of their row.
        QSizePolicy spans(QSizePolicy::Expanding, QSizePolicy::Preferred);
        spans.setHeightForWidth(true);
        line->setSizePolicy(spans);
        // The stretch factor hands the row the width left beside the chip, which is what pushes
        // the chips to the trailing edge.
        layout->addWidget(row, 1, Qt::AlignTop);
        auto* chipColumn = new QVBoxLayout;
        chipColumn->setContentsMargins(0, chipDrop(*chip), 0, 0);
        chipColumn->addWidget(chip);
        chipColumn->addStretch(1);
        layout->addLayout(chipColumn);
        return line;
    }
    layout->addWidget(row, 0, Qt::AlignTop);
    layout->addWidget(chip, 0, Qt::AlignTop);
    // Absorbs the spare width so that the chip stays next to its row.
    layout->addStretch(1);
    return line;
}

void installSelectedRows(const StageContext& context, const StageKind::CaskMultiselect& kind,
                         const Byid& byID) {
    SetupFlowModel& model = context.model();
    if (model.pendingInstall.get())
        return; // one install at a time
    // Works from the items of this stage, the installable remedies and the ticks together; if
    // nothing remains to install, the click has no effect.
    auto remedies = selectedCatalogueRemedies(kind.items, byID, context.selections().selectedCasks);
    if (remedies.empty())
        return;
    // Comes after both early returns, so a refused click records no install choice, and before the
    // run is started.
    applySelection(context, TelemetryEvents::CategoryChoiceAction::install);
    startPendingInstall(model, catalogueRunPendingInstall(kind, std::move(remedies)));
}

} // namespace

// Builds the stage around one shared ListState: remedies first, then the rows that look them up,
// then the button, then a first refresh that fills everything in. Pre-ticking waits until the
// content is first shown.
QWidget* caskMultiselectContent(const StageContext& context,
                                const StageKind::CaskMultiselect& kind) {
    auto state = std::make_shared<ListState>();
    state->byID = remediationsByID(context.remediations);

    auto* content = new QWidget;
    content->setObjectName("catalogue-list");
    auto* column = leadingColumn(content, 12);
    if (ProductConfig::current().spinePolicy.catalogueRows) {
        // A card per run of one group; a group coming back later is a card of its own.
        for (const auto& run : catalogueRuns(kind.items)) {
            auto* card = new GroupCard(run.group ? std::optional(QString::fromStdString(*run.group))
                                                 : std::nullopt);
            card->setObjectName(QStringLiteral("catalogue-section-%1").arg(run.position));
            for (const auto& item : run.items)
                card->addContent(listRow(*state, item, RowForm::grouped));
            column->addWidget(card);
        }
    } else {
        auto* card = new GroupCard(std::nullopt);
        card->setObjectName("catalogue-section-0");
        for (const auto& item : kind.items)
            card->addContent(listRow(*state, item, RowForm::plain));
        column->addWidget(card);
    }

    // The context and kind are captured by value because the click comes long after this
    // function's reference parameters have ended. The state is captured weakly, as in the other
    // callbacks.
    auto* install = new CrayonButton("Install selected", CrayonButton::Style::primary,
                                     CrayonButton::Size::regular, false, std::nullopt,
                                     [context, kind, weak = std::weak_ptr<ListState>(state)] {
                                         if (const auto alive = weak.lock())
                                             installSelectedRows(context, kind, alive->byID);
                                     });
    install->setObjectName(QString::fromStdString(kind.installID));
    // Must be set before the refresh below. With no button in the state, refreshList would skip
    // the enabling step and a toggle would not schedule a redraw.
    state->install = install;
    column->addWidget(stageActionsOf({install, stageSkipOrDone(context)}));
    refreshList(context, state);

    onFirstShow(content, [context, kind, weak = std::weak_ptr<ListState>(state)] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        WorkflowSelections& chosen = context.selections();
        const auto developer = context.model().developerDecision();
        // A developer decision that has not been made counts as false. The list is redrawn just
        // when seeding reports true; otherwise the rows from the first refresh stand.
        if (seedCatalogueSelection(chosen.selectedCasks, chosen.didSeedCasks, context.domainID,
                                   kind.items, alive->byID, kind.preselectsInstallable,
                                   developer && developer->first))
            refreshList(context, alive);
    });
    // Ties the state's life to the content widget. The callbacks hold it weakly, so without this
    // it would be destroyed on return: the install button would do nothing and toggles would no
    // longer redraw the rows.
    keepAlive(content, state);
    return content;
}

} // namespace qrvn
