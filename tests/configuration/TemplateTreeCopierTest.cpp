/*
 * Exercises the copying of a project template into a home folder, both as the user and through a
 * script meant for root. Most tests use a TemporaryHome and the live file system, because modes,
 * links and pipes have to be real; path rules and the depth limit use an in-memory one. A failure
 * is made either by a hook that throws on a chosen file operation or, for the script, by
 * CommandsAsRoot, which records the command and can change the disk before it or between its
 * steps. The tests then compare the returned lines with the names, contents and modes left behind.
 */
#include "configuration/TemplateTreeCopier.h"

#include "configuration/FolderTreeCopy.h"
#include "configuration/ProjectTemplate.h"
#include "model/JupyterProject.h"
#include "services/ApplicationResources.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/TemporaryHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::FaultInjectingFileSystem;
using test::InMemoryFileSystem;
using test::TemporaryHome;

// The fixture is read from the source tree, whose root the build passes in as a macro, so the
// tests do not depend on the working directory.
const fs::path kTemplate = fs::path(QRVN_SOURCE_DIR) /
                           "tests/configuration/fixtures/template-with-hidden-names-and-launcher";

// The names in a folder of the home, hidden ones included.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // With an error code, a folder that does not exist gives an empty set and no exception, so a
    // check for an empty set also holds when the folder was never made.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets the umask for the length of a scope. The mask belongs to the whole process, so the
// destructor must put it back, also when an ASSERT leaves the test early, or later tests would see
// other modes.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the one before it, so this one call both saves and
    // changes.
    explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
    ~ScopedUmask() { umask(saved_); }

private:
    mode_t saved_;
};

TEST(TemplateTreeCopier, CopiesHiddenNamesAndMakesOnlyLaunchersExecutable) {
    TemporaryHome home;
    // Under 077 a new file gets 0600 and a new folder 0700, so a launcher can reach 0755 only if
    // the copier sets its mode explicitly.
    ScopedUmask mask(077);
    TemplateTreeCopier copier{std::make_shared<LiveFileSystem>()};
    const auto result = copier.createProject(kTemplate, home.path() / "Projects/AI-Simple-Project");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.lines,
              std::vector<std::string>{"Created your project at ~/Projects/AI-Simple-Project."});

    const fs::path project = "Projects/AI-Simple-Project";
    EXPECT_EQ(
        namesIn(home.path() / project),
        (std::set<std::string>{".gitignore", ".dot.x", "Start.command", "Tools.command", "notes"}));
    EXPECT_EQ(home.contents(project / ".gitignore"), ".DS_Store\n");
    EXPECT_EQ(home.contents(project / ".dot.x"), "only the first dot. goes\n");
    EXPECT_EQ(home.contents(project / "notes/.keep"), "kept hidden\n");
    // Group and others have rights here in spite of the mask. Tools.command below has the same
    // ending but is a folder, so the ending alone must not decide.
    EXPECT_EQ(home.mode(project / "Start.command"), 0755u);
    EXPECT_EQ(home.mode(project / ".gitignore"), 0600u) << "a new file's own bits";
    EXPECT_EQ(home.mode(project / "Tools.command"), 0700u) << "a folder is not re-permissioned";
    EXPECT_EQ(namesIn(home.path() / "Projects"), std::set<std::string>{"AI-Simple-Project"})
        << "no partial folder is left";
}

TEST(TemplateTreeCopier, AnythingAtTheDestinationIsLeftAsItIs) {
    // What may already be at the destination. The dangling link matters because a check that
    // follows links would report that nothing is there; the copier has to look at the link itself.
    struct Case {
        const char* name;
        void (*make)(const fs::path& destination);
    } cases[] = {
        {"a folder", [](const fs::path& d) { fs::create_directories(d / "mine"); }},
        {"a file", [](const fs::path& d) { std::ofstream(d) << "mine"; }},
        {"a dangling link", [](const fs::path& d) { fs::create_symlink("/nonexistent/x", d); }},
    };
    for (const auto& c : cases) {
        TemporaryHome home;
        const auto destination = home.path() / "Projects/AI-Simple-Project";
        // The parent has to exist first, because neither opening a file nor making a link creates
        // folders.
        fs::create_directories(destination.parent_path());
        c.make(destination);
        const auto before = namesIn(destination.parent_path());
        const auto result = TemplateTreeCopier{std::make_shared<LiveFileSystem>()}.createProject(
            kTemplate, destination);
        // Finding something at the destination is a success, not a failure; only the line tells
        // the user that nothing was created.
        EXPECT_TRUE(result.success) << c.name;
        EXPECT_EQ(result.lines,
                  std::vector<std::string>{"A project is already at ~/Projects/AI-Simple-Project, "
                                           "so it was left as it is."})
            << c.name;
        EXPECT_EQ(namesIn(destination.parent_path()), before) << c.name;
    }
}

