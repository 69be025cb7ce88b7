// Fetched agent skills, run by the remediation runner with the live services on a developer's
// simulated Mac (Claude and ChatGPT Codex installed, git from the tools and Homebrew), against
// the skill repositories that the simulated internet serves at github.com: known commits, a
// tag, a branch moved by a forced push and subpaths that are links out of the checkout
// (simmac/fixtures/make-skill-repos.sh).

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "support/TemporaryFiles.h"

#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = SetupRemediationRunner::Event;
using test::homeFolder;
using test::outputLines;
using test::readTextFile;

constexpr const char* kRepo = "skillsmith/agent-skills";
// The folder on disk from which the server takes this repository. servedPack reads it directly to
// learn the name of the pack file.
constexpr const char* kServed = QRVN_SIMMAC_INTERNET_CONTENT "/github.com/skillsmith/agent-skills";

// The commit names the fixture script wrote: main, first, tag_object, moved_from, moved_to,
// haiku.
std::string answer(const std::string& name) {
    // The file holds one "name=value" pair on a line. The equals sign is part of the comparison,
    // so a name that only begins like the wanted one does not match. An unknown name fails the
    // test but returns an empty pin, and the test goes on.
    std::istringstream lines(readTextFile(QRVN_SKILL_ANSWERS));
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(name + "="))
            return line.substr(name.size() + 1);
    ADD_FAILURE() << "no " << name << " in " << QRVN_SKILL_ANSWERS;
    return {};
}

// The display name is "PDF tools" whatever the slug, so the haiku skill carries it as well. Only
// the slug, the repository, the subpath and the pin differ between the tests.
AgentSkill fetched(const std::string& slug, const std::string& repo, const std::string& subpath,
                   const std::string& pin) {
    return {slug,  "PDF tools", "fills in PDFs", AgentSkill::Source::fetch(repo, subpath, pin),
            false, false};
}

// Process runner and file system are the live ones, while the clock can be swapped. With a manual
// clock a test can reach the fetch's limit without waiting for it.
SetupRemediationRunner liveRunner(std::shared_ptr<Clock> clock = Clock::system()) {
    SetupRemediationRunner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    runner.clock = std::move(clock);
    return runner;
}

// Runs the whole installation and collects its events, so a caller sees the outcome only after the
// stream has been read.
std::vector<Event> fetch(const AgentSkill& skill) {
    auto stream = liveRunner().run(SetupRemediation::installSkill(skill), "");
    return test::readAll(stream, std::chrono::seconds(60));
}

