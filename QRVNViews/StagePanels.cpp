// The panels a stage shows in place of its content: the damaged Command Line Tools (remove the
// folder by hand, then check again), the administrator refusal (what the stage would have done,
// disabled, beside Skip) and the Xcode licence (its text and the agreement). The app never runs
// a command these panels show.
#include "flow/PreStageScreens.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/CrayonWrap.h"
#include "views/MonoChip.h"
#include "views/OutsideFocusRing.h"
#include "views/PreStageScreens.h"
#include "views/QRVNTheme.h"
#include "views/StageContent.h"
#include "views/ThemedScroll.h"
#include "views/ThemedText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qrvn {

namespace {

// The limit covers the whole box, padding included: with 9 above and below, the lines have 260 -
// 18 = 242 pixels before they start to scroll.
constexpr int kLicenseBoxMaxHeight = 260;

// Passes the length along with the pointer, because a string_view need not end in a null
// character.
QString qtext(std::string_view value) {
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

CrayonButton* panelButton(const QString& title, CrayonButton::Style style, const char* name,
                          std::function<void()> action, bool enabled = true) {
    auto* made = new CrayonButton(title, style, CrayonButton::Size::regular, enabled, std::nullopt,
                                  std::move(action));
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

QWidget* wrapOf(std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget;
    auto* wrap = new CrayonWrap(12, 12, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (QWidget* b : buttons)
        wrap->addWidget(b);
    return row;
}

// Aligning to the leading edge keeps the column at its preferred width instead of stretching it
// over the panel. A caller whose children must fill the width sets the alignment again to the top
// alone, as the licence panel does.
QVBoxLayout* panelColumn(QWidget* panel, int spacing) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return layout;
}

void sendDamagedToolsAction(const char* action) {
    TelemetryEvents::send("clt_damaged_action", {{"action", JSONValue::string(action)}});
}

// The licence's box: tinted, rounded and outlined, around the area that scrolls its lines, which
// it lays out itself (a layout would answer the box's height for its width in its place): as
// tall as the lines at its width, up to kLicenseBoxMaxHeight, past which they scroll.
class LicenseBox : public QWidget {
public:
    static constexpr double kRadius = 12;
    static constexpr int kPadding = 9;

    LicenseBox(QWidget* lines, QWidget* scroll) : lines_(lines), scroll_(scroll) {
        // The box becomes the scrolling area's parent and so owns it. The lines are kept as a
        // second pointer just to measure them, as the scrolling area is what shows them.
        scroll_->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Repeats the limit of heightForWidth as a hard maximum, so a surrounding layout with
        // height to spare cannot stretch the box past it.
        setMaximumHeight(kLicenseBoxMaxHeight);
        // paintEvent reads the colour scheme each time it runs, so a repaint is enough to follow a
        // change of appearance.
        Appearance::shared().repaintOnChange(this);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures the lines at the width left inside the padding, then adds the padding back. At a
    // width of 400 the lines get 382; if they need 150 the box is 168 tall, and if they need 300
    // the sum of 318 is cut to 260.
    int heightForWidth(int width) const override {
        // Keeps the width asked about at 1 or more when the box is narrower than its padding.
        const int inner = std::max(width - 2 * kPadding, 1);
        int lines = lines_->heightForWidth(inner);
        // QWidget answers -1 when its height does not depend on its width; the preferred height
        // serves then.
        if (lines < 0)
            lines = lines_->sizeHint().height();
        return std::min(lines + 2 * kPadding, kLicenseBoxMaxHeight);
    }
    QSize sizeHint() const override {
        // The padding added here is taken off again in heightForWidth, so the lines are measured
        // at exactly their preferred width.
        const int width = lines_->sizeHint().width() + 2 * kPadding;
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Insets the scrolling area by the padding on each side: a box of 400 by 260 leaves it 382
        // by 242, the same inner width heightForWidth measured with.
        scroll_->setGeometry(rect().marginsRemoved(QMargins(kPadding, kPadding, kPadding, kPadding)));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto scheme = Appearance::shared().scheme();
        const QRectF bounds = rect();
        // The tint goes down first so that the outline is drawn over its edge.
        painter.fillPath(crayonRoundedRect(bounds, kRadius), QRVNTheme::inkTint.resolved(scheme));
        paintCrayonOutline(painter, bounds, kRadius, 1.5, scheme);
    }

private:
    QWidget* lines_;
    QWidget* scroll_;
};

} // namespace

QWidget* damagedToolsPanel(const StageContext& context) {
    SetupFlowModel& model = context.model();
    // The services, the clipboard and the fallback profile are copied for the click handlers,
    // which run after this function has returned and its context may be gone. The model is shared
    // by reference, since the handlers must change the real one.
    const AppServices services = context.services();
    const auto clipboard = context.environment().clipboard;
    const auto fallbackProfile = context.environment().fallbackProfile;
    // One string feeds both the chip and the clipboard, so what is copied is what is shown.
    const QString command = qtext(PreStageScreens::damagedToolsRemovalCommand);

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("clt-damaged-panel"));
    auto* layout = panelColumn(panel, 12);
    layout->addWidget(wrapOf({
        panelButton(QObject::tr("Show in Finder"), CrayonButton::Style::secondary,
                    "clt-damaged-show-in-finder",
                    [services] {
                        // Sent before the workspace is tested, so the click is reported even when
                        // there is no workspace to open the folder with. The copy button keeps the
                        // same order with the clipboard.
                        sendDamagedToolsAction("show_in_finder");
                        if (services.workspace)
                            services.workspace->reveal(
                                std::string(PreStageScreens::damagedToolsFolder));
                    }),
        panelButton(QObject::tr("Copy the command"), CrayonButton::Style::secondary,
                    "clt-damaged-copy-command",
                    [clipboard, command] {
                        sendDamagedToolsAction("copy_command");
                        if (clipboard)
                            clipboard->setText(command);
                    }),
    }));
    auto* chip = new MonoChip(command);
    chip->setObjectName(QStringLiteral("clt-damaged-command"));
    layout->addWidget(chip, 0, Qt::AlignLeft);
    // Read once, while the panel is built: the amber line appears or goes when the panel is built
    // again after a check, not in a panel already on screen.
    if (model.damagedToolsStillPresent.get()) {
        auto* still = new ThemedText(qtext(PreStageScreens::damagedToolsStillThere),
                                     QRVNTheme::bodySmall, QRVNTheme::amber);
        still->setObjectName(QStringLiteral("clt-damaged-still-there"));
        layout->addWidget(still);
    }
    layout->addWidget(wrapOf({
        panelButton(QObject::tr("Check again"), CrayonButton::Style::primary,
                    "clt-damaged-check-again",
                    [&model, services, fallbackProfile] {
                        // The re-probe runs off the user-interface thread.
                        model.recheckDamagedCommandLineTools(services, fallbackProfile);
                    }),
        panelButton(QObject::tr("Skip"), CrayonButton::Style::tertiary, "stage-skip",
                    [&model] { model.skipDamagedCommandLineTools(); }),
    }));
    return panel;
}

QWidget* adminRefusalNotice(const StageContext& context) {
    SetupFlowModel& model = context.model();
    const std::string domainID = context.domainID;

    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("admin-refused-notice"));
    auto* layout = panelColumn(notice, 18);
    auto* warning = new ThemedText(qtext(PreStageScreens::adminRefusedText), QRVNTheme::bodySmall,
                                   QRVNTheme::inkSecondary);
    warning->setObjectName(QStringLiteral("admin-refused-warning"));
    layout->addWidget(warning);

    auto* row = new QWidget;
    auto* wrap = new CrayonWrap(12, 12, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The title depends on the domain and its remedies. Without one the row holds Skip alone; with
    // one the button is made disabled and its handler is empty, so it does nothing but name the
    // action.
    if (const auto title = PreStageScreens::adminRefusedActionTitle(domainID, context.remediations))
        wrap->addWidget(panelButton(
            QString::fromStdString(*title), CrayonButton::Style::primary, "admin-refused-action",
            [] {}, false));
    wrap->addWidget(panelButton(QObject::tr("Skip"), CrayonButton::Style::tertiary, "stage-skip",
                                [&model, domainID] { model.skipStage(domainID); }));
    layout->addWidget(row);
    return notice;
}

// Builds the licence box when there is text for it and the two buttons in either case. Missing
// lines and an empty list are treated alike: the box is left out, and the user can still agree or
// skip.
QWidget* xcodeLicensePanel(const StageContext& context,
                           std::optional<std::vector<std::string>> licenseLines) {
    SetupFlowModel& model = context.model();

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("xcode-license-panel"));
    auto* layout = panelColumn(panel, 12);
    // The licence box fills the panel's width; the buttons keep to the left in their wrap.
    layout->setAlignment(Qt::AlignTop);
    if (licenseLines && !licenseLines->empty()) {
        auto* lines = new QWidget;
        auto* linesLayout = panelColumn(lines, 7);
        linesLayout->setAlignment(Qt::AlignTop); // each line fills the box's width
        // Numbers the labels from 0 in reading order, so the first is named xcode-license-line-0.
        int position = 0;
        for (const auto& line : *licenseLines) {
            auto* label =
                themedLabel(QString::fromStdString(line), QRVNTheme::caption, QRVNTheme::ink);
            label->setObjectName(QStringLiteral("xcode-license-line-%1").arg(position++));
            linesLayout->addWidget(label);
        }
        // The box's tint shows through the lines. The keyboard scrolls them: the box wears the
        // ring while the scrolling area has the focus.
        auto* scroll = themedScrollArea(QStringLiteral("xcode-license-scroll"), lines);
        auto* box = new LicenseBox(lines, scroll);
        box->setObjectName(QStringLiteral("xcode-license-text"));
        // The ring belongs to the scrolling area but must surround the box, so the box's rectangle
        // is given in the area's coordinates. The area sits 9 in from the corner, so a box of 400
        // by 260 becomes a rectangle at (-9, -9) of that size. It is worked out on each call from
        // the box's size at that moment, and so follows a resize.
        OutsideFocusRing::attach(scroll, LicenseBox::kRadius, [scroll, box] {
            return QList<QRect>{QRect(scroll->mapFrom(box, QPoint(0, 0)), box->size())};
        });
        layout->addWidget(box);
    }
    // Agreeing sets the model's pending install and does no more in this handler. Skip names the
    // xcode-license stage outright instead of using the context's domain.
    layout->addWidget(wrapOf({
        panelButton(
            qtext(PreStageScreens::licenseAgreeTitle), CrayonButton::Style::primary,
            "xcode-license-agree",
            [&model] { model.pendingInstall.set(PreStageScreens::licenseAcceptanceInstall()); }),
        panelButton(QObject::tr("Skip"), CrayonButton::Style::tertiary, "stage-skip",
                    [&model] { model.skipStage("xcode-license"); }),
    }));
    return panel;
}

} // namespace qrvn
