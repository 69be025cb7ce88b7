#pragma once
// Writing text to the pasteboard, behind an interface so that tests read what was copied.

#include <QString>

#include <memory>

namespace qrvn {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the pasteboard's contents with `text`.
    virtual void setText(const QString& text) = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

// The process's one system clipboard.
std::shared_ptr<Clipboard> systemClipboard();

} // namespace qrvn
