/*
 * Runs Homebrew's installer script on a detached thread and reports it as a stream of events. The
 * run checks the script's address, prepares the password session, makes a private folder, then has
 * bash download and run the script while a timer limits its length. How the process ended decides
 * the last event: a success first adds Homebrew's line to ~/.zprofile, while a failure is searched
 * for signs that the password was refused or not given. The reader's departure reaches the run
 * through a shared step and a stop token. The folder and the password session are removed before
 * the stream finishes.
 */
#include "homebrew/HomebrewInstaller.h"

#include "homebrew/BrewRunner.h"
#include "homebrew/PackageInstallHelpers.h"
#include "model/ProductConfig.h"
#include "services/FileAppendWriter.h"
#include "services/InstallerScriptDownload.h"
#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "support/TemporaryFiles.h"
#include "support/Text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <stop_token>
#include <thread>

namespace qrvn {

namespace {

using Event = HomebrewInstaller::Event;
using Continuation = HomebrewInstaller::Stream::Continuation;

// The stop sequence's grace, as at every privileged run of the engine.
constexpr double installerGrace = 5.0;

// This sentence is pasted between double quotes in the shell text of installScript, so it must
// stay free of double quotes, dollar signs, backquotes and backslashes.
constexpr const char* notDownloadedSentence =
    "Homebrew's installer couldn't be downloaded, so it wasn't run.";

// The installer's output, lower-cased, of which only about the last `limit` bytes are kept.
class LoweredTail {
public:
    explicit LoweredTail(std::size_t limit) : limit_(limit) {}