TEST(TemplateTreeCopier, AMissingTemplateCreatesNothing) {
    TemporaryHome home;
    const auto result = TemplateTreeCopier{std::make_shared<LiveFileSystem>()}.createProject(
        home.path() / "no-such-template", home.path() / "Projects/AI-Simple-Project");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.lines,
              std::vector<std::string>{"This app's copy of the example project is missing, so "
                                       "the project wasn't created."});
    // Not even the parent folder is made, so the template is checked before any folder is created.
    EXPECT_FALSE(fs::exists(home.path() / "Projects"));
}

TEST(TemplateTreeCopier, AFailureMidwayRemovesThePartialFolder) {
    // An operation and the end of the path at which it fails. Each row stops the copy at a
    // different stage: while writing a file, while listing a nested folder, and once the tree is
    // complete.
    struct Case {
        const char* name;
        std::string operation;
        std::string pathEnd;
    } cases[] = {
        {"a file write", "writeData", "/Start.command"},
        {"a listing", "contentsOfDirectory", "/notes"},
        {"the final move", "moveItem", ""},
    };
    for (const auto& c : cases) {
        TemporaryHome home;
        auto faulty = std::make_shared<FaultInjectingFileSystem>(
            std::make_shared<LiveFileSystem>(),
            [&](std::string_view operation, const std::string& path) {
                // An empty pathEnd matches any path, so the "moveItem" row fails every move. The
                // other rows fail only at the named entry.
                if (operation == c.operation && path.ends_with(c.pathEnd))
                    throw PlatformError(EIO, "The disk could not be written.", path);
            });
        const auto result = TemplateTreeCopier{faulty}.createProject(
            kTemplate, home.path() / "Projects/AI-Simple-Project");
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.lines,
                  std::vector<std::string>{"Couldn't create the project at "
                                           "~/Projects/AI-Simple-Project: The disk could not be "
                                           "written."})
            << c.name;
        // An empty listing means that neither the project nor a partial folder remains, at
        // whichever stage the copy stopped.
        EXPECT_EQ(namesIn(home.path() / "Projects"), std::set<std::string>{}) << c.name;
    }
}

// A refusal outside the protected folders may be retried with administrator rights; inside them
// the privacy switch refuses root as well.
TEST(TemplateTreeCopier, ARefusedWriteNamesThePrivacySwitchOfAProtectedFolder) {
    // The folder and the error code together choose the sentence. EACCES or EPERM under Documents
    // or Desktop names the privacy switch, ENOSPC in the same place gives the general message, and
    // only the refusal elsewhere sets retryWithRights. "Documents-old" shows that a folder is
    // matched by its whole name, not by its beginning.
    struct Case {
        fs::path destination;
        int code;
        std::string expected;
        bool retryWithRights = false;
    } cases[] = {
        {"Documents/x", EACCES,
         "This app isn\u2019t allowed to use your Documents folder, so ~/Documents/x wasn\u2019t "
         "created. To allow it, open System Settings \u2192 Privacy & Security \u2192 Files & "
         "Folders and turn on Documents for this app, then try again. Or use \u201cChoose my "
         "folder\u2026\u201d to pick another folder."},
        {"Desktop/Projects/x", EPERM,
         "This app isn\u2019t allowed to use your Desktop folder, so ~/Desktop/Projects/x "
         "wasn\u2019t created. To allow it, open System Settings \u2192 Privacy & Security \u2192 "
         "Files & Folders and turn on Desktop for this app, then try again. Or use \u201cChoose "
         "my folder\u2026\u201d to pick another folder."},
        {"Documents-old/x", EACCES,
         "You don\u2019t have permission to create ~/Documents-old/x, so the project wasn\u2019t "
         "created. Use \u201cChoose my folder\u2026\u201d to pick a folder you can save in.",
         true},
        {"Documents/x", ENOSPC, "Couldn't create the project at ~/Documents/x: No room."},
    };
    for (const auto& c : cases) {
        TemporaryHome home;
        auto faulty = std::make_shared<FaultInjectingFileSystem>(
            std::make_shared<LiveFileSystem>(),
            [&](std::string_view operation, const std::string& path) {
                // Only the partial folder is refused. The folders above it, such as
                // Desktop/Projects, are still created, so the error arises where the copy itself
                // begins.
                if (operation == "createDirectory" && path.find(".partial-") != std::string::npos)
                    throw PlatformError(c.code, "No room.", path);
            });
        const auto result =
            TemplateTreeCopier{faulty}.createProject(kTemplate, home.path() / c.destination);
        EXPECT_FALSE(result.success) << c.destination;
        EXPECT_EQ(result.lines, std::vector<std::string>{c.expected}) << c.destination;
        EXPECT_EQ(result.retryWithRights, c.retryWithRights) << c.destination;
    }
}

