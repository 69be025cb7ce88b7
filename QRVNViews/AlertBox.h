#pragma once
// The window's alerts and questions, drawn in the theme in either look: the paper with an
// outline, a warning mark, the message in the heading style, the sentence below it in the body
// style, and crayon buttons at the trailing edge, the default one last. Return presses the
// default button; Escape and closing the box press the cancel button. The default button has
// the keyboard focus, with its ring, when the box opens.

#include "views/CrayonButton.h"
#include "views/ThemedText.h"

#include <QDialog>
#include <QString>

#include <vector>

class QHBoxLayout;
class QTextLayout;

namespace qrvn {

// A themed text that wraps at spaces, never inside a hyphenated word ("half-installed" stays
// whole). Not selectable: it paints itself.
class KeptWordsText : public ThemedText {
public:
    using ThemedText::ThemedText;

    // The lines the text takes `width` wide.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out `width` wide; returns its height.
    double layKeepingWords(QTextLayout& layout, int width) const;
};

class AlertBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    // Over `parent` (none: the active window, if any).
    AlertBox(const QString& message, const QString& informative, QWidget* parent = nullptr);

    // A button after those added before; the default one is drawn in the primary style.
    CrayonButton* addButton(const QString& title, const QString& objectName);
    void setDefaultButton(CrayonButton* button);
    void setCancelButton(CrayonButton* button);
    CrayonButton* defaultButton() const { return default_; }

    // Shows the box modal to the application until a button is pressed; returns that button
    // (the cancel button after Escape or a close).
    CrayonButton* run();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    void reject() override;

private:
    void restyle();

    QHBoxLayout* buttonRow_;
    std::vector<CrayonButton*> buttons_;
    CrayonButton* default_ = nullptr;
    CrayonButton* cancel_ = nullptr;
    CrayonButton* pressed_ = nullptr;
};

} // namespace qrvn