    void append(std::string_view line) {
        text_ += lowercased(line);
        text_ += '\n';
        // Trimmed in large steps, so that each byte is moved a few times at most.
        if (text_.size() > 2 * limit_) {
            // Keeps the last `limit_` bytes, then moves the cut to the next line start so that the
            // tail opens with a whole line. With a limit of 10 and 21 bytes held, the cut is 11; a
            // line end at 14 moves it to 15 and leaves 6 bytes. If the only line end found is the
            // last byte, the cut stays inside the line, as moving it would empty the text.
            auto cut = text_.size() - limit_;
            const auto lineEnd = text_.find('\n', cut);
            if (lineEnd != std::string::npos && lineEnd + 1 < text_.size())
                cut = lineEnd + 1;
            text_.erase(0, cut);
        }
    }
    const std::string& text() const { return text_; }

private:
    std::size_t limit_;
    std::string text_;
};

std::string minutesText(Seconds limit) {
    // Rounded up, so the text never names less time than the limit: 90 seconds gives "2 minutes",
    // 60 gives "1 minute".
    const auto minutes = static_cast<long long>(std::ceil(limit.count() / 60.0));
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// One run: a copy of the installer and what the run owns.
class Run {
public:
    Run(HomebrewInstaller installer, Continuation out, std::shared_ptr<CancellableProcess> step,
        std::stop_token stop)
        : self_(std::move(installer)), out_(std::move(out)), step_(std::move(step)),
          stop_(std::move(stop)) {}

    // perform may return early at many points, so cleanup and the end of the stream are kept here,
    // where each of those paths comes through.
    void operator()() {
        try {
            perform();
        } catch (const std::exception& error) {
            // Nothing below throws on purpose; a stray error still ends the stream properly.
            out_.send(Event::output(std::string("Homebrew's installer stopped: ") + error.what()));
            out_.send(Event::completed(-1));
        }
        // Everything private goes before the stream ends, so a reader that saw the end finds
        // nothing left.
        if (scriptFolder_)
            removeInstallerScriptFolder(*self_.fs, *scriptFolder_);
        // The setup is absent when the run ended before or during its preparation, and its cleanup
        // function may be empty; calling an empty one would throw.
        if (setup_ && setup_->cleanup)
            setup_->cleanup();
        out_.finish();
    }

private:
    void perform() {
        // Must come before installScript, which puts the address into shell text without quotes.
        // Being first, it also refuses a bad address before a password session or folder exists.
        if (!HomebrewInstaller::acceptsScriptAddress(self_.scriptAddress)) {
            out_.send(Event::output(
                "Homebrew's installer address isn't a secure (https) web address, so nothing "
                "was downloaded or run."));
            out_.send(Event::completed(-1));
            return;
        }
        try {
            setup_ = self_.executor.prepare(HomebrewInstaller::passwordPrompt);
        } catch (const std::exception& error) {
            out_.send(Event::output(
                std::string("Couldn't get ready to ask for your Mac password: ") + error.what()));
            out_.send(Event::completed(-1));
            return;
        }

        // Later entries win: the session's variables replace the application's, and NONINTERACTIVE
        // is set last so that neither can change it. It keeps Homebrew's installer from waiting
        // for an answer at a terminal.
        Environment environment = currentEnvironment();
        for (const auto& [name, value] : setup_->environment)
            environment[name] = value;
        environment["NONINTERACTIVE"] = "1";

        try {
            scriptFolder_ = self_.makeScriptFolder();
        } catch (const std::exception& error) {
            out_.send(
                Event::output(std::string("Couldn't get ready to download Homebrew's installer: ") +
                              error.what()));
            out_.send(Event::completed(-1));
            return;
        }
        const std::string name = self_.scriptName();

        // Last look before a process exists: a reader who left during the preparations gets no
        // download at all.
        if (step_->isCanceled() || stop_.stop_requested()) {
            out_.send(Event::canceled());
            return;
        }

        auto cancellation = LiveProcessCancellation::make(installerGrace, ProcessStops::shared());
        // With `bash -c`, the first argument after the script text becomes $0, so the folder
        // arrives as $1 and the file name as $2, as installScript expects.
        auto stream = self_.process->streamLines(
            "/bin/bash",
            {"-c", HomebrewInstaller::installScript(self_.scriptAddress),
             HomebrewInstaller::scriptProcessName, scriptFolder_->string(), name},
            environment, cancellation);
        // The step and the timer share this one cancellation, so the reader's departure and the
        // time limit stop the same process.
        step_->attach(cancellation);

        std::atomic<bool> timedOut = false;
        // The timer holds `timedOut` by reference, so it must be joined before that variable goes
        // away. Being declared after it, the jthread is stopped and joined first even when an
        // exception leaves this function.
        std::jthread timer([&timedOut, cancellation, clock = self_.clock,
                            limit = self_.runLimit](std::stop_token stop) {
            if (clock->sleepFor(limit, stop)) {
                // Set before the cancel, so that the flag is already up when the stopped process
                // ends the stream.
                timedOut = true;
                cancellation->cancel();
            }
        });

        // Stays -1, and so counts as a failure, if the stream ends without an exit event.
        std::int32_t status = -1;
        bool startFailed = false;
        LoweredTail lowered(HomebrewInstaller::outputLimit);
        while (auto event = stream.next()) {
            if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
                // The reader gets the line unchanged; the lower-cased tail serves only the search
                // for a password failure below.
                lowered.append(line->text);
                out_.send(Event::output(line->text));
            } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
                status = exited->code;
            } else if (const auto* failure = event->as<ProcessStreamEvent::FailedToStart>()) {
                out_.send(
                    Event::output("Homebrew's installer couldn't start: " + failure->message));
                startFailed = true;
            }
        }
        // A run that ends early wakes the timer instead of waiting out the limit. After the join
        // `timedOut` can no longer change, so the tests below see its final value.
        timer.request_stop();
        timer.join();

        // The order matters: a stopped process usually ends with a failing status too, so
        // cancellation and the time limit are tested before the status. When both happened, the
        // reader's cancellation wins.
        if (startFailed) {
            out_.send(Event::completed(-1));
        } else if (step_->isCanceled()) {
            out_.send(Event::canceled());
        } else if (timedOut) {
            out_.send(Event::output("Homebrew's installer didn't finish within " +
                                    minutesText(self_.runLimit) + ", so it was stopped."));
            out_.send(Event::completed(-1));
        } else if (status != 0) {
            if (isPasswordFailure(lowered.text())) {
                out_.send(Event::canceled());
                return;
            }
            // Read here because operator() runs the setup's cleanup once perform has returned.
            const auto prompts = countPasswordPrompts(*self_.executor.fs, setup_->promptsPath);
            if (prompts.canceled) {
                out_.send(Event::canceled());
                return;
            }
            // Sent before `completed`, which is the run's last event.
            if (prompts.count > 0)
                out_.send(Event::passwordAsked(prompts.count));
            out_.send(Event::completed(status));
        } else {
            std::vector<Event> lines;
            // A failed edit of ~/.zprofile comes back as a line of text, so the run still ends
            // with 0: Homebrew itself is installed.
            for (auto& text : HomebrewInstaller::addShellenvLine(*self_.fs, self_.today()))
                lines.push_back(Event::output(std::move(text)));
            out_.sendAll(std::move(lines));
            out_.send(Event::completed(0));
        }
    }

