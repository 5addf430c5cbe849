/*
 * Draws a 40-column text bar on standard error only when the caller wants it and stderr is a
 * terminal. It redraws only when the whole-number percentage of the fraction passed to update
 * changes, and the destructor erases the line once anything was drawn.
 */
#pragma once
#include <cstdio>
#include <unistd.h>

// A one-line progress bar on standard error, shown only on a terminal.
class ProgressBar {
  public:
    explicit ProgressBar(bool wanted) : shown(wanted && isatty(2) != 0) {}
    ~ProgressBar() {
        if (shown && last >= 0)
            std::fputs("\r\033[K", stderr);
    }
    void update(double fraction) {
        if (!shown)
            return;
        const int percent = static_cast<int>(fraction * 100);
        if (percent == last)
            return;
        last = percent;
        // Forty columns split by percent; e.g. 37% gives 14 hashes and 26 dots, cut from the two
        // fixed 40-character strings with %.*s.
        const int width = 40, filled = percent * width / 100;
        std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################",
                     width - filled, "........................................", percent);
        std::fflush(stderr);
    }

  private:
    bool shown;
    int last = -1;
};
