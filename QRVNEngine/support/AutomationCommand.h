#pragma once
// The test builds' automation channel: one command a line, read from a local socket, each
// answered with one line. This is only the text side (parsing, line framing, answers); the
// application executes a parsed command by looking widgets up by object name. A line is never
// executed as anything but one of these commands.
//
//   click <objectName>            key <name>                 text <objectName> <text>
//   screenshot <path>             visible <objectName>       current-screen
//   wait-for <objectName> [<ms>]  label <objectName>         in-flight up|down
//   quit                          close-window               link <objectName> <href>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qrvn {

struct AutomationCommand {
    enum class Kind {
        click,
        key,
        text,
        screenshot,
        visible,
        currentScreen,
        // until a visible object of that name exists, at most `argument` ms (digits; empty: the
        // default wait)
        waitFor,
        label,       // the text a label, button, field or themed text shows (a masked field:
                     // its dots), else the accessible name of the widget
        inFlight,    // raises ("up") or lowers ("down") the count of step runs in flight
        quit,        // the application's quit request, as Ctrl+Q makes it
        closeWindow, // closes the window, as its close button does
        // activates the link `argument` that a rich-text label inside the named object holds, as
        // a click on it does
        link,
    };
    Kind kind = Kind::currentScreen;
    std::string target;   // the object name, key name, path, or "up"/"down"
    std::string argument; // the text of `text`, the wait of `wait-for`, the href of `link`

    bool operator==(const AutomationCommand&) const = default;
};

struct AutomationParseError {
    std::string message;
    bool operator==(const AutomationParseError&) const = default;
};

using AutomationParseResult = std::variant<AutomationCommand, AutomationParseError>;

inline constexpr std::size_t kAutomationMaxLineLength = 4096; // bytes, without the newline
inline constexpr std::size_t kAutomationMaxNameLength = 128;  // object and key names
inline constexpr int kAutomationDefaultWaitMs = 10000;        // wait-for without a wait
inline constexpr int kAutomationLongestWaitMs = 60000;        // wait-for at most

// One line, without its line break (a trailing "\r" is dropped). Object names and key names are
// [A-Za-z0-9._-]+ of at most kAutomationMaxNameLength; a path is absolute and holds no control
// characters; a text may be empty and holds no control characters but tab; a wait is 1 to 5
// digits, at most kAutomationLongestWaitMs; an href is not empty and holds neither spaces nor
// control characters.
AutomationParseResult parseAutomationCommand(std::string_view line);

// The answers: "ok" or "ok <value>", and "error <message>" (line breaks in either become spaces).
std::string automationOk(std::string_view value = {});
std::string automationError(std::string_view message);

// Splits a byte stream into lines, holding at most kAutomationMaxLineLength bytes of an
// unfinished line: a longer line is dropped up to its end and reported once as overlong.
class AutomationLineReader {
public:
    struct Line {
        std::string text;
        bool overlong = false; // text is empty then
    };
    // The lines completed by `bytes`, in order.
    std::vector<Line> feed(std::string_view bytes);

private:
    std::string pending_;
    bool discarding_ = false;
};

} // namespace qrvn