// Root's part of the copy, run as the test's user (root on CI). `before` runs before it starts;
// `between` runs a shell command of the test's just before one of the programs it calls
// ("/bin/mkdir", "/bin/cp", "/usr/bin/find", "/bin/mv"), by handing the script a stand-in at
// that program's path's place which runs the command and then the program.
struct CommandsAsRoot {
    // What root is asked to run: "/bin/sh", "-c", the script, its name, then its arguments.
    struct Command {
        // The positions are a contract with the script: 4 is the existing folder to work in, 5 the
        // partial folder's name, 6 the staged copy, 7 the user's id, and from 8 on the names to
        // create, ending with the project.
        std::vector<std::string> words;
        fs::path folder() const { return words.at(4); }
        std::string partial() const { return words.at(5); }
        fs::path staged() const { return words.at(6); }
    };
    // Holds one entry for each time the runner is called, also when the password is refused, so
    // its size tells whether and how often root was asked.
    std::vector<Command> commands;
    // May fill `between`, because it is called before that map is read. Plants that need the
    // partial or staged path rely on this, as those paths are known only once the command exists.
    std::function<void(const Command&)> before;
    std::map<std::string, std::string> between; // program path -> shell command
    fs::path standIns;                          // where the stand-ins are written
    // Makes the runner return -1 without starting the script, after the command has been recorded
    // and `before` has run.
    bool passwordRefused = false;

    // The copy with rights over the live file system, its root part run by this.
    TemplateTreeCopier::Result copy(const fs::path& source, const fs::path& destination) {
        return TemplateTreeCopier{std::make_shared<LiveFileSystem>()}.createProjectWithRights(
            source, destination, runner());
    }

    // The function returned holds a pointer to this object, so the object must outlive the copy
    // that calls it.
    TemplateTreeCopier::CommandAsRoot runner() {
        return [this](const std::vector<std::string>& words) {
            commands.push_back({words});
            const auto& command = commands.back();
            if (before)
                before(command);
            if (passwordRefused)
                return -1;
            // The first word is the program and is passed on its own, so here index 0 is "-c" and
            // index 1 is the script.
            auto arguments = std::vector<std::string>(words.begin() + 1, words.end());
            for (const auto& [program, action] : between) {
                const auto standIn = standIns / fs::path(program).filename();
                fs::create_directories(standIns);
                // The stream is a temporary and closes at the end of this statement, so the file
                // is complete before it is run. The exec hands over the original arguments, and
                // the script sees the real program's exit code.
                std::ofstream(standIn) << "#!/bin/sh\n"
                                       << action << "\nexec " << program << " \"$@\"\n";
                fs::permissions(standIn, fs::perms::owner_all);
                auto& script = arguments.at(1);
                // The space after the program keeps a longer path with the same beginning from
                // matching. Only the first use is replaced, and only the path itself, so the
                // arguments stay as they were.
                const auto at = script.find(program + " ");
                // Without this check, a script that no longer calls the program by this path would
                // run with nothing planted, and the case could pass without testing anything.
                EXPECT_NE(at, std::string::npos) << program;
                if (at != std::string::npos)
                    script.replace(at, program.size(), standIn.string());
            }
            return LiveProcessRunner().run(words.front(), arguments).exitCode;
        };
    }
};

// Every refused row of the planted-link test expects this same sentence, whether a check in the
// script failed or the password was not given.
constexpr const char* kRefusedProject =
    "You don\u2019t have permission to create ~/Projects/AI-Simple-Project, so the project "
    "wasn\u2019t created. Use \u201cChoose my folder\u2026\u201d to pick a folder you can save "
    "in.";

// Reads the bytes unchanged, for files outside the home such as the fixture's. A file that cannot
// be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps a path for the shell commands in `between`. It escapes nothing, so it holds only for paths
// without a single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

