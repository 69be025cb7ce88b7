/*
 * Shows a themed modal question and returns the button that answered it. The caller adds buttons,
 * names the default and the cancel one, then calls run, which blocks in exec. A button's action
 * records it in pressed_ and accepts the dialog, while reject records the cancel button. The
 * sentence below the message is a KeptWordsText, whose single line-breaking routine serves its
 * measuring as well as its painting, so the two cannot disagree.
 */
#include "views/AlertBox.h"

#include "views/CrayonPaint.h"
#include "views/StatusTile.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qrvn {

namespace {

// Whether a line that ends before `end` breaks inside a hyphenated word ("half-|installed").
bool breaksInsideHyphenatedWord(const QString& text, int end) {
    // For "half-installed" and end 5, the characters before the break are "f" and "-" and the next
    // is "i", so the answer is true. The two range checks come first because they guard the three
    // indexes.
    return end >= 2 && end < text.size() && text[end - 1] == QLatin1Char('-') &&
           text[end - 2].isLetterOrNumber() && text[end].isLetterOrNumber();
}

} // namespace

// The layout is left finished and positioned, ready for draw or for reading its lines. Qt itself
// may break after a hyphen, so each line is laid at full width first and then shortened if it
// ended that way.
double KeptWordsText::layKeepingWords(QTextLayout& layout, int width) const {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    const QString& text = this->text();
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);
    const QFontMetricsF metrics(font());
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (breaksInsideHyphenatedWord(text, line.textStart() + line.textLength())) {
            // The line ends before the whole word instead, unless the word is all it holds.
            int start = line.textStart() + line.textLength() - 1;
            while (start > line.textStart() && !text[start - 1].isSpace())
                --start;
            // When the word starts the line, shortening would leave zero characters and no
            // progress, so the break at the hyphen stays.
            if (start > line.textStart())
                line.setNumColumns(start - line.textStart());
        }
        line.setPosition(QPointF(0, y));
        y += metrics.height() + metrics.leading();
    }
    layout.endLayout();
    return y;
}

QStringList KeptWordsText::lines(int width) const {
    QTextLayout layout;
    layKeepingWords(layout, width);
    QStringList out;
    // A line's length counts the space it wrapped at; trimming drops it.
    for (int i = 0; i < layout.lineCount(); ++i)
        out << text().mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).trimmed();
    return out;
}

int KeptWordsText::heightForWidth(int width) const {
    QTextLayout layout;
    // Rounded up, so that a fractional height does not cut off the last line.
    return int(std::ceil(layKeepingWords(layout, width)));
}

QSize KeptWordsText::sizeHint() const {
    // A short text asks for its own width; one that would run 900 pixels asks for 460 and the
    // height it wraps to there.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(text()), AlertBox::kWidth);
    return {width, heightForWidth(width)};
}

QSize KeptWordsText::minimumSizeHint() const {
    // Narrowest: the longest word (a hyphenated one whole) on a line of its own.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return {widest, metrics.height()};
}

void KeptWordsText::paintEvent(QPaintEvent*) {
    QTextLayout layout;
    layKeepingWords(layout, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(tokenAt(color(), Appearance::shared().scheme()));
    layout.draw(&painter, QPointF(0, 0));
}

AlertBox::AlertBox(const QString& message, const QString& informative, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow(),
              Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(18);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new StatusTile(StatusTile::State::needsFix), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new ThemedText(message, QRVNTheme::heading, QRVNTheme::ink);
    title->setObjectName("alert-message");
    texts->addWidget(title);
    // Without a sentence no widget is added, so the title gets no empty gap below it.
    if (!informative.isEmpty()) {
        auto* sentence =
            new KeptWordsText(informative, QRVNTheme::bodyRelaxed, QRVNTheme::inkSecondary);
        sentence->setObjectName("alert-informative");
        texts->addWidget(sentence);
    }
    top->addLayout(texts, 1);
    layout->addLayout(top);

    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(10);
    layout->addLayout(buttonRow_);
    Appearance::shared().repaintOnChange(this);
}

CrayonButton* AlertBox::addButton(const QString& title, const QString& objectName) {
    auto* button = new CrayonButton(title, CrayonButton::Style::secondary,
                                    CrayonButton::Size::regular, true, std::nullopt, nullptr);
    button->setObjectName(objectName);
    // Set after construction because the action needs the button's own pointer.
    button->setAction([this, button] {
        pressed_ = button;
        accept();
    });
    buttons_.push_back(button);
    restyle();
    return button;
}

// Pass a button that addButton returned, or null for no default; restyle counts on the row holding
// exactly the added buttons.
void AlertBox::setDefaultButton(CrayonButton* button) {
    default_ = button;
    restyle();
}

void AlertBox::setCancelButton(CrayonButton* button) {
    cancel_ = button;
}

void AlertBox::restyle() {
    // The default button last, at the trailing edge; the others in the order added.
    while (buttonRow_->count() > 0)
        delete buttonRow_->takeAt(0);
    buttonRow_->addStretch(1);
    for (CrayonButton* button : buttons_)
        if (button != default_)
            buttonRow_->addWidget(button);
    if (default_)
        buttonRow_->addWidget(default_);
    for (CrayonButton* button : buttons_) {
        button->setDefault(button == default_);
        button->setStyle(button == default_ ? CrayonButton::Style::primary
                                            : CrayonButton::Style::secondary);
    }
    // Tab follows the row from the leading edge.
    for (std::size_t i = 1; i < buttons_.size(); ++i)
        setTabOrder(buttonRow_->itemAt(int(i))->widget(), buttonRow_->itemAt(int(i + 1))->widget());
}

CrayonButton* AlertBox::run() {
    // Forgets the answer of an earlier run.
    pressed_ = nullptr;
    setWindowModality(Qt::ApplicationModal);
    // As tall as its texts need at the box's width.
    setFixedSize(kWidth, hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height());
    exec();
    // Null comes back when no button was pressed and no cancel button is set, so callers without
    // one must check.
    return pressed_ ? pressed_ : cancel_;
}

// QDialog brings both Escape and closing the window here. The cancel button is only recorded as
// the answer; its action does not run.
void AlertBox::reject() {
    pressed_ = cancel_;
    QDialog::reject();
}

void AlertBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The default button shows that Return and Space press it.
    if (default_)
        default_->setFocus(Qt::TabFocusReason);
}

void AlertBox::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    QPainter painter(this);
    painter.fillRect(rect(), tokenAt(QRVNTheme::paper, scheme));
    paintCrayonOutline(painter, QRectF(rect()), 0, 2, scheme);
}

} // namespace qrvn
