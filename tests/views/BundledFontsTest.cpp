#include "views/BundledFonts.h"
#include "views/QRVNTheme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace T = QRVNTheme;

// A font file of a Debian package on this machine (fonts-dejavu-core), loaded by its path.
const char* const kDebianFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

TEST(BundledFontsTest, AFontFileLoadedByPathGivesItsFamily) {
    ASSERT_TRUE(QFile::exists(kDebianFont)) << "fonts-dejavu-core is in scripts/test's list";
    EXPECT_EQ(registerFontFile(kDebianFont), QStringList{"DejaVu Serif"});
    EXPECT_TRUE(registerFontFile("/nonexistent/Missing.ttf").isEmpty());
}

TEST(BundledFontsTest, EveryFontFileOfTheFolderIsRegisteredAndOtherFilesSkipped) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(kDebianFont, folder.filePath("DejaVuSerif.ttf")));
    QFile broken(folder.filePath("broken-font.otf")); // named as a font, holds text
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font\n");
    broken.close();
    QFile licence(folder.filePath("OFL.txt"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.close();

    EXPECT_EQ(registerBundledFonts(folder.path()), QStringList{"DejaVu Serif"});
}

TEST(BundledFontsTest, AfterStartTheShippedFamilyIsInTheDatabaseWithItsWeights) {
    // The gui tests' main registers ":/fonts/" as the application does.
    ASSERT_TRUE(QFontDatabase::hasFamily("Nunito"));
    EXPECT_TRUE(QFile::exists(":/fonts/Nunito-OFL.txt")) << "the licence ships beside the fonts";
    struct Case {
        const char* name;
        const TextStyle& style;
        int weight;
    };
    const Case cases[] = {{"body (regular)", T::body, 400},
                          {"buttonLabel (heavy)", T::buttonLabel, 800},
                          {"heading (heavy, 15.5)", T::heading, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFontInfo drawn(T::font(c.style));
        EXPECT_EQ(drawn.family(), "Nunito");
        EXPECT_EQ(drawn.weight(), c.weight);
    }
}

TEST(BundledFontsTest, FredokaStylesAreSetInNunitoWhileFredokaIsNotInstalled) {
    if (QFontDatabase::hasFamily("Fredoka"))
        GTEST_SKIP() << "Fredoka is installed here";
    for (const TextStyle* style : {&T::largeTitle, &T::label}) {
        QFont font = T::font(*style);
        EXPECT_EQ(font.family(), "Fredoka") << "the style still names Fredoka first";
        EXPECT_EQ(QFontInfo(font).family(), "Nunito");
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
