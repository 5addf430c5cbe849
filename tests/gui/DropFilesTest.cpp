// The file paths of a dropped URI list.
#include "gui/DropFiles.h"

#include <gtest/gtest.h>

using dgui::filesFromUriList;

// Each case pairs a URI list with the local paths expected. CRLF and LF line ends both work, as do
// comment lines and an uppercase scheme. Remote hosts, other schemes, bad escapes and an escaped
// NUL yield nothing.
TEST(DropFiles, LocalFilesOfAUriList) {
    struct Case {
        const char* list;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"file:///home/p/cab.wav\r\n", {"/home/p/cab.wav"}},
        {"file:///home/p/My%20Cab%C3%A9.wav", {"/home/p/My Cab\xc3\xa9.wav"}},
        {"file://localhost/a.flac\nfile:/b.aiff\n", {"/a.flac", "/b.aiff"}},
        {"# a comment\r\nhttp://example.invalid/x.wav\r\nFILE:///c.wav\r\n", {"/c.wav"}},
        {"file://otherhost/d.wav\r\n", {}},           // another machine's
        {"file:///bad%2.wav\r\nfile:///e%00.wav", {}}, // broken escape, NUL byte
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filesFromUriList(c.list), c.files) << c.list;
}
