/*
 * Copies text to Qt's application clipboard, or does nothing when there is none, through one
 * shared object made on first use.
 */
#include "views/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qrvn {

void SystemClipboard::setText(const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

std::shared_ptr<Clipboard> systemClipboard() {
    static const auto clipboard = std::make_shared<SystemClipboard>();
    return clipboard;
}

} // namespace qrvn