TEST(TemplateTreeCopier, TheCopyWithRightsRunsOneFixedScriptWithThePathsAsArguments) {
    TemporaryHome home;
    const auto source = home.path() / "template-with-a-link-and-a-pipe";
    home.write("secret", "private\n");
    // The source is 0644 and the result is expected to be 0755, so the launcher's mode has to be
    // set on the way and then kept by root's copy.
    home.write("template-with-a-link-and-a-pipe/Start.command", "echo hi\n", 0644);
    fs::create_symlink(home.path() / "secret", source / "link-to-a-file");
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0600), 0);
    fs::create_directories(home.path() / "Projects");
    const auto destination = home.path() / "Projects/Starter";

    CommandsAsRoot root;
    const auto result = root.copy(source, destination);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.lines,
              std::vector<std::string>{"Created your project at ~/Projects/Starter."});
    EXPECT_EQ(namesIn(destination), std::set<std::string>{"Start.command"})
        << "no link and no special file reaches root";
    EXPECT_EQ(home.mode("Projects/Starter/Start.command"), 0755u) << "modes kept";
    EXPECT_EQ(namesIn(destination.parent_path()), std::set<std::string>{"Starter"});

    ASSERT_EQ(root.commands.size(), 1u);
    const auto& command = root.commands.front();
    // Four fixed words, then the folder, the partial name, the staged copy, the user's id and one
    // name to create, as Projects already exists: 4 + 5 = 9.
    ASSERT_EQ(command.words.size(), 9u);
    // The script is compared with the constant, so no path is ever pasted into its text. Paths
    // arrive as separate arguments, and a space or quote in one cannot become shell code. The
    // fourth word is the name the shell takes as $0.
    EXPECT_EQ(std::vector<std::string>(command.words.begin(), command.words.begin() + 4),
              (std::vector<std::string>{"/bin/sh", "-c", TemplateTreeCopier::rootCopyScript,
                                        "qrvn-root-copy"}));
    EXPECT_EQ(command.folder(), home.path() / "Projects");
    EXPECT_TRUE(command.partial().starts_with(".Starter.partial-"));
    // Staging takes place in the user's private temporary folder, not beside the destination.
    EXPECT_EQ(command.staged().parent_path(), privateTemporaryDirectory());
    EXPECT_FALSE(fs::exists(command.staged())) << "the staged copy is removed";
    EXPECT_EQ(command.words[7], std::to_string(getuid()));
    EXPECT_EQ(command.words[8], "Starter");
}

