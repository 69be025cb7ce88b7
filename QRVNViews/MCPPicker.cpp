/*
 * Builds one entry per server of the stage and keeps the widgets that change in `entries_`. The
 * ticks and typed keys live in the context's selections, not in the widgets. A tick, a key edit or
 * a change of the pending install leads to `refresh`, which derives row states, visibility and the
 * button from those selections and from the servers already configured. `addSelected` repeats the
 * same derivation at the moment of the click, reports the choice and starts the install.
 */
#include "views/MCPPicker.h"

#include "flow/StagePickers.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CatalogueList.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/FeldrakeLinks.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"
#include "views/PickerParts.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// Under the row's title.
constexpr int kIndent = CheckRow::kTitleInset;

// Returns the wrapping box, not the widget. Callers that hide an entry's part keep this box, so
// the indent disappears with its content. The trailing stretch leaves the widget at its own width
// on the left.
QWidget* indented(QWidget* widget) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(kIndent, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return box;
}

// The sign-up link of a server that takes a key: opened (https only), then reported.
QWidget* keySignupLink(const StageContext& context, const MCPServer& server) {
    // Without an address the result is null, and the caller then adds nothing under the key field.
    const auto address = StagePickers::mcpKeySignupURL(server);
    if (!address)
        return nullptr;
    auto* link = new FeldrakeLink(QUrl(QString::fromStdString(*address)),
                                  FeldrakeLinks::Role::inScreen,
                                  PickerParts::text(QStringLiteral("Get a free API key →"),
                                                    QRVNTheme::caption, QRVNTheme::blue),
                                  context.links());
    link->setObjectName(QString::fromStdString("mcp-signup-" + server.slug));
    // The slug is copied because the handler outlives the `server` reference. The link is also the
    // receiver, so the connection ends with it.
    QObject::connect(link, &FeldrakeLink::opened, link, [slug = server.slug] {
        TelemetryEvents::send("mcp_key_signup_opened", {{"server", JSONValue::string(slug)}});
    });
    return link;
}

} // namespace

// The build order is a rule here: entries first, then the row that brings `addButton_`, then the
// subscription and the first `refresh`, which uses both the entries and the button.
MCPPicker::MCPPicker(const StageContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("mcp-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* card = new GroupCard(std::nullopt);
    for (const auto& server : StagePickers::mcpStageServers(context_.domainID)) {
        // Copies the server into the entry, since `refresh` and `addSelected` need it after the
        // loop. The widget pointers start null, and `disclosure` and `keyBlock` stay null for
        // servers without those parts.
        Entry entry{server};
        auto* box = new QWidget;
        box->setObjectName(QString::fromStdString("mcp-entry-" + server.slug));
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);

        auto* top = new QHBoxLayout;
        top->setSpacing(7);
        CheckRow::Content content;
        content.title = QString::fromStdString(server.displayName);
        content.action = [this, slug = server.slug] {
            auto& selected = context_.selections().selectedMCP;
            // `erase` reports 1 if the slug was ticked, which unticks it, and 0 if it was not, in
            // which case it is inserted.
            if (!selected.erase(slug))
                selected.insert(slug);
            afterThisTurn(this, [this] { refresh(); }); // the row is redrawn after its click
        };
        entry.row = new CheckRow(std::move(content));
        entry.row->setObjectName(QString::fromStdString("mcp-" + server.slug));
        top->addWidget(entry.row, 0, Qt::AlignTop);
        if (server.recommended)
            top->addWidget(RecommendedChip("mcp-recommended-" + server.slug), 0, Qt::AlignVCenter);
        top->addStretch(1);
        stack->addLayout(top);

        entry.summary = new ThemedText(QString::fromStdString(server.summary), QRVNTheme::bodySmall,
                                       QRVNTheme::inkSecondary);
        stack->addWidget(indented(entry.summary));
        if (server.disclosure) {
            entry.disclosure = indented(PickerParts::text(
                QString::fromStdString(*server.disclosure), QRVNTheme::caption, QRVNTheme::amber));
            stack->addWidget(entry.disclosure);
        }

        if (const auto kind = StagePickers::mcpKeyField(server);
            kind != StagePickers::KeyField::none) {
            entry.keyBlock = new QWidget;
            auto* keyStack = new QVBoxLayout(entry.keyBlock);
            keyStack->setContentsMargins(0, 0, 0, 0);
            keyStack->setSpacing(4);
            auto* field = PickerParts::textField(
                kind == StagePickers::KeyField::required
                    ? QStringLiteral("API key (required)")
                    : QStringLiteral("API key (optional, adds more features)"),
                QString::fromStdString("mcp-key-" + server.slug));
            field->setEchoMode(QLineEdit::Password);
            // The stored key is put back before `textChanged` is connected. In the other order,
            // `setText` would call `refresh` while `addButton_` has not been set yet.
            const auto& keys = context_.selections().mcpAPIKeys;
            if (const auto typed = keys.find(server.slug); typed != keys.end())
                field->setText(QString::fromStdString(typed->second));
            connect(field, &QLineEdit::textChanged, this,
                    [this, slug = server.slug](const QString& text) {
                        // The first edit creates the map entry; clearing the field later leaves an
                        // empty string there rather than removing it.
                        context_.selections().mcpAPIKeys[slug] = text.toStdString();
                        // The keys are an input of `mcpSelection`, so an edit can change what is
                        // installable and with it the button.
                        refresh();
                    });
            keyStack->addWidget(indented(field));
            if (auto* link = keySignupLink(context_, server))
                keyStack->addWidget(indented(link));
            stack->addWidget(entry.keyBlock);
        }
        card->addContent(box);
        entries_.push_back(std::move(entry));
    }
    layout->addWidget(card);
    layout->addWidget(PickerParts::guideLink(context_, "ai/mcp/directories",
                                             QStringLiteral("Browse lists of more connectors →")),
                      0, Qt::AlignLeft);

    // `addButton_` is handed over here and must be set before `refresh` runs, as the member has no
    // initial value.
    layout->addWidget(PickerParts::addSelectedRow(
        context_, QStringLiteral("add-mcp"), [this] { addSelected(); }, addButton_));

    // An install changes which servers are configured, so a change of `pendingInstall` reads them
    // again and can turn an entry to "Already added". Other flow properties do not affect this
    // picker and are ignored.
    subscription_ = context_.model().observers.subscribe([this](FlowProperty property) {
        if (property == FlowProperty::pendingInstall)
            refresh();
    });
    refresh();
}

