/*
 * Turns a text/uri-list payload into local file paths. Each line is trimmed, comments and non-file
 * or remote-host URIs are skipped, and percent escapes are decoded byte by byte.
 */
#include "gui/DropFiles.h"

#include <cctype>

namespace dgui {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only s is lowered, so the prefix must be written in lower case; a string shorter than the prefix
// fails.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

std::vector<std::string> filesFromUriList(const std::string& uriList) {
    std::vector<std::string> files;
    size_t at = 0;
    while (at < uriList.size()) {
        size_t end = uriList.find('\n', at);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(at, end - at);
        at = end + 1;
        // Trailing CR from CRLF line ends, spaces and NULs are cut so that the last path byte is
        // real.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.pop_back();
        if (line.empty() || line[0] == '#' || !startsWithNoCase(line, "file:"))
            continue;
        std::string rest = line.substr(5);
        if (rest.compare(0, 2, "//") == 0) {
            const size_t slash = rest.find('/', 2);
            if (slash == std::string::npos)
                continue;
            const std::string host = rest.substr(2, slash - 2);
            if (!host.empty() && host != "localhost")
                continue; // another machine's file
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != '/')
            continue;
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                // Both digits must exist and be hex; "%2" at the end or "%zz" drops the whole URI
                // rather than keeping a half-decoded path.
                const int hi = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
                const int lo = i + 2 < rest.size() ? hexDigit(rest[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    bad = true;
                    break;
                }
                path.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                path.push_back(rest[i]);
            }
        }
        // A path holding a decoded NUL (%00) is dropped, since it could not pass as a C string.
        if (!bad && path.find('\0') == std::string::npos)
            files.push_back(path);
    }
    return files;
}

} // namespace dgui
