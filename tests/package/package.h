// Helpers of the packaging tests: running a shell command, reading files,
// a scratch folder, and the key lists of the manuals.
#ifndef BOOTPAD_TEST_PACKAGE_H
#define BOOTPAD_TEST_PACKAGE_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace package {

struct Result {
    int status = -1;     // exit status, -1 when it did not exit
    std::string output;  // what the command wrote to stdout (and stderr with 2>&1)
};

inline Result run(const std::string &command) {
    Result result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

inline bool haveProgram(const std::string &name) {
    return run("command -v " + name + " >/dev/null 2>&1").status == 0;
}

inline bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

inline std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A folder of its own under TMPDIR, removed with everything in it.
class Scratch {
public:
    Scratch() {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/bootpad-pkg-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~Scratch() {
        if (!path_.empty()) run("rm -rf " + quote(path_));
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

inline std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

inline void replaceAll(std::string &s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// "F1 / F2" and "Arrows, Home, End" name several keys; the minus sign of
// "keypad −" is the hyphen in every manual.
inline void addKeys(std::set<std::string> &keys, std::string entry) {
    replaceAll(entry, "\u2212", "-");
    replaceAll(entry, " / ", ",");
    std::istringstream in(entry);
    std::string key;
    while (std::getline(in, key, ','))
        if (!trim(key).empty()) keys.insert(trim(key));
}

// The first column of each row of the README table under "## section",
// the header row (starting "| header |") left out.
inline std::vector<std::string> readmeFirstColumn(const std::string &readme,
                                                  const std::string &section,
                                                  const std::string &header) {
    std::vector<std::string> cells;
    bool inSection = false;
    for (const std::string &line : lines(readme)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## " + section;
        if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| " + header + " |", 0) == 0)
            continue;
        cells.push_back(line.substr(2, line.find(" |", 1) - 2));
    }
    return cells;
}

// The tag lines of the .TP entries in the man page's section.
inline std::vector<std::string> manTags(const std::string &page, const std::string &section) {
    std::vector<std::string> tags;
    bool inSection = false, tag = false;
    for (const std::string &line : lines(page)) {
        if (line.rfind(".SH ", 0) == 0) {
            inSection = line == ".SH " + section;
            continue;
        }
        if (!inSection) continue;
        if (line == ".TP") {
            tag = true;
            continue;
        }
        if (tag) tags.push_back(line);
        tag = false;
    }
    return tags;
}

// The first column of the README's "## Keys" table.
inline std::set<std::string> readmeKeys(const std::string &readme) {
    std::set<std::string> keys;
    for (const std::string &cell : readmeFirstColumn(readme, "Keys", "Key")) addKeys(keys, cell);
    return keys;
}

// The tags of the .TP entries in the man page's KEYS section.
inline std::set<std::string> manKeys(const std::string &page) {
    std::set<std::string> keys;
    for (std::string line : manTags(page, "KEYS")) {
        for (const char *macro : {".BR ", ".B ", ".BI ", ".I "})
            if (line.rfind(macro, 0) == 0) line = line.substr(std::string(macro).size());
        for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP", "\""}) replaceAll(line, font, "");
        replaceAll(line, "\\-", "-");
        addKeys(keys, line);
    }
    return keys;
}

// The first block of the DOS manual's KEYS section: a key in column 3, its
// text from column 23 or on the lines below.
inline std::set<std::string> dosManualKeys(const std::string &manual) {
    std::set<std::string> keys;
    bool inSection = false, started = false;
    for (std::string line : lines(manual)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != ' ') {
            inSection = line == "KEYS";
            continue;
        }
        if (!inSection) continue;
        if (trim(line).empty()) {
            if (started) break;
            continue;
        }
        started = true;
        if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
        addKeys(keys, line.substr(2, line.find("  ", 2) == std::string::npos
                                         ? std::string::npos : line.find("  ", 2) - 2));
    }
    return keys;
}

// "-i , --image  image" names the options -i and --image: the first word
// of each comma-separated part.
inline void addOptions(std::set<std::string> &options, std::string entry) {
    replaceAll(entry, "`", "");
    std::istringstream in(entry);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::istringstream words(part);
        std::string word;
        if (words >> word && word[0] == '-') options.insert(word);
    }
}

// The first column of the README's "## Command line" table.
inline std::set<std::string> readmeOptions(const std::string &readme) {
    std::set<std::string> options;
    for (const std::string &cell : readmeFirstColumn(readme, "Command line", "Option"))
        addOptions(options, cell);
    return options;
}

// The tags of the .TP entries in the man page's OPTIONS section.
inline std::set<std::string> manOptions(const std::string &page) {
    std::set<std::string> options;
    for (std::string line : manTags(page, "OPTIONS")) {
        size_t space = line.find(' ');
        line = space == std::string::npos ? "" : line.substr(space + 1);  // the macro
        for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP", "\""}) replaceAll(line, font, " ");
        replaceAll(line, "\\-", "-");
        addOptions(options, line);
    }
    return options;
}

inline std::string describe(const std::set<std::string> &keys) {
    std::string s;
    for (const std::string &k : keys) s += (s.empty() ? "" : " | ") + k;
    return s;
}

}  // namespace package

#endif
