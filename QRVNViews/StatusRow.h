#pragma once
// A status line: the badge of its state beside a title and, when given, a detail under it,
// aligned to the top, read by assistive technology as "<state>: <title>". Children: "statusTile",
// "statusTitle", "statusDetail".

#include "views/StatusTile.h"

#include <QWidget>

#include <optional>

namespace qrvn {

class ThemedText;

class StatusRow : public QWidget {
    Q_OBJECT
public:
    StatusRow(StatusTile::State state, const QString& title, std::optional<QString> detail,
              QWidget* parent = nullptr);

    void setContent(StatusTile::State state, const QString& title, std::optional<QString> detail);

    StatusTile* tile() const { return tile_; }
    ThemedText* titleText() const { return title_; }
    ThemedText* detailText() const { return detail_; } // hidden without a detail

private:
    StatusTile* tile_;
    ThemedText* title_;
    ThemedText* detail_;
};

} // namespace qrvn