    const HomebrewInstaller self_;
    const Continuation out_;
    const std::shared_ptr<CancellableProcess> step_;
    const std::stop_token stop_;
    // Both are filled as perform advances; whichever is set when it ends tells operator() what to
    // clean up.
    std::optional<PrivilegedExecutor::PrivilegedSetup> setup_;
    std::optional<std::filesystem::path> scriptFolder_;
};

} // namespace

HomebrewInstaller::Stream HomebrewInstaller::run() const {
    auto [stream, out] = Stream::make();
    auto step = std::make_shared<CancellableProcess>();
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    out.setOnTermination([step, task]() mutable {
        // The stop token is read only before the script starts. From then on the step alone ends
        // the process and makes perform report `canceled`.
        step->cancel();
        task.request_stop();
    });
    // The thread may outlive this object, so Run takes a copy of the installer and must not keep a
    // reference to it.
    std::thread(Run(*this, out, step, task.get_token())).detach();
    return std::move(stream);
}

std::string HomebrewInstaller::defaultScriptName() {
    return std::string(scriptFolderPrefix) + makeUUIDString() + ".sh";
}

std::filesystem::path HomebrewInstaller::defaultScriptFolder() {
    return makeTemporaryFolder(scriptFolderPrefix);
}

// Saves the script to a file and runs it only when curl succeeds, so a broken download is not run
// in part. The flag -f turns an HTTP error into a failing status: a 404 makes curl exit with 22,
// and this script with it. Redirects are held to https as well. The last command's status becomes
// that of the whole run. Only the address is pasted in; the folder and name come as quoted
// arguments.
std::string HomebrewInstaller::installScript(const std::string& address) {
    return "cd \"$1\" || exit 1\n"
           "curl -fsSL --proto '=https' --proto-redir '=https' --tlsv1.2 " +
           address +
           " -o \"$2\"\n"
           "status=$?\n"
           "if [ \"$status\" -ne 0 ]; then\n"
           "  echo \"" +
           notDownloadedSentence +
           "\"\n"
           "  exit \"$status\"\n"
           "fi\n"
           "/bin/bash \"./$2\"";
}

bool HomebrewInstaller::acceptsScriptAddress(std::string_view address) {
    return acceptsInstallerScriptAddress(address);
}

// For "/opt/homebrew/bin/brew" this gives eval "$(/opt/homebrew/bin/brew shellenv)". It contains
// the path followed by " shellenv", the text hasBrewShellenvLine searches for, so a later run
// recognises the line and doesn't add it twice.
std::string HomebrewInstaller::shellenvLine(const std::string& brewPath) {
    return "eval \"$(" + brewPath + " shellenv)\"";
}

