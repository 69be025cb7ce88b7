#include "MainWindow.h"

#include "RootView.h"

#include "model/ProductConfig.h"
#include "views/QRVNTheme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qrvn {

MainWindow::MainWindow(RootView* root, QWidget* parent) : QWidget(parent), root_(root) {
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QString::fromStdString(ProductConfig::current().displayName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);
    // The screen held the focus in the view alone; moved into this window, it holds it again, so
    // that the first Tab goes to its first control (else activation would give that control the
    // focus unseen, and Tab would start at the second).
    if (QWidget* screen = root_->currentScreen())
        screen->setFocus(Qt::OtherFocusReason);
    // The window's minimum follows its content's.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(kInitialWidth, kInitialHeight);
    Appearance::shared().repaintOnChange(this);
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QRVNTheme::paper.current());
}

} // namespace qrvn
