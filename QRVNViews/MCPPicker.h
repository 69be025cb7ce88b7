#pragma once
// The MCP stages' picker: one entry per server of the stage (a tickable row, its summary or
// "Already added", its disclosure, and once ticked a masked key field with the sign-up link
// where the server takes a key), the guide link, and "Add selected" beside the stage's Skip.
// Entries are updated in place, so a key field keeps its editor (and its caret) while the user
// ticks other servers; typed keys stay in the workflow screen's memory only.

#include "views/StageContent.h"

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;

namespace qrvn {

class CheckRow;
class CrayonButton;
class ThemedText;

class MCPPicker : public QWidget {
    Q_OBJECT
public:
    explicit MCPPicker(const StageContext& context, QWidget* parent = nullptr);

    void addSelected();

private:
    struct Entry {
        MCPServer server;
        CheckRow* row = nullptr;
        ThemedText* summary = nullptr;
        QWidget* disclosure = nullptr;
        QWidget* keyBlock = nullptr; // none for a server that takes no key
    };

    void refresh();

    StageContext context_;
    FlowObservers::Subscription subscription_;
    std::vector<Entry> entries_;
    CrayonButton* addButton_;
};

} // namespace qrvn
