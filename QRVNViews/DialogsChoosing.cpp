// The live folder chooser.
#include "views/Dialogs.h"

#include <QFileDialog>

namespace qrvn {

std::optional<QString> LiveDialogs::chooseFolder(const FolderChooser& chooser) {
    // The same rule as for the alerts: a hidden parent is not used, and the dialog then has none.
    QFileDialog dialog(parent_ && parent_->isVisible() ? parent_ : nullptr, chooser.message,
                       chooser.startFolder);
    dialog.setObjectName(QStringLiteral("folder-chooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    // Takes effect together with the Directory mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, chooser.prompt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    // An accepted dialog without a usable path counts as cancelled, so callers never receive an
    // empty folder name.
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return chosen.front();
}

} // namespace qrvn
