/*
 * Turns the text of an input script into a list of events sorted by frame. loadInputScript reads a
 * file and passes its text to parseInputScript, which cuts it into lines and gives each to
 * parseLine; that one uses a LineReader as a cursor over the words. An event is kept only after
 * its line has been read to the end, and the first malformed line stops the parse. The reason
 * travels up through *error, gaining the path and line number in loadInputScript.
 */
#include "host/input_script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/printable_name.h"

namespace vorn::host {

namespace {

// The values of KEYCODE_BACK and KEYCODE_MENU in android.view.KeyEvent.
constexpr int kKeyBack = 4;
constexpr int kKeyMenu = 82;

// A word of the line as an error message quotes it.
std::string shownWord(const std::string& word) { return "'" + ve::printableName(word) + "'"; }

// Walks one line: words split by blanks, and quoted texts.
class LineReader {
public:
    // Keeps a reference, so the line has to outlive the reader.
    explicit LineReader(const std::string& line) : m_line(line) {}

    bool atEnd() {
        skipBlanks();
        return m_pos >= m_line.size();
    }

    // Returns an empty string at the end of the line, which callers treat as a missing or wrong
    // word.
    std::string word() {
        skipBlanks();
        size_t start = m_pos;
        while (m_pos < m_line.size() && !isBlank(m_line[m_pos])) ++m_pos;
        return m_line.substr(start, m_pos - start);
    }

