#include "views/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace qrvn {

void LiveDialogs::warn(const Alert& alert) {
    QMessageBox box(QMessageBox::Warning, QString(), alert.message, QMessageBox::NoButton,
                    parent_ && parent_->isVisible() ? parent_ : nullptr);
    box.setObjectName(QStringLiteral("alert"));
    box.setInformativeText(alert.informative);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* button = box.addButton(alert.button, QMessageBox::AcceptRole);
    button->setObjectName(QStringLiteral("alert-button"));
    box.setDefaultButton(button);
    box.exec();
}

} // namespace qrvn
