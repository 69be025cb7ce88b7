/*
 * Checks what the Python prober puts into a setup bundle, using a scripted shell and an in-memory
 * disk in place of the real machine. Each test goes through one helper, which builds a runner,
 * probes once and hands back the bundle. The shell's answer to the uv version command decides
 * whether uv resolves, while the Python installs and the example project are found from the files
 * placed on the fake disk.
 */
#include "editions/python/PythonProber.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

const std::string kUvVersion = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; uv --version 2>&1";

// Passing no result for uv leaves its command unregistered, so it reaches the fallback and throws
// ENOENT, just as a shell that cannot start would. Other commands the prober sends also end there,
// so a probe has to survive these errors and still return a bundle.
SetupProbeBundle probeWith(std::optional<ProcessResult> uv,
                           const std::shared_ptr<InMemoryFileSystem>& fs) {
    auto runner = std::make_shared<FakeProcessRunner>();
    if (uv)
        runner->on(kUvVersion, *uv);
    runner->fallback([](const FakeProcessRunner::Call&) -> ProcessResult {
        throw PlatformError(ENOENT, "cannot start");
    });
    return PythonProber{}.probe(ShellRunner{runner}, fs);
}

TEST(PythonProber, UvResolvesOnlyWithAnAnswer) {
    struct Case {
        const char* name;
        std::optional<ProcessResult> uv;
        bool resolves;
    } cases[] = {
        {"uv answers", ProcessResult{0, "motd\n__QRVN_CMD_OUTPUT__\nuv 0.6.14\n", ""}, true},
        {"exit 0 with nothing after the marker",
         ProcessResult{0, "uv 0.6.14 from a start-up file\n__QRVN_CMD_OUTPUT__\n  \n", ""}, false},
        {"not on the login shell's PATH",
         ProcessResult{127, "__QRVN_CMD_OUTPUT__\nzsh:1: command not found: uv\n", ""}, false},
        {"the shell cannot start", std::nullopt, false},
    };
    // Exit status 0 is not enough: in the second case the version text stands before the marker
    // and only blanks follow it, so uv counts as not resolving.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = probeWith(c.uv, std::make_shared<InMemoryFileSystem>());
        EXPECT_EQ(bundle.pythonUvResolves, c.resolves);
    }
}

TEST(PythonProber, FillsThePythonFieldsOnEveryMac) {
    auto fs = std::make_shared<InMemoryFileSystem>();
    fs->addExecutable(
        "/Users/tester/.local/share/uv/python/cpython-3.13.1-macos-aarch64-none/bin/python3");
    fs->addFile("/Users/tester/Projects/Python-Example-Project/README.md");
    const auto bundle = probeWith(std::nullopt, fs);

    ASSERT_TRUE(bundle.pythonInventory);
    ASSERT_EQ(bundle.pythonInventory->installs.size(), 1u);
    EXPECT_EQ(bundle.pythonInventory->installs[0].version, "3.13.1");
    ASSERT_TRUE(bundle.pythonPathVerdict);
    // The shell gives no answer here, so neither name resolves to a path, yet the inventory above
    // still lists 3.13.1 because it is read from the disk.
    EXPECT_FALSE(bundle.pythonPathVerdict->python.resolvedPath);
    EXPECT_FALSE(bundle.pythonPathVerdict->python3.resolvedPath);
    EXPECT_TRUE(bundle.pythonProjectExists);
    EXPECT_EQ(bundle.jupyterProject, JupyterProject::State::absent);
    EXPECT_TRUE(bundle.aiAssistantInstalled);
    EXPECT_FALSE(bundle.knowledgebaseExists);
    EXPECT_TRUE(bundle.catalogueInstalled.empty());

    // An empty disk still yields an inventory, one with no installs, so readers can tell "looked
    // and found none" from "not probed".
    const auto empty = probeWith(std::nullopt, std::make_shared<InMemoryFileSystem>());
    ASSERT_TRUE(empty.pythonInventory);
    EXPECT_TRUE(empty.pythonInventory->installs.empty());
    EXPECT_FALSE(empty.pythonProjectExists);
    EXPECT_TRUE(empty.aiAssistantInstalled);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
