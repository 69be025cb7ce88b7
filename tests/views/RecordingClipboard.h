#pragma once
// A clipboard that keeps every text written to it.

#include "views/Clipboard.h"

#include <QStringList>

namespace qrvn::test {

class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { texts.append(text); }
    QString text() const { return texts.isEmpty() ? QString() : texts.back(); }
    QStringList texts;
};

} // namespace qrvn::test
