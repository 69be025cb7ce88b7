// The configuration writers on simulated Macs, checked by the probes that read what they wrote
// and by the Mac's own login shell.

#include "SimMac.h"

#include "configuration/ProjectTemplate.h"
#include "configuration/ShellConfigurator.h"
#include "configuration/TemplateTreeCopier.h"
#include "probing/FoundationProber.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::homeFolder;
using test::readTextFile;

// Builds a new prober and reads the Mac again at each call, so the result reflects what is in the
// files now and not what a writer reported.
SetupProbeBundle foundationBundle() {
    const auto& services = AppServices::live();
    return FoundationProber().probe(ShellRunner{services.processRunner}, services.fs);
}

QRVN_SIMMAC_SCENARIO(ConfigurationWritersOnDeveloperMac, "developer-mac");
TEST(ConfigurationWritersOnDeveloperMac, TheShellBlocksAndAStarterProjectAreSeenByTheProbes) {
    const auto& services = AppServices::live();
    // Has to be read before the configurator runs, since the backup is compared with the old
    // content in full.
    const auto before = readTextFile(homeFolder() / ".zprofile");

    const auto result = ShellConfigurator{services.fs}.configureShell();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.lines.front(), "Set up ~/.zprofile. Backup copy at " +
                                        (homeFolder() / ".zprofile.bak").string() + ".");
    EXPECT_EQ(readTextFile(homeFolder() / ".zprofile.bak"), before);

    // The next statement dereferences the address, so a missing template ends the test here.
    const auto source = projectTemplateResourceURL(ProjectTemplate::simple);
    ASSERT_TRUE(source);
    EXPECT_EQ(TemplateTreeCopier{services.fs}
                  .createProject(*source, homeFolder() / "Projects/AI-Simple-Project")
                  .lines,
              std::vector<std::string>{"Created your project at ~/Projects/AI-Simple-Project."});

    // Probed once, after both writers, so the result also shows that the project left the shell
    // block intact.
    const auto bundle = foundationBundle();
    EXPECT_TRUE(bundle.shellConfigured);
    EXPECT_TRUE(bundle.projectExists);
    EXPECT_EQ(bundle.versionExitCode, 0) << "Homebrew's line still works after the block";

    ShellRunner shell{services.processRunner};
    // In zsh the (t) flag prints a parameter's type and attributes instead of its value. "unique"
    // among them means that the shell drops repeated PATH entries, however often the start-up
    // files add the same folder.
    const auto pathType = shell.run("print -r -- ${(t)PATH}");
    EXPECT_NE(pathType.text.find("unique"), std::string::npos) << pathType.text;
}

QRVN_SIMMAC_SCENARIO(ConfigurationWritersOnNewMac, "new-mac");
TEST(ConfigurationWritersOnNewMac, ASecondRunFindsEverythingInPlace) {
    const auto& services = AppServices::live();
    ShellConfigurator shell{services.fs};
    ASSERT_TRUE(shell.configureShell().success);
    EXPECT_TRUE(foundationBundle().shellConfigured);
    // The same configurator runs twice on the same files. The second run must recognise its own
    // block and report it instead of adding another, and must leave an existing ~/.env as it is.
    const auto again = shell.configureShell();
    EXPECT_EQ(again.lines[0], "~/.zprofile is already set up. Nothing to do.");
    EXPECT_EQ(again.lines[2],
              "~/.env already exists \u2014 leaving it untouched (add keys there yourself).");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
