// The gui tests' main: one QApplication for every test, on Qt's offscreen platform unless the
// environment names another, with the shipped fonts registered as the application does.

#include "fakes/TemporaryHome.h"
#include "views/BundledFonts.h"

#include <QApplication>

#include <gtest/gtest.h>

// Memory that the font configuration library keeps for the life of the process is not a leak
// of ours (read by the leak checker of a sanitized build; unused otherwise).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

int main(int argc, char** argv) {
    // CTest sets the platform; this covers listing the tests and running the program by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qrvn::registerBundledFonts();
    testing::InitGoogleTest(&argc, argv);
    qrvn::test::givePrivateHomeToThisRun();
    return RUN_ALL_TESTS();
}
