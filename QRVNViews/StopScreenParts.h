#pragma once
// What the two stop screens share (the screens for a Mac this application cannot set up): the
// process-wide "shown" flags, the guide links below the explanation, each opened through the
// screen's own handler, and the Quit button.

#include "model/ProductURLs.h" // articleAddress
#include "views/FeldrakeLinks.h"
#include "views/ScreenScaffold.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace qrvn {

// Whether each stop screen was shown in this process; set once, never cleared. Main thread
// only. The application uses shared(); tests make their own.
struct StopScreenFlags {
    bool appleSiliconShown = false;
    bool macOSUpgradeShown = false;

    static StopScreenFlags& shared();
};

// A guide link of a stop screen: its raw value, title, path under the guide site's article
// base and object name.
struct StopScreenLink {
    std::string rawValue;
    QString title;
    std::string path;
    QString identifier;
};

// The first of `links` whose address (built from `articleBase`) equals `url`; none otherwise.
const StopScreenLink* matchingStopScreenLink(const std::vector<StopScreenLink>& links,
                                             const std::string& articleBase, const QUrl& url);

// A stop screen's link handler: sends `eventName` with the link's raw value when `url` is one of
// `links` (built from the configuration's article base), then opens `url`, whatever it is.
void openStopScreenLink(const std::vector<StopScreenLink>& links, const char* eventName,
                        const LinkServices& services, const QUrl& url);

// A one-line link in the body font and blue: a click, or Space or Return while it has focus,
// calls `onActivate` with its address.
class TextLink : public QWidget {
    Q_OBJECT
public:
    TextLink(const QString& title, QUrl address, std::function<void(const QUrl&)> onActivate,
             QWidget* parent = nullptr);

    const QUrl& address() const { return address_; }
    const QString& title() const { return title_; }
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString title_;
    QUrl address_;
    std::function<void(const QUrl&)> onActivate_;
};

// The content of a stop screen: the introduction and the links 10 apart, then, 20 below, the
// primary "Quit" button named `quitIdentifier`.
QWidget* stopScreenContent(const QString& introduction, const std::vector<StopScreenLink>& links,
                           const std::string& articleBase, const QString& quitIdentifier,
                           std::function<void(const QUrl&)> onLink, std::function<void()> quit);

// Lays out `screen` as a stop screen's page: a screen scaffold with the large title (named
// `titleIdentifier`), the explainer and `content`, and no footer or bottom bar.
ScreenScaffold* stopScreenPage(QWidget* screen, const QString& title, const QString& explainer,
                               const QString& titleIdentifier, QWidget* content,
                               LinkServices links);

} // namespace qrvn
