/*
 * Builds a picker row as one button out of child widgets and keeps them in step with a single
 * Content value. The constructor makes the children, the layout and the focus ring, then passes
 * its argument to setContent, the same way later changes take. The box and the accessibility
 * object keep no copy of the state: both read the row when asked, so setContent has to store the
 * new content before it repaints the box or announces a change.
 */
#include "views/CheckRow.h"

#include "views/CrayonGeometry.h"
#include "views/FocusRingOverlay.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <mutex>

namespace qrvn {

namespace {

// The row's check box.
class CheckBoxMark : public QWidget {
public:
    // Runs inside the row's own initializer list, so the row is only stored here. The row's layout
    // makes it the parent later.
    explicit CheckBoxMark(const CheckRow* row) : row_(row) {
        setFixedSize(CheckRow::kBoxSize, CheckRow::kBoxSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Appearance::shared().repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCheckBox(painter, QRectF(0, 0, CheckRow::kBoxSize, CheckRow::kBoxSize), row_->state(),
                      Appearance::shared().scheme());
    }

private:
    // Not owned: the row becomes this widget's parent and deletes it.
    const CheckRow* row_;
};

// Tells assistive technology what the row is: a button named by its title, checked and
// selected while the row is checked.
class CheckRowAccessible : public QAccessibleWidget {
public:
    explicit CheckRowAccessible(CheckRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // Starts from the widget's own state so that flags such as focused and disabled survive. An
    // unavailable row still counts as checkable, but never as checked.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool checked = row()->reportsChecked();
        state.checkable = true;
        state.checked = checked;
        state.selectable = true;
        state.selected = checked;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return row()->content().title;
        return QAccessibleWidget::text(t);
    }

private:
    CheckRow* row() const { return static_cast<CheckRow*>(widget()); }
};

// Qt asks with each class name up an object's inheritance chain, so subclasses of CheckRow get
// this interface too. Null leaves the object to the next factory.
QAccessibleInterface* checkRowAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(CheckRow::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new CheckRowAccessible(static_cast<CheckRow*>(object));
    return nullptr;
}

} // namespace

void paintCheckBox(QPainter& painter, const QRectF& box, CheckRow::State state,
                   ColorScheme scheme) {
    const ThemeColor& fill = state == CheckRow::State::checked       ? QRVNTheme::green
                             : state == CheckRow::State::unavailable ? QRVNTheme::disabledFill
                                                                     : QRVNTheme::card;
    painter.fillPath(crayonRoundedRect(box, 7), tokenAt(fill, scheme));
    if (state == CheckRow::State::checked) {
        // Half the box height, so a box of 24 gets a 12 glyph.
        painter.setFont(systemGlyphFont(int(box.height() / 2), QFont::Black));
        painter.setPen(tokenAt(QRVNTheme::paper, scheme));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8("\u2713"));
    }
    // Comes last so that the outline lies over the edge of the fill.
    paintCrayonOutline(painter, box, 7, 2, scheme);
}

CheckRow::CheckRow(Content content, QWidget* parent)
    : QAbstractButton(parent), box_(new CheckBoxMark(this)),
      title_(new ThemedText(QString(), QRVNTheme::heading, QRVNTheme::ink)),
      subtitle_(new ThemedText(QString(), QRVNTheme::bodySmall, QRVNTheme::inkSecondary)),
      detail_(new ThemedText(QString(), QRVNTheme::bodySmall, QRVNTheme::inkSecondary)) {
    // Registered by the first row, before setContent below sends its first accessibility event.
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(checkRowAccessibleFactory); });

    box_->setObjectName(QStringLiteral("checkBox"));
    title_->setObjectName(QStringLiteral("checkTitle"));
    subtitle_->setObjectName(QStringLiteral("checkSubtitle"));
    setFocusPolicy(Qt::StrongFocus);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addWidget(detail_);
    auto* row = new QHBoxLayout(this);
    // The box and texts keep clear of the focus ring, which reaches into the control's edge.
    row->setContentsMargins(controlMargins() + QMargins(kRingClearance, kRingClearance,
                                                        kRingClearance, kRingClearance));
    // kTitleInset adds up the leading margin, the box and this spacing, so a change to any of them
    // must be made there too.
    row->setSpacing(kTextSpacing);
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    ring_ = new FocusRingOverlay(
        this, [this] { return focusRingShown(); }, [this] { return controlRect(); }, kFocusRadius);
    // The action is looked up at click time, so setContent can replace it without a new
    // connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (content_.action)
            content_.action();
    });
    Appearance::shared().repaintOnChange(this);
    setContent(std::move(content));
}

// Replaces everything: a field left out goes back to its default. Content without a detail, for
// example, clears and hides that line and names it "checkDetail" again.
void CheckRow::setContent(Content content) {
    content_ = std::move(content);
    const bool unavailable = content_.state == State::unavailable;
    title_->setText(content_.title);
    title_->setColor(unavailable ? QRVNTheme::inkDisabled : QRVNTheme::ink);
    subtitle_->setText(content_.subtitle.value_or(QString()));
    // Presence decides, not the text: a subtitle that is set but empty stays visible.
    subtitle_->setVisible(content_.subtitle.has_value());
    detail_->setText(content_.detail.value_or(QString()));
    detail_->setColor(content_.detailStyle == Detail::caution ? QRVNTheme::amber
                                                              : QRVNTheme::inkSecondary);
    detail_->setObjectName(
        content_.detailAccessibilityIdentifier.value_or(QStringLiteral("checkDetail")));
    detail_->setVisible(content_.detail.has_value());
    setAccessibleName(content_.title);
    setEnabled(!unavailable && content_.action != nullptr);
    setSizePolicy(content_.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum,
                  QSizePolicy::Preferred);
    box_->update();
    updateGeometry();
    update();
    // Names the flags that may have changed, not their values, and is sent on every call, even
    // when the state is the same.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QRect CheckRow::controlRect() const {
    return controlRectIn(rect());
}

void CheckRow::paintEvent(QPaintEvent*) {
    // The row has no fill of its own: the box and the texts are its children, the ring is
    // drawn over them.
}

// The reason is recorded first, so the ring already knows it when it repaints.
void CheckRow::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
    ring_->update();
}

void CheckRow::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    ring_->update();
}

void CheckRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring is not in the layout, so each resize is passed on to it here.
    ring_->cover();
}

} // namespace qrvn
