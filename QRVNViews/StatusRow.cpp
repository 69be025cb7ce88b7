/*
 * Shows a state badge beside a title with an optional detail beneath. The constructor builds and
 * lays out the children once, then setContent fills them, both at first and on each later change.
 * This keeps the badge, the texts and the accessible name in step.
 */
#include "views/StatusRow.h"

#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qrvn {

StatusRow::StatusRow(StatusTile::State state, const QString& title, std::optional<QString> detail,
                     QWidget* parent)
    : QWidget(parent), tile_(new StatusTile(state)),
      title_(new ThemedText(title, QRVNTheme::heading, QRVNTheme::ink)),
      detail_(new ThemedText(QString(), QRVNTheme::bodySmall, QRVNTheme::inkSecondary)) {
    tile_->setObjectName(QStringLiteral("statusTile"));
    title_->setObjectName(QStringLiteral("statusTitle"));
    detail_->setObjectName(QStringLiteral("statusDetail"));

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(tile_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    texts->setAlignment(Qt::AlignTop);
    // The detail label was made empty above; this call gives it its text or hides it.
    setContent(state, title, std::move(detail));
}

void StatusRow::setContent(StatusTile::State state, const QString& title,
                           std::optional<QString> detail) {
    tile_->setState(state);
    title_->setText(title);
    // Read as one line: the badge's state, then the title.
    setAccessibleName(StatusTile::accessibleNameFor(state) + QStringLiteral(": ") + title);
    detail_->setText(detail.value_or(QString()));
    // Only an absent detail hides the label; an empty string that is present leaves it visible.
    detail_->setVisible(detail.has_value());
}

} // namespace qrvn
