#pragma once
// One running copy of the application: a copy that finds an older copy of itself running hands
// activation over to it and ends. This is the copies' ordering, the list of running copies the
// system reports, and the private folder where the oldest copy listens for the hand-over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qrvn {

// A running copy as the single-copy check sees it. `launch` orders copies that both report one
// (larger is later; its unit is the system's own); a copy may not report it.
struct RunningCopyLaunch {
    std::int32_t pid = 0;
    std::optional<std::uint64_t> launch;
    bool ended = false; // listed but already ended: never a copy to hand over to

    bool operator==(const RunningCopyLaunch&) const = default;
};

// Whether `a` started before `b`: by launch when both are known and differ, else (either
// missing, or equal) by the lower process id.
bool startedBefore(const RunningCopyLaunch& a, const RunningCopyLaunch& b);

// The copy to hand over to: of the copies other than `self` (by pid), not ended, that started
// before it, the earliest; among equals the first listed. None when this copy is the oldest.
std::optional<std::int32_t> earliestOtherCopy(const std::vector<RunningCopyLaunch>& copies,
                                              const RunningCopyLaunch& self);

// The start time (field 22, clock ticks since boot) of a /proc/<pid>/stat line; none when the
// line is damaged. The fields are counted after the last ')', as the program name before it may
// hold blanks and parentheses.
std::optional<std::uint64_t> startTimeFromStatLine(std::string_view line);

// The running copies of this application that the system lists, this one included, with ended
// processes left out: on Linux the live processes of this user running this program file
// (start from /proc/<pid>/stat); on the Mac this user's processes of this program's path. Never
// fails: what cannot be read is left out.
std::vector<RunningCopyLaunch> listRunningCopies();
// This process as listRunningCopies lists it.
RunningCopyLaunch thisCopy();

// The folder for the hand-over socket, private to `uid`: `runtimeFolder` (XDG_RUNTIME_DIR) when
// it is a real folder (no link) owned by `uid` with mode 0700; else "<temporaryFolder>/qrvn-<uid>",
// made with mode 0700 when missing and used only when it then is a real folder owned by `uid`
// with mode 0700. None when neither is.
std::optional<std::string> handOverFolder(const char* runtimeFolder,
                                          const std::string& temporaryFolder, uid_t uid);

// The hand-over socket's file name inside that folder.
inline constexpr const char* kHandOverSocketName = "quorvane-apps.activate";
// The one message the hand-over carries; anything else is ignored.
inline constexpr std::string_view kActivateMessage = "activate";

} // namespace qrvn
