/* The privilege step of the simulated Mac's sudo stand-in, installed setuid root as
 * /var/simmac/libexec/sudo-helper. The typed password comes on descriptor 3.
 *
 *   sudo-helper check              exit 0: right password, user is an administrator (and the
 *                                  sudo's parent's timestamp is renewed); 1: wrong password;
 *                                  2: not an administrator; 3: error
 *   sudo-helper valid              exit 0 while the timestamp of the sudo's parent is fresh
 *                                  (5 minutes, as macOS's default)
 *   sudo-helper forget             removes that timestamp
 *   sudo-helper run COMMAND [ARG...]   exec'd by sudo in its place: runs COMMAND as root with
 *                                  a reset environment (as sudo does) while the timestamp of
 *                                  its parent is fresh
 *   sudo-helper dialog-answer      run by the osascript stand-in: prints the account's
 *                                  password, which the user types into the dialog
 *   sudo-helper admin-run COMMAND [ARG...]   run by the osascript stand-in once its
 *                                  administrator prompt was answered with a password: runs
 *                                  COMMAND as root with a reset environment
 *
 * A command runs as root in a child while this process, keeping the caller's real user, waits
 * for it and passes on interrupts, terminations and hang-ups, as sudo does: the caller can
 * stop what it started, though it cannot signal root's processes itself.
 *
 * Timestamps are per parent process (as sudo keeps them without a terminal), in a root-only
 * folder. The helper works only inside a simulated Mac: run setuid, its root must be an
 * overlay holding the session's root-only password file, so it is of no use elsewhere.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define OVERLAYFS_MAGIC 0x794c7630
#define PASSWORD_FILE "/var/simmac/secret/password"
#define TIMESTAMP_FOLDER "/var/simmac/secret/timestamps"
#define TIMESTAMP_SECONDS 300

static int fail(const char* message) {
    fprintf(stderr, "sudo (simulated Mac): %s\n", message);
    return 3;
}

static void chomp(char* text) {
    text[strcspn(text, "\n")] = '\0';
}

static void readLine(int fd, char* buffer, size_t size) {
    size_t used = 0;
    while (used + 1 < size) {
        ssize_t n = read(fd, buffer + used, size - 1 - used);
        if (n <= 0)
            break;
        used += (size_t)n;
    }
    buffer[used] = '\0';
    chomp(buffer);
}

static int insideSimulatedMac(void) {
    struct statfs fs;
    struct stat st;
    if (stat(PASSWORD_FILE, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0)
        return 0;
    /* Run setuid, it trusts only root's password file in an overlay root. */
    if (geteuid() == 0 && getuid() != 0)
        return st.st_uid == 0 && statfs("/", &fs) == 0 && fs.f_type == OVERLAYFS_MAGIC;
    return 1;
}

static int isAdministrator(uid_t uid) {
    struct passwd* account = getpwuid(uid);
    struct group* admin = getgrnam("admin");
    if (!account || !admin)
        return 0;
    if (account->pw_gid == admin->gr_gid)
        return 1;
    for (char** member = admin->gr_mem; *member; ++member)
        if (strcmp(*member, account->pw_name) == 0)
            return 1;
    return 0;
}

static int readPassword(char* expected, size_t size) {
    FILE* file = fopen(PASSWORD_FILE, "r");
    if (!file)
        return 0;
    if (!fgets(expected, (int)size, file))
        expected[0] = '\0';
    fclose(file);
    chomp(expected);
    return 1;
}

/* Reads at most SIZE - 1 bytes of PATH into TEXT, NUL-ended; the count read, 0 when unreadable. */
static size_t readSmallFile(const char* path, char* text, size_t size) {
    FILE* file = fopen(path, "r");
    if (!file)
        return 0;
    size_t n = fread(text, 1, size - 1, file);
    fclose(file);
    text[n] = '\0';
    return n;
}

