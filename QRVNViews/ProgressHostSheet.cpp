#include "views/ProgressHostSheet.h"

#include "progress/StepRunLoop.h"
#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"
#include "views/SetupActionProgressView.h"
#include "views/SystemAppearance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qrvn {

ProgressHostSheet::ProgressHostSheet(std::string installID, SetupActionProgressWidget* panel,
                                     std::shared_ptr<bool> reports, QWidget* parent)
    : QWidget(parent), installID_(std::move(installID)), panel_(panel),
      reports_(std::move(reports)) {
    setObjectName("progress-host");
    setFocusPolicy(Qt::ClickFocus); // a click on the scrim; never a Tab stop
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    panel_->setFixedWidth(kPanelWidth);
    layout->addWidget(panel_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    Appearance::shared().repaintOnChange(this);
}

ProgressHostSheet::~ProgressHostSheet() {
    // A layer taken down with its run still going (the window closed, the screen popped): the
    // run stops and reports nothing.
    if (reports_)
        *reports_ = false;
    if (const auto& loop = panel_->loop(); loop && loop->isRunTaskAlive())
        loop->cancel();
}

void ProgressHostSheet::appear() {
    if (appeared_)
        return;
    appeared_ = true;
    panel_->setFocus(Qt::OtherFocusReason);
    if (const auto& loop = panel_->loop())
        loop->appear();
}

void ProgressHostSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A scrim dims the page: black, a little stronger in the dark look (where the ink is light
    // and would lighten the page instead).
    const bool dark = Appearance::shared().scheme() == ColorScheme::dark;
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, dark ? 0.45f : 0.28f));
}

void ProgressHostSheet::keyPressEvent(QKeyEvent* event) {
    event->accept(); // nothing reaches the page below; the panel handles its own keys
    if (panel_ && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        panel_->setFocus(Qt::OtherFocusReason);
}

bool ProgressHostSheet::focusNextPrevChild(bool next) {
    // Tab and Shift-Tab go round the panel's controls: the page below is out of reach.
    QList<QWidget*> stops;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain())
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            stops.append(widget);
    if (stops.isEmpty())
        return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ProgressHostSheet::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the page below takes no clicks while the layer is up
}

} // namespace qrvn