std::vector<std::string>
HomebrewInstaller::addShellenvLine(FileSystemOperating& fs,
                                   std::chrono::system_clock::time_point today) {
    const bool atOptHomebrew = fs.fileExists(brewAtOptHomebrew);
    const bool atUsrLocal = fs.fileExists(brewAtUsrLocal);
    if (!atOptHomebrew && !atUsrLocal)
        return {"Homebrew isn't where it should be after installing, so this app didn't add its "
                "line to ~/.zprofile."};
    // With both present, the one under /opt/homebrew is set up, and only a line with its full path
    // counts as already there.
    const std::string brewPath = atOptHomebrew ? brewAtOptHomebrew : brewAtUsrLocal;
    // A bare `brew shellenv` line counts only when no second Homebrew could answer it.
    const bool acceptsBareBrew = atOptHomebrew ? !atUsrLocal : true;

    // The writer holds a pointer it does not own: it lives only for this call.
    FileAppendWriter writer{
        .target = fs.homeDirectory() / ".zprofile",
        .fs = std::shared_ptr<FileSystemOperating>(&fs, [](FileSystemOperating*) {}),
        .markerComment =
            [](const std::string& label, std::chrono::system_clock::time_point date) {
                return ProductConfig::shellMarkerComment(label, date);
            },
    };
    try {
        const auto preview = writer.preview(
            {shellenvLine(brewPath)}, shellenvMarkerLabel,
            [&](const std::string& text) {
                return hasBrewShellenvLine(text, brewPath, acceptsBareBrew);
            },
            today);
        // Returns before apply, so a file that already loads this Homebrew isn't written.
        if (preview.alreadySet)
            return {"brew shellenv already active in ~/.zprofile \u2014 skipping."};
        writer.apply(preview);
        return {"Adding Homebrew's setup line to ~/.zprofile, so every new terminal window can "
                "use it.",
                "Done. Backup copy at " + preview.backupPath.string() + "."};
    } catch (const std::exception& error) {
        return {std::string("Couldn't add Homebrew's setup line to ~/.zprofile: ") + error.what()};
    }
}

// Counts the entries of the password session's log. A log that can't be read, even partway, gives
// a count of 0 and no cancellation, so the caller then reports the plain exit status.
PasswordPromptCount countPasswordPrompts(const FileSystemOperating& fs, const std::string& path) {
    std::string text;
    try {
        fs.readInPieces(path, [&](const std::uint8_t* bytes, std::size_t count) {
            // Cannot wrap below zero, since the text never grows past the limit. With 10 bytes of
            // room, a piece of 30 adds 10 and later pieces add nothing.
            const auto room = HomebrewInstaller::promptsLogLimit - text.size();
            text.append(reinterpret_cast<const char*>(bytes), std::min(count, room));
        });
    } catch (const std::exception&) {
        return {};
    }
    PasswordPromptCount result;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // Without a final line end, `end` is npos and substr takes all that remains, so the last
        // entry still counts. "asked", "asked", "canceled" on three lines give a count of 2 and a
        // cancellation; other entries are ignored.
        const auto entry = trimmedSpacesAndTabs(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry == "asked")
            ++result.count;
        else if (entry == "canceled")
            result.canceled = true;
    }
    return result;
}

std::ostream& operator<<(std::ostream& os, const HomebrewInstaller::Event& event) {
    // The last branch takes each type not named before it, so a new event type would compile and
    // print as "canceled" until it gets a branch.
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::Output>)
                os << "output(\"" << e.text << "\")";
            else if constexpr (std::is_same_v<T, Event::Completed>)
                os << "completed(" << e.exitCode << ")";
            else if constexpr (std::is_same_v<T, Event::PasswordAsked>)
                os << "passwordAsked(" << e.times << ")";
            else
                os << "canceled";
        },
        event.value);
    return os;
}

} // namespace qrvn