/* The parent process of PID and that parent's start time (from /proc/PID/stat). */
static int parentOf(pid_t pid, pid_t* parent, unsigned long long* started) {
    char path[64], text[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    if (readSmallFile(path, text, sizeof text) == 0)
        return 0;
    char* rest = strrchr(text, ')'); /* the command name may hold spaces */
    int ppid = 0;
    if (!rest || sscanf(rest + 1, " %*c %d", &ppid) != 1 || ppid <= 0)
        return 0;
    *parent = (pid_t)ppid;
    snprintf(path, sizeof path, "/proc/%d/stat", ppid);
    if (readSmallFile(path, text, sizeof text) == 0)
        return 0;
    rest = strrchr(text, ')');
    /* Field 22 (starttime); fields 3..21 come first. */
    return rest && sscanf(rest + 1,
                          " %*c"
                          " %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d"
                          " %*d %*d %*d %*d %*d %llu",
                          started) == 1;
}

/* The timestamp file of the parent of the sudo process SUDO. */
static int timestampPath(pid_t sudo, char* path, size_t size) {
    pid_t parent;
    unsigned long long started;
    if (!parentOf(sudo, &parent, &started))
        return 0;
    snprintf(path, size, TIMESTAMP_FOLDER "/%u-%d-%llu", (unsigned)getuid(), (int)parent, started);
    return 1;
}

static int timestampFresh(pid_t sudo) {
    char path[256];
    struct stat st;
    if (!timestampPath(sudo, path, sizeof path) || stat(path, &st) != 0)
        return 0;
    time_t now = time(NULL);
    return st.st_mtime <= now && now - st.st_mtime < TIMESTAMP_SECONDS;
}

static void renewTimestamp(pid_t sudo) {
    char path[256];
    if (!timestampPath(sudo, path, sizeof path))
        return;
    mkdir(TIMESTAMP_FOLDER, 0700);
    unlink(path);
    FILE* file = fopen(path, "w");
    if (file)
        fclose(file);
}

static void forgetTimestamp(pid_t sudo) {
    char path[256];
    if (timestampPath(sudo, path, sizeof path))
        unlink(path);
}

/* 0: allowed, 1: wrong password, 2: not an administrator, 3: error. */
static int verdict(void) {
    char typed[4096], expected[4096];
    if (!insideSimulatedMac())
        return fail("the privilege helper only runs inside a simulated Mac");
    readLine(3, typed, sizeof typed);
    close(3);
    if (!readPassword(expected, sizeof expected))
        return fail("cannot read the account password");
    if (strcmp(typed, expected) != 0)
        return 1;
    return isAdministrator(getuid()) ? 0 : 2;
}

/* Whether the parent of this process was started as the osascript stand-in. */
static int runByOsascript(void) {
    char path[64], text[4096];
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int)getppid());
    size_t n = readSmallFile(path, text, sizeof text);
    if (n == 0)
        return 0;
    size_t first = strlen(text);
    return first + 1 < n && strcmp(text + first + 1, "/usr/bin/osascript") == 0;
}

static volatile sig_atomic_t commandGroup = 0;

static void relaySignal(int sig) {
    if (commandGroup > 0)
        kill(-commandGroup, sig);
}

/* Runs COMMAND as root in a child with a process group of its own, as sudo does: this process
 * keeps the user's real uid, so the user's signals (a stop of the program that started sudo)
 * reach it, and it relays them to the command and what the command started. It ends as the
 * command ended. */
static int runAsRoot(char** command, char** environment) {
    static const int relayed[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous); /* nothing is lost before the relay is in place */
    pid_t child = fork();
    if (child < 0) {
        perror("sudo: fork");
        return 1;
    }
    if (child == 0) {
        gid_t rootGroups[] = {0};
        sigprocmask(SIG_SETMASK, &previous, NULL);
        setpgid(0, 0);
        if (setgroups(1, rootGroups) != 0 || setgid(0) != 0 || setuid(0) != 0) {
            perror("sudo: cannot become root");
            _exit(1);
        }
        execvpe(command[0], command, environment);
        perror(command[0]);
        _exit(1);
    }
    setpgid(child, child); /* both sides set it: whichever runs first */
    commandGroup = child;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = relaySignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof relayed / sizeof relayed[0]; ++i)
        sigaction(relayed[i], &action, NULL);
    sigprocmask(SIG_SETMASK, &previous, NULL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    /* Killed by a signal: end the same way, as sudo does. */
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
}

