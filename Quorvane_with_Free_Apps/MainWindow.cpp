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
