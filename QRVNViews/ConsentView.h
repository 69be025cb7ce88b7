#pragma once
// The first screen of a run until the user agrees: what the application does and what it
// records (the edition's consent texts, one "•" row per point), a link to the privacy details,
// and Continue, the screen's default action (Return presses it). Continue records the consent
// flag ("<prefix>.consented"), sends "consent_given" and then calls the host's `onContinue`, in
// that order, each time it is pressed. Return reaches Continue from any child that does not take
// it itself (a default button works only in a dialog).

#include "views/FeldrakeLinks.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace qrvn {

class CrayonButton;

class ConsentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 32;
    static constexpr int kSpacing = 24;
    static constexpr int kSectionSpacing = 16;
    static constexpr int kRowSpacing = 6;
    static constexpr int kBulletSpacing = 8;

    // `services` opens the privacy link and holds the consent flag.
    ConsentView(LinkServices services, std::function<void()> onContinue, QWidget* parent = nullptr);

    // The privacy link's text: the address's host (empty without one) and its path, no scheme.
    static QString privacyLinkText(const QUrl& url);

    // What Continue does.
    void continueOn();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LinkServices services_;
    std::function<void()> onContinue_;
    CrayonButton* continueButton_;
};

} // namespace qrvn