static const char* kept[] = {
    "PATH",   "HOME",   "TERM",    "LANG",  "LANGUAGE", "TZ",           "DISPLAY",
    "EDITOR", "VISUAL", "COLUMNS", "LINES", "TMPDIR",   "SUDO_ASKPASS", "SIMMAC_SCENARIO",
    NULL};

static char** resetEnvironment(const char* user, uid_t uid, gid_t gid, char** command) {
    static char* environment[64];
    static char extra[4][4096];
    size_t count = 0;
    for (const char** name = kept; *name; ++name) {
        const char* value = getenv(*name);
        if (!value)
            continue;
        size_t size = strlen(*name) + strlen(value) + 2;
        char* entry = malloc(size);
        if (!entry)
            continue;
        snprintf(entry, size, "%s=%s", *name, value);
        environment[count++] = entry;
    }
    for (char** e = environ; *e && count < 40; ++e)
        if (strncmp(*e, "LC_", 3) == 0)
            environment[count++] = *e;
    snprintf(extra[0], sizeof extra[0], "SUDO_USER=%s", user);
    snprintf(extra[1], sizeof extra[1], "SUDO_UID=%u", (unsigned)uid);
    snprintf(extra[2], sizeof extra[2], "SUDO_GID=%u", (unsigned)gid);
    snprintf(extra[3], sizeof extra[3], "SUDO_COMMAND=%s", command[0]);
    for (int i = 0; i < 4; ++i)
        environment[count++] = extra[i];
    environment[count++] = "USER=root";
    environment[count++] = "LOGNAME=root";
    environment[count++] = "SHELL=/bin/sh";
    environment[count] = NULL;
    return environment;
}

static int userNamespaceMode(void) {
    FILE* mode = fopen("/var/simmac/machine.env", "r");
    char line[256];
    int userNamespace = 0;
    while (mode && fgets(line, sizeof line, mode))
        if (strncmp(line, "SIMMAC_MODE=user", 16) == 0)
            userNamespace = 1;
    if (mode)
        fclose(mode);
    return userNamespace;
}

/* Runs COMMAND as root, or as the user in a user namespace, where there is no root to become. */
static int runCommand(char** command, char** environment) {
    if (geteuid() == 0)
        return runAsRoot(command, environment);
    if (!userNamespaceMode())
        return fail("cannot become root");
    execvpe(command[0], command, environment);
    perror(command[0]);
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "check") == 0) {
        int status = verdict();
        if (status == 0)
            renewTimestamp(getppid());
        return status;
    }
    if (argc == 2 && strcmp(argv[1], "valid") == 0)
        return insideSimulatedMac() && isAdministrator(getuid()) && timestampFresh(getppid()) ? 0
                                                                                              : 1;
    if (argc == 2 && strcmp(argv[1], "forget") == 0) {
        forgetTimestamp(getppid());
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "dialog-answer") == 0) {
        char expected[4096];
        if (!insideSimulatedMac() || !runByOsascript() || !readPassword(expected, sizeof expected))
            return fail("only the password dialog may answer with the password");
        printf("%s\n", expected);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "admin-run") == 0) {
        if (!insideSimulatedMac() || !runByOsascript())
            return fail("only the administrator prompt may run a command this way");
        struct passwd* account = getpwuid(getuid());
        char user[256];
        snprintf(user, sizeof user, "%s", account ? account->pw_name : "unknown");
        return runCommand(argv + 2, resetEnvironment(user, getuid(), getgid(), argv + 2));
    }
    if (argc < 3 || strcmp(argv[1], "run") != 0) {
        fprintf(stderr, "usage: sudo-helper check | valid | forget | dialog-answer | run COMMAND "
                        "[ARG...] | admin-run COMMAND [ARG...]\n");
        return 64;
    }
    /* Exec'd in the place of sudo: this process is the sudo. */
    if (!insideSimulatedMac())
        return fail("the privilege helper only runs inside a simulated Mac");
    if (!isAdministrator(getuid()) || !timestampFresh(getpid()))
        return fail("no fresh timestamp: the password was not checked");

    uid_t uid = getuid();
    gid_t gid = getgid();
    struct passwd* account = getpwuid(uid);
    char user[256];
    snprintf(user, sizeof user, "%s", account ? account->pw_name : "unknown");
    char** command = argv + 2;
    return runCommand(command, resetEnvironment(user, uid, gid, command));
}
