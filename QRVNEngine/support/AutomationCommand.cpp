/*
 * Turns the bytes of the automation channel into commands and builds the answer lines.
 * AutomationLineReader::feed cuts the stream at newlines and carries an unfinished line over to
 * the next call, while parseAutomationCommand works on one finished line and keeps no state. The
 * parser takes the first word as the verb, then checks the remainder by that verb's own rules and
 * yields either a command or an error message. automationOk and automationError form the replies.
 * Nothing here carries out a command.
 */
#include "support/AutomationCommand.h"

namespace qrvn {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The length is checked in bytes. An empty name fails, so a doubled space before a name is refused
// too: the split leaves an empty word there.
bool isName(std::string_view s) {
    if (s.empty() || s.size() > kAutomationMaxNameLength)
        return false;
    for (char c : s)
        if (!isNameCharacter(c))
            return false;
    return true;
}

bool hasControlCharacter(std::string_view s, bool allowTab) {
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20. The
        // cast lets UTF-8 text through.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(allowTab && c == '\t')) || u == 0x7F)
            return true;
    }
    return false;
}

// The first word and the rest after one space.
std::pair<std::string_view, std::string_view> splitWord(std::string_view s) {
    // Both results are views into `s`. "a" and "a " both give an empty rest, so callers that must
    // tell them apart compare sizes.
    const auto space = s.find(' ');
    if (space == std::string_view::npos)
        return {s, {}};
    return {s.substr(0, space), s.substr(space + 1)};
}

// A line break inside a value would otherwise split one answer into two lines for the client.
std::string flattened(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

} // namespace

AutomationParseResult parseAutomationCommand(std::string_view line) {
    // Dropped before the length check, so a line of 4096 bytes plus "\r" still passes.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() > kAutomationMaxLineLength)
        return AutomationParseError{"line too long"};
    const auto [verb, rest] = splitWord(line);
    using Kind = AutomationCommand::Kind;

    if (verb == "current-screen") {
        // The size comparison also catches a lone trailing space: "current-screen " has an empty
        // rest but 15 bytes against the verb's 14.
        if (!rest.empty() || line.size() != verb.size())
            return AutomationParseError{"current-screen takes no argument"};
        return AutomationCommand{Kind::currentScreen, {}, {}};
    }
    if (verb == "quit" || verb == "close-window") {
        if (line.size() != verb.size())
            return AutomationParseError{std::string(verb) + " takes no argument"};
        return AutomationCommand{verb == "quit" ? Kind::quit : Kind::closeWindow, {}, {}};
    }
    if (verb == "in-flight") {
        if (rest != "up" && rest != "down")
            return AutomationParseError{"in-flight needs up or down"};
        return AutomationCommand{Kind::inFlight, std::string(rest), {}};
    }
    if (verb == "wait-for") {
        const auto [name, wait] = splitWord(rest);
        if (!isName(name))
            return AutomationParseError{"wait-for needs an object name"};
        if (rest.size() != name.size()) {
            // Five digits reach at most 99999, so std::stoi below cannot overflow, and it runs
            // only once the digits are verified. "wait-for a " fails here because its wait is
            // empty.
            const bool digits = !wait.empty() && wait.size() <= 5 &&
                                wait.find_first_not_of("0123456789") == std::string_view::npos;
            if (!digits || std::stoi(std::string(wait)) > kAutomationLongestWaitMs)
                return AutomationParseError{"wait-for takes a wait of at most 60000 ms"};
        }
        return AutomationCommand{Kind::waitFor, std::string(name), std::string(wait)};
    }
    if (verb == "click" || verb == "visible" || verb == "key" || verb == "label") {
        // The whole rest must be one name. A space is no name character, so a second word is
        // refused.
        if (!isName(rest))
            return AutomationParseError{std::string(verb) + (verb == "key"
                                                                 ? " needs a key name"
                                                                 : " needs an object name")};
        const Kind kind = verb == "click"     ? Kind::click
                          : verb == "visible" ? Kind::visible
                          : verb == "label"   ? Kind::label
                                              : Kind::key;
        return AutomationCommand{kind, std::string(rest), {}};
    }
    if (verb == "text") {
        const auto [name, text] = splitWord(rest);
        // "text field" is refused, while "text field " passes with an empty text: its rest has 6
        // bytes, the name 5.
        if (!isName(name) || rest.size() == name.size())
            return AutomationParseError{"text needs an object name and a text"};
        if (hasControlCharacter(text, true))
            return AutomationParseError{"text holds a control character"};
        return AutomationCommand{Kind::text, std::string(name), std::string(text)};
    }
    if (verb == "link") {
        const auto [name, href] = splitWord(rest);
        if (!isName(name) || href.empty())
            return AutomationParseError{"link needs an object name and an href"};
        if (hasControlCharacter(href, false) || href.find(' ') != std::string_view::npos)
            return AutomationParseError{"link href holds a space or a control character"};
        return AutomationCommand{Kind::link, std::string(name), std::string(href)};
    }
    if (verb == "screenshot") {
        // The rest is not split, so a path may contain spaces.
        if (rest.empty() || rest.front() != '/')
            return AutomationParseError{"screenshot needs an absolute path"};
        if (hasControlCharacter(rest, false))
            return AutomationParseError{"screenshot path holds a control character"};
        return AutomationCommand{Kind::screenshot, std::string(rest), {}};
    }
    return AutomationParseError{"unknown command"};
}

std::string automationOk(std::string_view value) {
    return value.empty() ? std::string("ok") : "ok " + flattened(value);
}

std::string automationError(std::string_view message) {
    return "error " + flattened(message);
}

std::vector<AutomationLineReader::Line> AutomationLineReader::feed(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        const std::string_view part = bytes.substr(0, newline);
        if (!discarding_) {
            // A 4097-byte line without "\r" passes here and is refused by the parser instead.
            if (pending_.size() + part.size() > kAutomationMaxLineLength + 1) { // + a "\r"
                pending_.clear();
                discarding_ = true;
            } else {
                pending_.append(part);
            }
        }
        if (newline == std::string_view::npos)
            break;
        // An overlong line is reported only when its newline arrives, which keeps the results in
        // stream order.
        if (discarding_)
            lines.push_back({{}, true});
        else
            lines.push_back({std::move(pending_), false});
        // A moved-from string has an unspecified value, so it is emptied before the next line is
        // gathered.
        pending_.clear();
        discarding_ = false;
        bytes.remove_prefix(newline + 1);
    }
    return lines;
}

} // namespace qrvn
