// Each screen of this folder drawn at the window's size in both looks, saved under
// <build>/screenshots/ for a person to look at; the page's corner is the paper colour.

#include "views/AppleSiliconRequiredView.h"
#include "views/ConsentView.h"
#include "views/MacOSUpgradeRequiredView.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "views/ScreenTestSupport.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

class ScreenScreenshotsTest : public test::ControlTest {
protected:
    test::ScopedEdition edition{ProductConfig::apps()};
    test::TelemetryRecorder telemetry;
    StopScreenFlags flags;
    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    LinkServices services() const {
        return {std::make_shared<test::RecordingURLOpener>(), store, "guide.example"};
    }
};

TEST_F(ScreenScreenshotsTest, EveryScreenIsDrawnOnThePaperInBothLooks) {
    const std::pair<const char*, std::function<QWidget*()>> screens[] = {
        {"consent", [&] { return new ConsentView(services(), {}); }},
        {"apple-silicon-required",
         [&] { return new AppleSiliconRequiredView(services(), {}, flags); }},
        {"macos-upgrade-required",
         [&] { return new MacOSUpgradeRequiredView(14, services(), {}, flags); }},
    };
    QDir().mkpath(QRVN_SCREENSHOT_DIR);
    for (const auto& [name, make] : screens) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Appearance::shared().setScheme(scheme);
            // The consent screen has no background of its own: the window's paper shows.
            test::PaperHost window(QSize(1000, 720));
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(make());
            window.show();
            layout->activate();
            const QImage image = test::snapshot(window);
            const QString look = scheme == ColorScheme::dark ? "dark" : "light";
            EXPECT_TRUE(
                image.save(QString(QRVN_SCREENSHOT_DIR) + "/" + name + "-" + look + ".png"));
            EXPECT_PIXEL(image, QPoint(2, 2), QRVNTheme::paper.resolved(scheme)) << name;
            EXPECT_PIXEL(image, QPoint(997, 717), QRVNTheme::paper.resolved(scheme)) << name;
        }
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