// Every path under the agents' folders, with its kind: what a failed fetch must leave as it was.
std::vector<std::string> agentFolders() {
    std::vector<std::string> paths;
    for (const auto* agent : {".claude", ".codex"}) {
        const auto root = homeFolder() / agent;
        std::error_code error;
        // An agent folder that does not exist sets the error and adds no paths, so this also works
        // before a skill has ever been installed.
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            paths.push_back(it->path().string() + (it->is_directory() ? "/" : ""));
    }
    // Folders are walked in no fixed order, so the lists must be sorted before one taken earlier
    // can be compared with one taken later.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The fetches' working folders still in the temporary folder.
std::vector<std::string> workingFolders() {
    std::vector<std::string> names;
    std::error_code error;
    // The temporary folder may hold other things as well, so only names with this prefix count.
    // Tests expect none after a fetch, whether it succeeded or failed.
    for (const auto& entry : fs::directory_iterator(privateTemporaryDirectory(), error))
        if (entry.path().filename().string().starts_with("qrvn-skill-"))
            names.push_back(entry.path().string());
    return names;
}

// Requests that went anywhere but the GitHub host.
std::vector<std::string> requestsElsewhere(const test::SimulatedInternet& internet) {
    auto requests = internet.requests();
    // The prefix holds the method and the scheme too, so a request to the same host over plain
    // http would remain in the list and fail the test.
    std::erase_if(requests, [](const std::string& r) {
        return r.starts_with("GET https://github.com/skillsmith/");
    });
    return requests;
}

void expectCouldNotFetch(const std::vector<Event>& events, const std::string& slug,
                         const std::string& repo) {
    // Without two events the index below would wrap around, as the size is unsigned. In a helper,
    // ASSERT leaves only the helper and not the test that called it.
    ASSERT_GE(events.size(), 2u) << testing::PrintToString(events);
    // Only the last two events are fixed, the message and then the failing status. Whatever was
    // put out before them may differ from case to case, so it is printed but not compared.
    EXPECT_EQ(events[events.size() - 2],
              Event::output("Couldn't fetch " + slug + " from " + repo + "."))
        << testing::PrintToString(events);
    EXPECT_EQ(events.back(), Event::completed(1));
}

QRVN_SIMMAC_SCENARIO(SkillFetchOnDeveloperMac, "developer-mac");

TEST(SkillFetchOnDeveloperMac, APinnedCommitLandsInBothAgentsWithoutItsLinksOrTheRest) {
    test::SimulatedInternet internet;
    const auto claude = homeFolder() / ".claude/skills/pdf";
    const auto codex = homeFolder() / ".codex/skills/pdf";

    auto events = fetch(fetched("pdf", kRepo, "skills/pdf", answer("main")));
    // The folders are worth looking at only after a successful run, so a failure ends the test
    // here and prints all the events.
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(events.front(), Event::output("Downloading the PDF tools skill from GitHub (" +
                                            std::string(kRepo) + ")\u2026"));
    // One fetch has to fill the folders of both agents, with the text of SKILL.md and the files in
    // subfolders. The repository's own README.md lies outside the chosen subpath and must not come
    // along.
    for (const auto& folder : {claude, codex}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(readTextFile(folder / "SKILL.md"),
                  "---\nname: pdf\ndescription: Reads and fills in PDF files.\n---\n\n"
                  "Use scripts/extract.py.\n");
        EXPECT_TRUE(fs::is_regular_file(folder / "scripts/extract.py"));
        // The link to a file outside the skill folder is not followed, nor copied.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "leak")));
        EXPECT_FALSE(fs::exists(folder / "README.md"));
    }
    EXPECT_EQ(workingFolders(), std::vector<std::string>{});
    EXPECT_EQ(requestsElsewhere(internet), std::vector<std::string>{});
    // Without this, the check for requests to other places would also pass if nothing had been
    // requested at all.
    EXPECT_FALSE(internet.requests().empty());
}

TEST(SkillFetchOnDeveloperMac, AnOlderCommitAndASkillAtTheTopOfItsRepository) {
    test::SimulatedInternet internet;
    // The pin names a commit that is no longer the newest. The text of its SKILL.md and the
    // absence of a scripts folder show that the files come from that commit and not from the
    // present state of main.
    auto events = fetch(fetched("pdf", kRepo, "skills/pdf", answer("first")));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(readTextFile(homeFolder() / ".claude/skills/pdf/SKILL.md"),
              "---\nname: pdf\ndescription: Reads PDF files (first version).\n---\n");
    EXPECT_FALSE(fs::exists(homeFolder() / ".claude/skills/pdf/scripts"));

    // The subpath "." makes the top folder of the repository the skill itself. This time the copy
    // for the other agent is read, so the two halves of the test cover both places.
    events = fetch(fetched("haiku", "skillsmith/haiku-skill", ".", answer("haiku")));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(readTextFile(homeFolder() / ".codex/skills/haiku/SKILL.md"),
              "---\nname: haiku\ndescription: Writes haiku.\n---\n\nFive, seven, five.\n");
    EXPECT_EQ(workingFolders(), std::vector<std::string>{});
    EXPECT_EQ(requestsElsewhere(internet), std::vector<std::string>{});
}

struct RefusedCase {
    const char* name;
    std::string repo;
    std::string subpath;
    std::string pin;
    // The flag is checked by counting the logged requests before and after the fetch.
    bool reachesServer; // refused before anything runs, or by git and the checks after it
};

TEST(SkillFetchOnDeveloperMac, ATagAMovedBranchOrAnEscapingSubpathIsRefusedAndLeavesNothing) {
    test::SimulatedInternet internet;
    // "v1.0" and "drafts" are names that could later point to another commit, so they are turned
    // down without a request, as is the path with "..". The other rows can only be judged with the
    // server's help: what kind of object the pin names, whether the commit can still be had, where
    // a link leads and whether the repository exists.
    const std::vector<RefusedCase> cases{
        {"the tag by name", kRepo, "skills/pdf", "v1.0", false},
        {"the tag's own object", kRepo, "skills/pdf", answer("tag_object"), true},
        {"the branch by name", kRepo, "skills/pdf", "drafts", false},
        {"the commit a forced push took off the branch", kRepo, "skills/pdf", answer("moved_from"),
         true},
        {"a subpath that links out of the checkout", kRepo, "skills/escape", answer("main"), true},
        {"a subpath that links to a system folder", kRepo, "skills/escape-absolute", answer("main"),
         true},
        {"a subpath climbing out", kRepo, "skills/../..", answer("main"), false},
        {"a repository that is not there", "skillsmith/absent", ".", answer("main"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so the comparison holds whatever was installed in this Mac
        // beforehand.
        const auto before = agentFolders();
        const auto requestsBefore = internet.requests().size();
        const auto events = fetch(fetched("pdf", c.repo, c.subpath, c.pin));
        expectCouldNotFetch(events, "pdf", c.repo);
        EXPECT_EQ(agentFolders(), before);
        EXPECT_EQ(workingFolders(), std::vector<std::string>{});
        // Both directions are checked: a case marked false must add no request at all, and one
        // marked true must add at least one.
        EXPECT_EQ(internet.requests().size() > requestsBefore, c.reachesServer);
        EXPECT_EQ(requestsElsewhere(internet), std::vector<std::string>{});
    }
    // The branch's present commit is fetched as any other.
    const auto events = fetch(fetched("pdf", kRepo, "skills/pdf", answer("moved_to")));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // Together with the refused "moved_from" row this shows that the branch's history is no
    // obstacle in itself: the commit it points to now installs normally.
    EXPECT_EQ(readTextFile(homeFolder() / ".claude/skills/pdf/DRAFT.md"), "second draft\n");
}

// The pack file of the served repository, as objects/info/packs names it.
std::string servedPack() {
    std::istringstream packs(readTextFile(std::string(kServed) + "/objects/info/packs"));
    std::string kind, name;
    // Only the first line is read, a kind and a file name parted by a blank. A line "P
    // pack-12ab.pack" gives "/objects/pack/pack-12ab.pack", the path under which a client asks the
    // server for it.
    packs >> kind >> name;
    return "/objects/pack/" + name;
}

// Whether the server has logged a request for `path` (waits at most 10 s in real time).
bool requested(const test::SimulatedInternet& internet, const std::string& path) {
    // Real time is used here because the git process and the server run in real time, whatever the
    // runner's clock shows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& r : internet.requests())
            if (r.find(path) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct ServerFaultCase {
    const char* name;
    std::string path; // under github.com/skillsmith/agent-skills
    std::string rule;
    // For such a case the test has to move the clock itself. The dropped cases must end with the
    // clock standing still, since git notices the broken connection.
    bool stalls; // ends only at the fetch's limit, on the runner's clock
};

TEST(SkillFetchOnDeveloperMac, AStalledOrDroppedServerEndsTheFetchWithinItsLimit) {
    test::SimulatedInternet internet;
    const std::vector<ServerFaultCase> cases{
        {"the references dropped", "/info/refs", "dropped", false},
        {"the pack dropped", servedPack(), "dropped", false},
        {"the references stalled", "/info/refs", "stalled 0", true},
        {"the pack stalled halfway", servedPack(), "stalled 200", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rules pile up in one file, so the fault of the previous case has to go before the
        // next one is set.
        internet.clearControls();
        internet.control("github.com/skillsmith/agent-skills" + c.path, c.rule);
        const auto before = agentFolders();
        // Each case gets a clock of its own that moves only when the test advances it, so no time
        // is left over from the case before.
        auto clock = std::make_shared<test::ManualClock>();
        auto stream = liveRunner(clock).run(
            SetupRemediation::installSkill(fetched("pdf", kRepo, "skills/pdf", answer("main"))),
            "");
        // The order counts. First the request must be in the log and the runner must be waiting
        // with 300 seconds to go; only then does the advance bring exactly that wait to its end.
        // The five minutes pass at once.
        if (c.stalls) {
            ASSERT_TRUE(requested(internet, "github.com/skillsmith/agent-skills" + c.path));
            ASSERT_TRUE(clock->waitForSleeperDueIn(300));
            clock->advance(300.0);
        }
        const auto events = test::readAll(stream, std::chrono::seconds(30));
        expectCouldNotFetch(events, "pdf", kRepo);
        // A fetch that is cut off halfway must leave the agents' folders as they were and, as the
        // next check adds, no working folder behind.
        EXPECT_EQ(agentFolders(), before);
        EXPECT_EQ(workingFolders(), std::vector<std::string>{});
    }
    EXPECT_EQ(requestsElsewhere(internet), std::vector<std::string>{});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