// Whatever is planted or swapped, before root runs or between its steps, root writes nothing
// outside the destination, a refused copy says so in the permission sentence, and nothing of
// root's is left behind.
TEST(TemplateTreeCopier, TheCopyWithRightsNeverWritesWhereAPlantedLinkPoints) {
    struct Case {
        // A row's name, its plant, whether the project must still be created, and which other
        // names remain in Projects. The callbacks take the home and the runner as parameters
        // because both are made anew for each row.
        const char* name;
        // Plants before root runs, or gives the step and the command to run before it.
        std::function<void(const TemporaryHome&, CommandsAsRoot&)> plant;
        bool created;
        std::set<std::string> leftInProjects; // besides the project
    };
    const auto outside = [](const TemporaryHome& home) { return home.path() / "outside"; };
    const auto destination = [](const TemporaryHome& home) {
        return home.path() / "Projects/AI-Simple-Project";
    };
    // The staged folder holds the tree under the project's final name, so a file lies one level
    // deeper than the staged path itself.
    const auto stagedFile = [](const CommandsAsRoot::Command& command) {
        return command.staged() / "AI-Simple-Project/Start.command";
    };
    // Root's partial folder moved aside to ".moved" and a link put at its name.
    const auto swapPartialBefore = [&](std::string program) {
        // The partial folder's suffix is not known until the command arrives, so the shell line is
        // built inside `before`. The program name is copied into both lambdas, because the
        // parameter it comes from is gone by the time they run.
        return [&, program](const TemporaryHome& home, CommandsAsRoot& root) {
            root.before = [&, program](const CommandsAsRoot::Command& command) {
                const auto partial = quoted(command.folder() / command.partial());
                root.between[program] = "mv " + partial + " " +
                                        quoted(command.folder() / ".moved") + " && ln -s " +
                                        quoted(outside(home)) + " " + partial;
            };
        };
    };
    const std::vector<Case> cases = {
        {"a link at the destination before root runs",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             // This link stands at the destination when the script starts, whereas the next row
             // adds it only just before the move. Root has to notice it at both moments.
             root.before = [&](const auto&) {
                 fs::create_directory_symlink(outside(home), destination(home));
             };
         },
         false,
         {"AI-Simple-Project"}},
        {"a link at the destination before the move",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             root.between["/bin/mv"] =
                 "ln -s " + quoted(outside(home)) + " " + quoted(destination(home));
         },
         false,
         {"AI-Simple-Project"}},
        {"a folder of the user's at the destination before the move",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             // A plain mv onto an existing folder would put the partial folder inside it. The
             // user's folder must end with only the file "mine", neither replaced nor added to.
             root.between["/bin/mv"] = "mkdir " + quoted(destination(home)) + " && echo mine > " +
                                       quoted(destination(home) / "mine");
         },
         false,
         {"AI-Simple-Project"}},
        {"a link at the partial name before root makes it",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             // The link takes the very name root is about to create, so root's mkdir must fail
             // rather than accept what is there.
             root.before = [&](const CommandsAsRoot::Command& command) {
                 fs::create_directory_symlink(outside(home), command.folder() / command.partial());
             };
         },
         false,
         {"partial"}},
        {"a link at the partial name before the copy",
         swapPartialBefore("/bin/cp"),
         false,
         {".moved"}},
        // After the last check the rename still goes from the folder root holds to its parent.
        {"a link at the partial name after root's checks, before the move",
         swapPartialBefore("/bin/mv"),
         true,
         {".moved"}},
        {"the destination's parent swapped for a link before root runs",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             // Projects is now a link to the outside folder, so the listing below reads that
             // folder through it. The empty set expected for this row therefore means that nothing
             // was written there.
             root.before = [&](const auto&) {
                 fs::rename(home.path() / "Projects", home.path() / "Projects.real");
                 fs::create_directory_symlink(outside(home), home.path() / "Projects");
             };
         },
         false,
         {}},
        {"a staged file swapped for a link to a secret after staging",
         [&](const TemporaryHome& home, CommandsAsRoot& root) {
             root.before = [&](const CommandsAsRoot::Command& command) {
                 // Runs after staging but before root copies. If the link were followed, the text
                 // of the secret file would end up in a project made by root.
                 root.between["/bin/cp"] = "rm " + quoted(stagedFile(command)) + " && ln -s " +
                                           quoted(home.path() / "secret") + " " +
                                           quoted(stagedFile(command));
             };
         },
         false,
         {}},
        {"a staged file swapped for a pipe after staging",
         [&](const TemporaryHome&, CommandsAsRoot& root) {
             root.before = [&](const CommandsAsRoot::Command& command) {
                 // Opening a pipe for reading waits for a writer, so a copy that opened it would
                 // hang here; the row expects a refusal.
                 root.between["/bin/cp"] = "rm " + quoted(stagedFile(command)) + " && mkfifo " +
                                           quoted(stagedFile(command));
             };
         },
         false,
         {}},
        {"a staged file changed after root's copy",
         [&](const TemporaryHome&, CommandsAsRoot& root) {
             root.before = [&](const CommandsAsRoot::Command& command) {
                 // By this step root has its own copy, so changing the staged file must have no
                 // effect. The project is created, and its launcher is compared with the fixture's
                 // further down.
                 root.between["/usr/bin/find"] = "printf changed > " + quoted(stagedFile(command));
             };
         },
         true,
         {}},
        {"the password not given",
         [](const TemporaryHome&, CommandsAsRoot& root) { root.passwordRefused = true; },
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        home.write("secret", "private\n", 0600);
        fs::create_directories(outside(home));
        fs::create_directories(home.path() / "Projects");
        CommandsAsRoot root;
        root.standIns = home.path() / "stand-ins";
        // Has to come after the folders are made and before the copy, since some plants set
        // callbacks that the runner reads during the copy.
        c.plant(home, root);
        const auto result = root.copy(kTemplate, destination(home));

        EXPECT_EQ(result.success, c.created);
        EXPECT_EQ(result.lines,
                  std::vector<std::string>{c.created ? "Created your project at ~/Projects/"
                                                       "AI-Simple-Project."
                                                     : kRefusedProject});
        EXPECT_EQ(namesIn(outside(home)), std::set<std::string>{}) << "nothing outside";
        // Asserted before front() is used below, which would be undefined on an empty list.
        ASSERT_EQ(root.commands.size(), 1u);
        EXPECT_FALSE(fs::exists(root.commands.front().staged())) << "the staged copy is removed";
        auto left = namesIn(home.path() / "Projects");
        if (c.created) {
            // The erase both proves that the project is there, by returning 1, and takes its name
            // out, so that what is left can be compared with the row's list.
            EXPECT_EQ(left.erase("AI-Simple-Project"), 1u);
            EXPECT_EQ(home.contents("Projects/AI-Simple-Project/Start.command"),
                      fileText(kTemplate / "Start.command"))
                << "root's copy is the one staged";
        }
        // symlink_status does not follow links, so this holds for a real folder only. The rows
        // that plant a link at the destination skip it; their target is covered by the check on
        // the outside folder.
        if (!c.created && fs::is_directory(fs::symlink_status(destination(home))))
            EXPECT_EQ(namesIn(destination(home)), std::set<std::string>{"mine"})
                << "never replaced";
        // The partial folder a test planted a link at, by the name the test gave it.
        if (left.erase(root.commands.front().partial()) == 1)
            left.insert("partial");
        // The random partial name was replaced by "partial" just above, so a row can name it. In
        // rows that do not list it, a leftover partial folder shows up here as an extra name.
        EXPECT_EQ(left, c.leftInProjects) << "nothing of root's is left";
        // The swapped rows moved root's partial folder here. It stays as a folder but must be
        // empty: after a refusal its contents are removed, and after a success they have been
        // moved to the destination.
        if (fs::exists(home.path() / "Projects/.moved"))
            EXPECT_EQ(namesIn(home.path() / "Projects/.moved"), std::set<std::string>{})
                << "the copy in root's partial folder is removed";
    }
}

