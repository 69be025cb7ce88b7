#pragma once
// Links to the guide site. `FeldrakeLinks::open` reports the opening of a guide-site page as
// "fdk_link_opened" (after consent only); `FeldrakeLink` is the link widget that reports and
// then opens its address. Every screen names itself with `setScreenID` on its root widget; a
// link finds the name by walking up its parents ("unknown" when none is set).

#include "services/KeyValueStoring.h"
#include "services/URLOpening.h"
#include "views/CrayonPaint.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

struct AppServices;

// What a screen's links need: the opener, the user defaults that hold the consent flag, and the
// guide site's domain.
struct LinkServices {
    std::shared_ptr<URLOpening> opener;
    std::shared_ptr<KeyValueStoring> store;
    std::string guideDomain;

    // The live opener and store, with the guide site's domain.
    static LinkServices from(const AppServices& services);
};

namespace FeldrakeLinks {

enum class Role { footer, inScreen, failure };

inline constexpr std::array<Role, 3> allRoles{Role::footer, Role::inScreen, Role::failure};

std::string_view rawValue(Role role);
// The role whose raw value is exactly `raw`; nothing for any other text.
std::optional<Role> roleFromRawValue(std::string_view raw);

// The guide site's domain: the host of the guide site's root address, lower-case.
std::string defaultGuideDomain();

// The path of the address ("/" when it has none).
std::string guideLinkPath(const QUrl& url);

// True when the address's host is `guideDomain` or a subdomain of it, in any case.
bool isGuideSiteAddress(const QUrl& url, std::string_view guideDomain);

// Sends "fdk_link_opened" for a guide-site address when the user has consented; opens nothing.
void open(const QUrl& url, Role role, const std::string& screenID, const KeyValueStoring& store,
          std::string_view guideDomain);

} // namespace FeldrakeLinks

// The dynamic property on a screen's root widget that names the screen.
inline constexpr const char* kScreenIDProperty = "qrvnScreenID";
void setScreenID(QWidget* screenRoot, const QString& screenID);
// The screen identifier of the nearest widget, from `widget` up, that sets one; else "unknown".
QString screenIDFor(const QWidget* widget);

// Opens an http(s) address through `services.opener`; other schemes are refused. For links in
// texts (Markdown), which report nothing.
bool openWebLink(const QUrl& url, const LinkServices& services);

// A link around a label widget (a HelpLinkFocus, whose activation it follows, or any widget,
// clicked with the mouse). Activating it first reports through FeldrakeLinks::open with the
// screen found up its parents, then opens the destination. Around a plain label the link takes
// the keyboard focus itself (Tab reaches it in reading order), draws the focus ring in a margin
// of its own while focus came from the keyboard, and Space activates it (Return is left to the
// screen's default action).
class FeldrakeLink : public QWidget {
    Q_OBJECT
public:
    FeldrakeLink(QUrl destination, FeldrakeLinks::Role role, QWidget* label, LinkServices services,
                 QWidget* parent = nullptr);

    const QUrl& destination() const { return destination_; }
    FeldrakeLinks::Role role() const { return role_; }
    QWidget* label() const { return label_; }
    QString screenID() const { return screenIDFor(this); }

    // What a click does.
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the focus ring shows (a plain label's link, focused from the keyboard).
    bool focusRingShown() const;

signals:
    void opened(const QUrl& url);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl destination_;
    FeldrakeLinks::Role role_;
    QWidget* label_;
    LinkServices services_;
    bool followsLabel_ = false;
    KeyboardFocus keyboardFocus_;
};

} // namespace qrvn
