/*
 * Opens web links and reports those that lead to the guide site. A FeldrakeLink wraps a label and
 * turns a click, the Space key or the label's own signal into one activate() call. That call first
 * offers the address to FeldrakeLinks::open, which only sends an event, and then to openWebLink,
 * which does the opening. The screen named in the event comes from a property set on a screen's
 * root widget and found by walking up the parents.
 */
#include "views/FeldrakeLinks.h"

#include "model/ConsentFlags.h"
#include "services/AppServices.h"
#include "services/DefaultAddresses.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonGeometry.h"
#include "views/HelpLinkFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qrvn {

LinkServices LinkServices::from(const AppServices& services) {
    return {services.urlOpener, services.store, FeldrakeLinks::defaultGuideDomain()};
}

namespace FeldrakeLinks {

namespace {

// One table serves both directions, so a role and its text cannot drift apart. A new role needs an
// entry here, or rawValue reports it as "footer".
constexpr std::array<std::pair<Role, std::string_view>, 3> kRawValues{{
    {Role::footer, "footer"},
    {Role::inScreen, "in_screen"},
    {Role::failure, "failure"},
}};

} // namespace

std::string_view rawValue(Role role) {
    for (const auto& [candidate, raw] : kRawValues)
        if (candidate == role)
            return raw;
    return "footer";
}

std::optional<Role> roleFromRawValue(std::string_view raw) {
    for (const auto& [role, candidate] : kRawValues)
        if (candidate == raw)
            return role;
    return std::nullopt;
}

// Lower-cased, and reduced to the host: the scheme, port and path of the site root play no part in
// the comparison.
std::string defaultGuideDomain() {
    const QUrl root(QString::fromStdString(DefaultAddresses::shared().guideSiteRoot));
    return root.host().toLower().toStdString();
}

// Only the path is reported; the query and fragment are left out. An address without a path counts
// as "/".
std::string guideLinkPath(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() ? std::string("/") : path.toStdString();
}

bool isGuideSiteAddress(const QUrl& url, std::string_view guideDomain) {
    if (guideDomain.empty())
        return false;
    const std::string host = url.host().toLower().toStdString();
    if (host.empty())
        return false;
    const std::string domain = QString::fromUtf8(guideDomain.data(), qsizetype(guideDomain.size()))
                                   .toLower()
                                   .toStdString();
    if (host == domain)
        return true;
    // A subdomain must end in a dot plus the domain. With "guide.test", the host "help.guide.test"
    // has 15 characters against 10, and index 4 is the dot, so it matches. "myguide.test" ends the
    // same way but has "y" at index 1 and is refused.
    return host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

void open(const QUrl& url, Role role, const std::string& screenID, const KeyValueStoring& store,
          std::string_view guideDomain) {
    // Both conditions must hold before anything is sent: the address belongs to the guide site and
    // the user has consented. Consent is read on each call, so a change applies to the next link.
    if (!isGuideSiteAddress(url, guideDomain) || !ConsentFlags::hasConsented(store))
        return;
    TelemetryEvents::send(TelemetryEvents::guideLinkOpened(screenID, std::string(rawValue(role)),
                                                           guideLinkPath(url)));
}

} // namespace FeldrakeLinks

void setScreenID(QWidget* screenRoot, const QString& screenID) {
    screenRoot->setProperty(kScreenIDProperty, screenID);
}

QString screenIDFor(const QWidget* widget) {
    // The nearest widget with the property wins, starting with the widget itself, so a nested
    // screen can override the one around it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kScreenIDProperty);
        if (value.isValid())
            return value.toString();
    }
    return QStringLiteral("unknown");
}

bool openWebLink(const QUrl& url, const LinkServices& services) {
    if (!services.opener)
        return false;
    const QString scheme = url.scheme().toLower();
    // Only web addresses reach the opener; a file or custom scheme returns false, as does an
    // address without a scheme.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return services.opener->open(url.toString(QUrl::FullyEncoded).toStdString());
}

FeldrakeLink::FeldrakeLink(QUrl destination, FeldrakeLinks::Role role, QWidget* label,
                           LinkServices services, QWidget* parent)
    : QWidget(parent), destination_(std::move(destination)), role_(role), label_(label),
      services_(std::move(services)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The link takes over the label, which is then deleted with it.
    label_->setParent(this);
    label_->move(0, 0);
    // A HelpLinkFocus label handles focus and activation itself, so the link only listens to its
    // signal and passes focus on. For a plain label the link must supply the cursor, the focus
    // policy and the repaint on theme changes.
    if (auto* focus = qobject_cast<HelpLinkFocus*>(label_)) {
        followsLabel_ = true;
        connect(focus, &HelpLinkFocus::activated, this, &FeldrakeLink::activate);
        setFocusProxy(label_);
    } else {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_MacShowFocusRect);
        Appearance::shared().repaintOnChange(this);
    }
}

namespace {
// A plain label sits inside the ring's margin; a HelpLinkFocus draws its own ring.
QMargins ringRoom(bool followsLabel) {
    return followsLabel ? QMargins() : QMargins(kRingMargin, kRingMargin, kRingMargin, kRingMargin);
}
} // namespace

QSize FeldrakeLink::sizeHint() const {
    // Grown by the same margins that resizeEvent takes away, so at its hinted size the label gets
    // exactly its own hint.
    return label_->sizeHint().grownBy(ringRoom(followsLabel_));
}

QSize FeldrakeLink::minimumSizeHint() const {
    return sizeHint();
}

void FeldrakeLink::resizeEvent(QResizeEvent*) {
    label_->setGeometry(rect().marginsRemoved(ringRoom(followsLabel_)));
}

bool FeldrakeLink::focusRingShown() const {
    return !followsLabel_ && keyboardFocus_.ringShown(*this);
}

void FeldrakeLink::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(event->reason());
    QWidget::focusInEvent(event);
}

void FeldrakeLink::keyPressEvent(QKeyEvent* event) {
    // Space opens the focused link; Return stays the screen's default action, as on a Mac.
    if (!followsLabel_ && event->key() == Qt::Key_Space) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeldrakeLink::paintEvent(QPaintEvent*) {
    if (!focusRingShown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plain-label margin can be used directly, because no ring is shown when the label draws
    // its own.
    paintFocusRing(painter, rect().marginsRemoved(ringRoom(false)), 4,
                   Appearance::shared().scheme());
}

// The event goes out before the opening and does not depend on its success. opened() is emitted
// only when the opener reports true.
void FeldrakeLink::activate() {
    if (services_.store)
        FeldrakeLinks::open(destination_, role_, screenID().toStdString(), *services_.store,
                            services_.guideDomain);
    if (openWebLink(destination_, services_))
        emit opened(destination_);
}

void FeldrakeLink::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the link cancels the click. A HelpLinkFocus label is left out because its
    // signal already leads to activate().
    if (!followsLabel_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

} // namespace qrvn