TEST(TemplateTreeCopier, TheCopyWithRightsMakesTheMissingFoldersAsTheUsers) {
    TemporaryHome home;
    // Fixes the expected mode of the new folders: 0777 without the bits in 022 is 0755.
    ScopedUmask mask(022);
    fs::create_directories(home.path() / "Projects");
    const auto destination = home.path() / "Projects/Work/2025/AI-Simple-Project";
    CommandsAsRoot root;
    const auto result = root.copy(kTemplate, destination);
    EXPECT_TRUE(result.success);
    ASSERT_EQ(root.commands.size(), 1u);
    const auto& words = root.commands.front().words;
    // Projects is the deepest folder that exists, so all names below it are passed one by one, and
    // the partial folder is named after the first of them, "Work".
    EXPECT_EQ(std::vector<std::string>(words.begin() + 8, words.end()),
              (std::vector<std::string>{"Work", "2025", "AI-Simple-Project"}));
    EXPECT_TRUE(root.commands.front().partial().starts_with(".Work.partial-"));
    for (const auto* made : {"Projects/Work", "Projects/Work/2025"}) {
        // lstat looks at the entry itself, so a link in a folder's place would not pass with its
        // target's owner and mode.
        struct stat info {};
        ASSERT_EQ(lstat((home.path() / made).c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_uid, getuid()) << made;
        // The mask drops the file type and keeps the permission bits along with set-id and sticky,
        // so an unexpected special bit fails too.
        EXPECT_EQ(info.st_mode & 07777, 0755u) << made;
    }
    EXPECT_EQ(namesIn(home.path() / "Projects"), std::set<std::string>{"Work"});
}

TEST(TemplateTreeCopier, TheCopyWithRightsGoesOnlyIntoAFolderOnlyRootMayChange) {
    // The flag separates two kinds of refusal. A folder that others may write to is turned down by
    // the script, so one command is recorded; a link on the way or a path outside the home is
    // turned down before root is asked.
    const struct {
        const char* name;
        std::function<void(const TemporaryHome&)> setUp;
        const char* destination;
        bool rootRuns;
    } cases[] = {
        {"a folder anyone may write",
         [](const TemporaryHome& home) {
             fs::permissions(home.path() / "Projects", fs::perms::all);
         },
         "Projects/AI-Simple-Project", true},
        {"a folder the group may write",
         [](const TemporaryHome& home) {
             fs::permissions(home.path() / "Projects", fs::perms(0775));
         },
         "Projects/AI-Simple-Project", true},
        {"a link where a folder above belongs",
         [](const TemporaryHome& home) {
             // The link leads to a folder inside the same home, so it is refused for being a link
             // and not for where it ends.
             fs::create_directory_symlink(home.path() / "Projects", home.path() / "Linked");
         },
         "Linked/AI-Simple-Project", false},
        {"outside the home folder", [](const TemporaryHome&) {}, "../elsewhere/AI-Simple-Project",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        fs::create_directories(home.path() / "Projects");
        c.setUp(home);
        CommandsAsRoot root;
        const auto result = root.copy(kTemplate, home.path() / c.destination);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(root.commands.size(), c.rootRuns ? 1u : 0u);
        EXPECT_EQ(namesIn(home.path() / "Projects"), std::set<std::string>{});
        // The path climbs out of the home with "..", so the folder it would have made is looked
        // for there as well.
        EXPECT_FALSE(fs::exists(home.path() / "../elsewhere"));
    }
}

TEST(TemplateTreeCopier, LinksAndSpecialFilesInATreeAreNeverFollowedOrOpened) {
    TemporaryHome home;
    const auto source = home.path() / "template-with-links-and-a-pipe";
    fs::create_directories(source / "folder");
    home.write("secret", "private\n");
    home.write("template-with-links-and-a-pipe/README.md", "hello\n");
    fs::create_symlink(home.path() / "secret", source / "link-to-a-file");
    // Points at the home, which contains the source itself, so following this link would lead back
    // into the same tree again and again.
    fs::create_symlink(home.path(), source / "link-to-a-folder");
    // The pipe lies one level down, which shows that the rule holds in nested folders and not only
    // at the top of the tree.
    ASSERT_EQ(mkfifo((source / "folder/pipe").c_str(), 0600), 0);

    const auto result = TemplateTreeCopier{std::make_shared<LiveFileSystem>()}.createProject(
        source, home.path() / "Projects/Linked");
    EXPECT_TRUE(result.success) << result.lines[0];
    EXPECT_EQ(namesIn(home.path() / "Projects/Linked"),
              (std::set<std::string>{"README.md", "folder"}));
    // The folder is still copied although its only entry was left out.
    EXPECT_EQ(namesIn(home.path() / "Projects/Linked/folder"), std::set<std::string>{});
}

TEST(TemplateTreeCopier, ATreeNestedTooDeeplyIsRefused) {
    auto files = std::make_shared<InMemoryFileSystem>();
    std::string deep = "/Users/tester/source";
    // Counting from 0 up to and including maximumDepth + 1 adds maximumDepth + 2 levels; a limit
    // of 3 would give 5. The tree is therefore past the limit and not merely at it.
    for (int level = 0; level <= FolderTreeCopy::maximumDepth + 1; ++level)
        deep += "/d";
    files->addFile(deep + "/file", "x");
    files->addDirectory("/Users/tester/copy");
    TemplateTreeCopier copier{files};
    // The explicit try, rather than a plain check that something was thrown, lets the error code
    // be compared: ELOOP sets this refusal apart from other platform errors.
    try {
        copier.copyTree("/Users/tester/source", "/Users/tester/copy");
        FAIL() << "copied";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ELOOP);
    }
}

TEST(TemplateTreeCopier, PartialFolderIsAHiddenSiblingWithAShortUniqueSuffix) {
    TemplateTreeCopier copier{std::make_shared<InMemoryFileSystem>()};
    // The second path ends in a slash, for which filename() is empty. Both must give the same
    // parent and name, so the slash has to be dropped before the name is taken.
    for (const auto& destination : {fs::path("/Users/tester/Projects/AI-Simple-Project"),
                                    fs::path("/Users/tester/Projects/AI-Simple-Project/")}) {
        const auto partial = copier.partialFolder(destination);
        EXPECT_EQ(partial.parent_path(), "/Users/tester/Projects");
        EXPECT_THAT(partial.filename().string(),
                    ::testing::MatchesRegex("\\.AI-Simple-Project\\.partial-[0-9a-f]{8}"));
    }
    // The same destination gives a new suffix on each call, so a second copy does not meet the
    // partial folder of the first.
    EXPECT_NE(copier.partialFolder("/Users/tester/P/x"), copier.partialFolder("/Users/tester/P/x"));
}

TEST(TemplateTreeCopier, DestinationProblemAndDisplayPath) {
    auto files = std::make_shared<InMemoryFileSystem>();
    files->addDirectory("/Users/tester/Projects");
    files->addDirectory("/Users/tester/Locked");
    files->makeReadOnly("/Users/tester/Locked");
    // The home itself is read-only while Projects inside it is not, so each folder must be judged
    // by its own rights and not by those of its parent.
    files->makeReadOnly("/Users/tester");
    // Its path begins with the same letters as the home's, so a plain text comparison would
    // wrongly take it to be inside.
    files->addDirectory("/Users/testerlonger/x");
    TemplateTreeCopier copier{files};
    // Paths are resolved before they are judged. "Projects/./sub/.." becomes Projects and is
    // accepted although sub was never added, and "tester/../testerlonger/x" is shown in its
    // resolved form and refused.
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    } cases[] = {
        {"/Users/tester/Projects", std::nullopt},
        {"/Users/tester/Projects/./sub/..", std::nullopt},
        {"/tmp",
         "\u201c/tmp\u201d is outside your home folder, so the projects can\u2019t go there. "
         "Choose a folder inside your home folder."},
        {"/Users/tester/../testerlonger/x",
         "\u201c/Users/testerlonger/x\u201d is outside your home folder, so the projects "
         "can\u2019t go there. Choose a folder inside your home folder."},
        {"/Users/tester/Locked/",
         "You can\u2019t save files in \u201c~/Locked\u201d, so the projects can\u2019t go "
         "there. Choose another folder."},
        {"/Users/tester",
         "You can\u2019t save files in \u201c~\u201d, so the projects can\u2019t go there. Choose "
         "another folder."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copier.destinationProblem(c.path), c.expected) << c.path;

    EXPECT_EQ(copier.displayPath("/Users/tester"), "~");
    // The trailing slash is dropped from the text shown, and the home's part becomes "~".
    EXPECT_EQ(copier.displayPath("/Users/tester/Projects/x/"), "~/Projects/x");
    EXPECT_EQ(copier.displayPath("/Users/testerlonger/x"), "/Users/testerlonger/x");
}

TEST(TemplateTreeCopier, PermissionErrorsAreFoundAlsoUnderAnotherError) {
    // Builds an error that carries another inside it. The inner one is rethrown first, because
    // throw_with_nested stores whichever exception is being handled at that moment.
    auto nestedAround = [](const std::exception_ptr& inner) {
        try {
            std::rethrow_exception(inner);
        } catch (...) {
            try {
                std::throw_with_nested(std::runtime_error("outer"));
            } catch (...) {
                return std::current_exception();
            }
        }
        // Never reached, since both try blocks always throw. It matches the type of the return
        // above, as a lambda without a stated return type needs.
        return std::exception_ptr{};
    };
    // Stored as exception pointers so that different error types fit in one table. The nested rows
    // show that the inner code decides: EACCES inside a plain error counts, ENOENT does not.
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool expected;
    } cases[] = {
        {"EACCES", std::make_exception_ptr(PlatformError(EACCES, "denied")), true},
        {"EPERM", std::make_exception_ptr(PlatformError(EPERM, "not permitted")), true},
        {"ENOENT", std::make_exception_ptr(PlatformError(ENOENT, "missing")), false},
        {"a file-system error",
         std::make_exception_ptr(
             fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied))),
         true},
        {"a plain error", std::make_exception_ptr(std::runtime_error("x")), false},
        {"EACCES under another error",
         nestedAround(std::make_exception_ptr(PlatformError(EACCES, "denied"))), true},
        {"ENOENT under another error",
         nestedAround(std::make_exception_ptr(PlatformError(ENOENT, "missing"))), false},
    };
    for (const auto& c : cases) {
        try {
            // Rethrowing and catching by reference keeps the full type. Caught by value, the error
            // would be cut down to std::exception and lose both its code and the error nested in
            // it.
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(TemplateTreeCopier::isPermissionError(error), c.expected) << c.name;
        }
    }
}

