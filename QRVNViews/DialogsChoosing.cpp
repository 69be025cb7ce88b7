// The live folder chooser and two-button alert.
#include "views/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qrvn {

std::optional<QString> LiveDialogs::chooseFolder(const FolderChooser& chooser) {
    QFileDialog dialog(parent_ && parent_->isVisible() ? parent_ : nullptr, chooser.message,
                       chooser.startFolder);
    dialog.setObjectName(QStringLiteral("folder-chooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, chooser.prompt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return chosen.front();
}

bool LiveDialogs::ask(const Question& question) {
    QMessageBox box(QMessageBox::Warning, QString(), question.message, QMessageBox::NoButton,
                    parent_ && parent_->isVisible() ? parent_ : nullptr);
    box.setObjectName(QStringLiteral("question"));
    box.setInformativeText(question.informative);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* first = box.addButton(question.firstButton, QMessageBox::AcceptRole);
    first->setObjectName(QStringLiteral("question-first"));
    QPushButton* second = box.addButton(question.secondButton, QMessageBox::RejectRole);
    second->setObjectName(QStringLiteral("question-second"));
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}

} // namespace qrvn
