// doziza: command-line companion of the amp model.
#include <cstdio>
#include <cstring>

#include "Commands.h"

namespace {

void usage(std::FILE* out) {
    std::fputs("usage: doziza <command> [arguments]\n"
               "commands:\n"
               "  controls   list the amp's controls: tag, name, range, default, units, items\n"
               "  presets    list the factory presets and the values they set\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const char* command = argv[1];
    const Args args(argv + 2, argv + argc);
    if (std::strcmp(command, "controls") == 0)
        return runControls(args);
    if (std::strcmp(command, "presets") == 0)
        return runPresets(args);
    if (std::strcmp(command, "help") == 0 || std::strcmp(command, "--help") == 0 ||
        std::strcmp(command, "-h") == 0) {
        usage(stdout);
        return 0;
    }
    std::fprintf(stderr, "doziza: unknown command '%s'\n", command);
    usage(stderr);
    return 2;
}