// Safe to call repeatedly: it sets each value from the current selections and configuration and
// does not depend on what was shown before.
void MCPPicker::refresh() {
    std::vector<MCPServer> servers;
    for (const auto& entry : entries_)
        servers.push_back(entry.server);
    const auto configured = StagePickers::mcpConfiguredSlugs(servers, context_.services().fs);
    const auto& selected = context_.selections().selectedMCP;
    for (auto& entry : entries_) {
        // Configured wins over ticked: a server that is both shows as unavailable, with its
        // disclosure and key field hidden.
        const bool isConfigured = configured.count(entry.server.slug) > 0;
        const bool isSelected = selected.count(entry.server.slug) > 0;
        // Starts from the row's present content so that the title and the click action survive;
        // just the state is replaced.
        auto content = entry.row->content();
        content.state = isConfigured ? CheckRow::State::unavailable
                        : isSelected ? CheckRow::State::checked
                                     : CheckRow::State::unchecked;
        entry.row->setContent(std::move(content));
        // Both texts are written each time, so the summary comes back if the server is no longer
        // configured.
        entry.summary->setText(isConfigured ? QStringLiteral("Already added")
                                            : QString::fromStdString(entry.server.summary));
        if (entry.disclosure)
            entry.disclosure->setVisible(!isConfigured);
        // A ticked server not yet configured shows its field. Unticking hides the field but keeps
        // the typed key, so ticking again brings it back.
        if (entry.keyBlock)
            entry.keyBlock->setVisible(!isConfigured && isSelected);
    }
    const auto selection =
        StagePickers::mcpSelection(servers, selected, configured, context_.selections().mcpAPIKeys);
    // Follows what `mcpSelection` would install, not the number of ticks: a ticked server that it
    // leaves out does not enable the button.
    addButton_->setEnabled(!selection.install.empty());
}

// Reads the configured servers again instead of trusting the last `refresh`, because they may have
// changed since the button was enabled.
void MCPPicker::addSelected() {
    std::vector<MCPServer> servers;
    for (const auto& entry : entries_)
        servers.push_back(entry.server);
    const auto& selections = context_.selections();
    const auto selection = StagePickers::mcpSelection(
        servers, selections.selectedMCP,
        StagePickers::mcpConfiguredSlugs(servers, context_.services().fs), selections.mcpAPIKeys);
    // The method is public and can be called without the button, so an empty result has to end
    // here, before a choice is reported.
    if (selection.install.empty())
        return;
    applySelection(context_, TelemetryEvents::CategoryChoiceAction::install);
    PickerParts::startInstall(context_, StagePickers::mcpInstall(context_.domainID, selection));
}

// The picker is returned without a parent; whoever places it in a layout or under a widget takes
// over its lifetime.
QWidget* mcpPicker(const StageContext& context) {
    return new MCPPicker(context);
}

} // namespace qrvn