    // A text in double quotes with \" \\ and \n escapes; the closing quote must end the word.
    bool quoted(std::string* out, std::string* error) {
        skipBlanks();
        if (m_pos >= m_line.size() || m_line[m_pos] != '"') {
            *error = "text must be in double quotes";
            return false;
        }
        ++m_pos;
        out->clear();
        while (m_pos < m_line.size()) {
            char c = m_line[m_pos++];
            if (c == '"') {
                // A comment therefore needs a blank before its '#': "a"#b is an error.
                if (m_pos < m_line.size() && !isBlank(m_line[m_pos])) {
                    *error = "unexpected characters after the closing quote";
                    return false;
                }
                return true;
            }
            if (c != '\\') {
                *out += c;
                continue;
            }
            // A backslash as the last character leaves the text open, so this drops out to the
            // error about the closing quote.
            if (m_pos >= m_line.size()) break;
            char e = m_line[m_pos++];
            if (e == '"' || e == '\\')
                *out += e;
            else if (e == 'n')
                *out += '\n';
            else {
                *error = "unknown escape \\" + ve::printableName(std::string(1, e)) + " (only \\\", \\\\ and \\n)";
                return false;
            }
        }
        *error = "text has no closing quote";
        return false;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    void skipBlanks() {
        while (m_pos < m_line.size() && isBlank(m_line[m_pos])) ++m_pos;
    }
    const std::string& m_line;
    size_t m_pos = 0;
};

bool parseCount(const std::string& s, long min, int* out) {
    // Digits alone are let through, so signs and blanks that strtol would take are refused. Ten is
    // the length of INT_MAX, 2147483647; with at most ten digits the value fits a 64-bit long, and
    // the range test then refuses 9999999999.
    if (s.empty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < min || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseNumber(const std::string& s, float* out) {
    // strtof turns an empty string into 0 with end at the terminator, so a missing number would
    // pass for 0.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(s.c_str(), &end);
    // Refuses trailing characters, 'nan', 'inf' and values outside float's range such as 1e99.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool readNumbers(LineReader& r, std::initializer_list<float*> outs, const char* what, std::string* error) {
    for (float* out : outs) {
        std::string w = r.word();
        if (!parseNumber(w, out)) {
            *error = w.empty() ? std::string("missing ") + what : std::string(what) + " expected, got " + shownWord(w);
            return false;
        }
    }
    return true;
}

// False with a reason; true with *event unset for a blank or comment line.
bool parseLine(const std::string& line, bool* isEvent, InputEvent* event, std::string* error) {
    LineReader r(line);
    *isEvent = false;
    if (r.atEnd()) return true;
    std::string frame = r.word();
    // atEnd was false, so the word has at least one character to look at.
    if (frame[0] == '#') return true;
    if (!parseCount(frame, 1, &event->frame)) {
        *error = "frame number (1 or more) expected, got " + shownWord(frame);
        return false;
    }
    std::string kind = r.word();
    if (kind.empty()) {
        *error = "event expected after the frame number";
        return false;
    }
    if (kind == "touch") {
        event->kind = EventKind::kTouch;
        std::string phase = r.word();
        static const char* const kPhases[] = {"began", "moved", "ended", "cancelled"};
        auto it = std::find(std::begin(kPhases), std::end(kPhases), phase);
        if (it == std::end(kPhases)) {
            *error = "touch phase must be began, moved, ended or cancelled, got " + shownWord(phase);
            return false;
        }
        // The position in kPhases is the number delivered: began 0, moved 1, ended 2, cancelled 3.
        // Reordering the names would change the numbers.
        event->touchPhase = static_cast<int>(it - std::begin(kPhases));
        std::string id = r.word();
        if (!parseCount(id, 0, &event->touchId)) {
            *error = "touch id (0 or more) expected, got " + shownWord(id);
            return false;
        }
        if (!readNumbers(r, {&event->x, &event->y}, "touch position", error)) return false;
    } else if (kind == "key") {
        event->kind = EventKind::kKey;
        std::string key = r.word();
        if (key == "back")
            event->keyCode = kKeyBack;
        else if (key == "menu")
            event->keyCode = kKeyMenu;
        else {
            *error = "key must be back or menu, got " + shownWord(key);
            return false;
        }
    } else if (kind == "accel") {
        event->kind = EventKind::kAccel;
        if (!readNumbers(r, {&event->x, &event->y, &event->z}, "acceleration", error)) return false;
    } else if (kind == "text" || kind == "notification") {
        event->kind = kind == "text" ? EventKind::kText : EventKind::kNotification;
        if (!r.quoted(&event->text, error)) return false;
    } else if (kind == "pause") {
        event->kind = EventKind::kPause;
    } else if (kind == "resume") {
        event->kind = EventKind::kResume;
    } else if (kind == "reachability") {
        event->kind = EventKind::kReachability;
    } else if (kind == "context-loss") {
        event->kind = EventKind::kContextLoss;
    } else {
        *error = "unknown event " + shownWord(kind);
        return false;
    }
    if (!r.atEnd()) {
        // A word starting with '#' after the event begins a comment that runs to the line's end.
        const std::string next = r.word();
        // In '5 pause # wait' the '#' ends the reading; '5 pause now' is an error, so a surplus
        // argument is not dropped silently.
        if (next[0] != '#') {
            *error = "unexpected " + shownWord(next) + " after the " + kind + " event";
            return false;
        }
    }
    *isEvent = true;
    return true;
}

}  // namespace

bool parseInputScript(const std::string& script, std::vector<InputEvent>* events, int* errorLine, std::string* error) {
    // Collected in a local, so *events stays as it was when a line is malformed.
    std::vector<InputEvent> parsed;
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline strips only the newline; the carriage return of a CRLF file would otherwise
        // stick to the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        InputEvent event;
        bool isEvent = false;
        if (!parseLine(line, &isEvent, &event, error)) {
            *errorLine = number;
            return false;
        }
        if (!isEvent) continue;
        event.line = number;
        parsed.push_back(std::move(event));
    }
    // Lines may stand in any frame order in the script. The sort has to be stable: began and ended
    // of one touch in the same frame would otherwise be free to swap.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    *events = std::move(parsed);
    return true;
}

bool loadInputScript(const std::string& path, std::vector<InputEvent>* events, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open the input file";
        return false;
    }
    std::ostringstream text;
    // An empty file inserts no characters and sets failbit on text, but str() still returns an
    // empty script, which yields no events.
    text << in.rdbuf();
    int line = 0;
    std::string why;
    if (!parseInputScript(text.str(), events, &line, &why)) {
        *error = path + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vorn::host