TEST(ShippedStarterProjects, AreFoundBesideTheProgramAndCopyWhole) {
    TemporaryHome home;
    // One file system serves both the copier and the Jupyter probe at the end, so the probe looks
    // at the same disk the projects were written to.
    auto live = std::make_shared<LiveFileSystem>();
    TemplateTreeCopier copier{live};
    for (auto projectTemplate : allProjectTemplates()) {
        const auto source = projectTemplateResourceURL(projectTemplate);
        // An assertion and not an expectation, because the loop below dereferences the location.
        ASSERT_TRUE(source) << folderName(projectTemplate);
        for (const auto& entry : fs::recursive_directory_iterator(*source)) {
            // The resources have no hidden names, yet .gitignore is expected in the finished
            // project, so the leading dot has to be added during the copy.
            EXPECT_FALSE(entry.path().filename().string().starts_with("."))
                << entry.path() << ": the resources hold no hidden files";
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
        const auto destination = home.path() / "Projects" / folderName(projectTemplate);
        const auto result = copier.createProject(*source, destination);
        EXPECT_TRUE(result.success) << result.lines[0];
        for (const char* name : {"README.md", "CLAUDE.md", "AGENTS.md", ".gitignore"})
            EXPECT_TRUE(fs::is_regular_file(destination / name)) << destination / name;
    }
    // The Jupyter project is the one its probe and set-up command expect.
    EXPECT_EQ(home.mode("Projects/Jupyter-Notebooks/Start-Jupyter.command"), 0755u);
    // A fresh copy has to be recognised as the Jupyter project and reported as not yet installed,
    // which ties the folder name and files of the template to what the probe looks for.
    EXPECT_EQ(JupyterProject::detectState(home.path(), *live), JupyterProject::State::needsInstall);
    // A name that climbs out of the resource folder gives no result, whether it is ".." alone or
    // continues to a sibling, as "../share" does.
    EXPECT_FALSE(ApplicationResources::subfolder(exampleProjectsResourceFolder, ".."));
    EXPECT_FALSE(ApplicationResources::subfolder(exampleProjectsResourceFolder, "../share"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
