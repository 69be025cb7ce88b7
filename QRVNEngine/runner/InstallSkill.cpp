#include "configuration/SkillFolderInstaller.h"
#include "runner/ReadingDeadline.h"
#include "runner/SetupRemediationRunner.h"
#include "services/ApplicationResources.h"
#include "services/TerminalCommandFile.h"
#include "support/TemporaryFiles.h"

#include <algorithm>
#include <cctype>

namespace qrvn {

namespace {

using Event = SetupRemediationRunner::Event;
using Continuation = SetupRemediationRunner::Continuation;
namespace fsys = std::filesystem;

// The whole fetch (clone, check, checkout) ends by this time on the runner's clock.
constexpr Seconds kFetchLimit{300};
// A transfer slower than this many bytes a second for that many seconds is given up by git.
constexpr int kLowSpeedBytes = 1000;
constexpr int kLowSpeedSeconds = 60;

// "owner/name", each part of letters, digits, ".", "_" and "-", and neither "." nor "..".
bool isRepositoryName(const std::string& repo) {
    const auto slash = repo.find('/');
    if (slash == std::string::npos)
        return false;
    const auto usable = [](std::string_view part) {
        if (part.empty() || part == "." || part == ".." || part.size() > 100)
            return false;
        return std::all_of(part.begin(), part.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '_' || c == '-';
        });
    };
    const std::string_view text(repo);
    return usable(text.substr(0, slash)) && usable(text.substr(slash + 1));
}

// A full commit name: 40 hexadecimal digits.
bool isFullCommit(const std::string& pin) {
    return pin.size() == 40 && std::all_of(pin.begin(), pin.end(),
                                           [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// "." or a relative path of plain names: not absolute, no "..", no empty or control parts.
bool isRelativeSubpath(const std::string& subpath) {
    if (subpath == ".")
        return true;
    if (subpath.empty() || subpath.front() == '/')
        return false;
    if (std::any_of(subpath.begin(), subpath.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    for (const auto& part : fsys::path(subpath))
        if (part == "..")
            return false;
    return true;
}

// Whether `inner` is `outer` or lies inside it, by whole path components.
bool isWithin(const fsys::path& inner, const fsys::path& outer) {
    auto i = inner.lexically_normal();
    auto o = outer.lexically_normal();
    auto [end, _] = std::mismatch(o.begin(), o.end(), i.begin(), i.end());
    return end == o.end() || (std::next(end) == o.end() && end->empty());
}

void complete(const Continuation& continuation, bool succeeded) {
    continuation.send(Event::completed(succeeded ? 0 : 1));
    continuation.finish();
}

} // namespace

std::optional<fsys::path> SetupRemediationRunner::skillResourceURL(const std::string& name) const {
    // One plain name: never a path that leaves the resource folder.
    if (!SkillFolderInstaller::isUsableSlug(name))
        return std::nullopt;
    const auto resources = resourcesFolder ? resourcesFolder : ApplicationResources::folder();
    if (!resources)
        return std::nullopt;
    const auto candidate = *resources / "skills" / name;
    try {
        const auto [exists, isDirectory] = fs->fileExistsIsDirectory(candidate.string());
        if (exists && isDirectory)
            return candidate;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void SetupRemediationRunner::installSkill(const Continuation& continuation,
                                          const AgentSkill& skill) const {
    const SkillFolderInstaller installer{fs};
    if (installer.availableAgents().empty()) {
        continuation.send(
            Event::output("No AI assistant is installed yet, so there's nowhere to add the " +
                          skill.displayName + " skill."));
        complete(continuation, false);
        return;
    }
    if (const auto* bundle = skill.source.as<AgentSkill::Source::Bundle>()) {
        const auto folder = skillResourceURL(bundle->name);
        if (!folder) {
            continuation.send(Event::output(
                "Couldn't find the " + skill.slug +
                " skill inside this app. This copy of the app may be incomplete. Download it "
                "again."));
            complete(continuation, false);
            return;
        }
        const auto result = installer.install(*folder, skill.slug, skill.displayName);
        for (const auto& line : result.messages)
            continuation.send(Event::output(line));
        complete(continuation, result.succeeded);
        return;
    }
    const auto& fetch = *skill.source.as<AgentSkill::Source::Fetch>();
    taskStream(continuation, *this,
               [skill, fetch](const Continuation& out, const SetupRemediationRunner& runner,
                              std::stop_token stop) {
                   const bool installed =
                       runner.fetchSkill(skill, fetch.repo, fetch.subpath, fetch.pin, out, stop);
                   complete(out, installed);
               });
}

bool SetupRemediationRunner::fetchSkill(const AgentSkill& skill, const std::string& repo,
                                        const std::string& subpath, const std::string& pin,
                                        const Continuation& continuation,
                                        std::stop_token stop) const {
    const auto couldNotFetch = [&] {
        continuation.send(Event::output("Couldn't fetch " + skill.slug + " from " + repo + "."));
    };
    // Refused before anything runs: a name git could take for an option or a path, a revision
    // that is not one fixed commit (a tag or a branch can move), a folder outside the checkout.
    if (!isRepositoryName(repo) || !isFullCommit(pin) || !isRelativeSubpath(subpath) ||
        !SkillFolderInstaller::isUsableSlug(skill.slug)) {
        couldNotFetch();
        return false;
    }
    std::string commit = pin;
    std::transform(commit.begin(), commit.end(), commit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    fsys::path work;
    try {
        work = privateTemporaryDirectory() / ("qrvn-skill-" + skill.slug + "-" + makeUUIDString());
    } catch (const std::exception& error) {
        continuation.send(Event::output(std::string("Couldn't start: ") + error.what()));
        couldNotFetch();
        return false;
    }
    const auto removeWork = [&] {
        try {
            if (fs->fileExists(work.string()))
                fs->removeItem(work);
        } catch (const std::exception&) {
            // A working folder that cannot be removed is left to the system's clean-up.
        }
    };

    continuation.send(Event::output("Downloading the " + skill.displayName +
                                    " skill from GitHub (" + repo + ")\u2026"));
    const std::string folder = shellSingleQuoted(work.string());
    const std::string pinned = shellSingleQuoted(commit);
    // git never asks for a user name (a missing repository would make it ask) and gives up on
    // a stalled transfer. The pin must be a commit of the repository's own branches or tags
    // before it is checked out: an unknown commit would otherwise be fetched on demand from
    // the server (which may hand out commits of other repositories, or loop asking for it).
    // The checked-out commit must be the pinned one.
    const std::string command =
        "export GIT_TERMINAL_PROMPT=0 GIT_HTTP_LOW_SPEED_LIMIT=" + std::to_string(kLowSpeedBytes) +
        " GIT_HTTP_LOW_SPEED_TIME=" + std::to_string(kLowSpeedSeconds) +
        " && git clone --filter=blob:none --no-checkout -- " +
        shellSingleQuoted("https://" + githubHost + "/" + repo) + " " + folder + " && git -C " +
        folder + " rev-list --all | grep -qxF -- " + pinned + " && git -C " + folder +
        " checkout --quiet " + pinned + " && test \"$(git -C " + folder +
        " rev-parse HEAD)\" = " + pinned;
    // Past the limit the shell and its tree are stopped, as when the reader leaves.
    std::stop_source fetchStop;
    std::stop_callback forward(stop, [&fetchStop] { fetchStop.request_stop(); });
    std::int32_t status = -1;
    {
        ReadingDeadline deadline(clock, kFetchLimit, [&fetchStop] { fetchStop.request_stop(); });
        status = streamLoginShellCommand(command, continuation, fetchStop.get_token());
    }
    if (status != 0) {
        couldNotFetch();
        removeWork();
        return false;
    }

    // The skill folder, symbolic links resolved, must lie inside the checkout.
    std::optional<fsys::path> source;
    try {
        const fsys::path root = fs->resolvingSymlinksInPath(work.string());
        const fsys::path candidate =
            fs->resolvingSymlinksInPath((subpath == "." ? work : work / subpath).string());
        const auto [exists, isDirectory] = fs->fileExistsIsDirectory(candidate.string());
        if (exists && isDirectory && isWithin(candidate, root))
            source = candidate;
    } catch (const std::exception&) {
    }
    if (!source) {
        couldNotFetch();
        removeWork();
        return false;
    }
    const auto result = SkillFolderInstaller{fs}.install(*source, skill.slug, skill.displayName);
    for (const auto& line : result.messages)
        continuation.send(Event::output(line));
    removeWork();
    return result.succeeded;
}

} // namespace qrvn
