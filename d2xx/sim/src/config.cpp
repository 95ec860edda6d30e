/*
 * Turns a line-based text into settings and attached devices on a bus. loadConfig reads the whole
 * file and passes its text and folder to loadConfigText, which cuts each line into words and acts
 * on the first one. Statements take effect as they are read, so a failure part way leaves the
 * settings and devices of earlier lines in place. Both functions return the number of devices
 * attached, or -1 with the reason in error if the caller gave one.
 */
#include "sim/config.h"

#include <fstream>
#include <sstream>

#include "sim/bus.h"
#include "util.h"

namespace sim {

namespace {

// Splits a line into words; "double quoted" parts keep their blanks (the quotes go).
bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &why) {
    std::string cur;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                cur += c;
        } else if (c == '"') {
            // An opening quote counts as a word by itself, so "" yields an empty word instead of
            // nothing.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // Files are opened in binary mode, so the '\r' of a CRLF line end arrives here and has
            // to count as a blank.
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            // A '#' starts a comment only where a word could begin: in a#b it stays part of the
            // word.
            break;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (quoted) {
        why = "unterminated quote";
        return false;
    }
    if (inWord) words.push_back(cur);
    return true;
}

std::string resolve(const std::string &baseDir, const std::string &path) {
    if (path.empty() || path[0] == '/' || baseDir.empty()) return path;
    return baseDir + "/" + path;
}

}  // namespace

int loadConfigText(Bus &bus, const std::string &text, const std::string &baseDir, std::string *error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0, attached = 0;
    // lineNo is captured by reference, so the message names the line being read at the time of the
    // failure, counted from 1.
    auto fail = [&](const std::string &why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return -1;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::vector<std::string> w;
        std::string why;
        if (!splitWords(line, w, why)) return fail(why);
        if (w.empty()) continue;
        if (w[0] == "clock") {
            if (w.size() != 2 || (w[1] != "realtime" && w[1] != "virtual"))
                return fail("clock realtime|virtual");
            bus.clock().setFollowRealTime(w[1] == "realtime");
        } else if (w[0] == "library-version") {
            uint64_t v = 0;
            if (w.size() != 2 || !detail::parseUint(w[1], v) || v > 0xFFFFFFFFu)
                return fail("bad library-version");
            bus.setLibraryVersion(uint32_t(v));
        } else if (w[0] == "device") {
            if (w.size() < 2) return fail("device needs a model name");
            DeviceParams p;
            p.model = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                // The split is at the first '=', so a=b=c gives key a and value b=c.
                size_t eq = w[i].find('=');
                if (eq == std::string::npos || eq == 0) return fail("expected key=value: " + w[i]);
                std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                uint64_t v = 0;
                if (key == "description") {
                    p.description = value;
                } else if (key == "serial") {
                    p.serial = value;
                } else if (key == "location") {
                    if (!detail::parseUint(value, v) || v > 0xFFFFFFFFu)
                        return fail("bad location: " + value);
                    p.location = uint32_t(v);
                } else if (key == "memory") {
                    p.memoryFile = resolve(baseDir, value);
                } else {
                    // Other keys are not judged here; Device::configure applies them in this order
                    // and refuses those it does not know.
                    p.options.emplace_back(key, value);
                }
            }
            std::string err;
            // An id of 0 means that nothing was attached.
            if (bus.attachModel(p, &err) == 0) return fail(err);
            ++attached;
        } else {
            return fail("unknown statement: " + w[0]);
        }
    }
    return attached;
}

int loadConfig(Bus &bus, const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return -1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string dir;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) dir = path.substr(0, slash);
    std::string err;
    int n = loadConfigText(bus, ss.str(), dir, &err);
    if (n < 0 && error) *error = path + ", " + err;
    return n;
}

}  // namespace sim
