// doziza: command-line companion of the amp model.
#include <cstdio>
#include <cstring>

#include "doziza/Commands.h"

namespace {

// One help text; the caller chooses the stream: stdout when help is asked for, stderr after a
// usage error.
void usage(std::FILE* out) {
    std::fputs(
        "usage: doziza <command> [arguments]\n"
        "commands:\n"
        "  controls                      list the controls: tag, name, range, default, units, items\n"
        "  presets                       list the factory presets and what they set\n"
        "  render [IN] [OUT] [options]   run IN (mono or stereo audio file) through the amp into OUT;\n"
        "                                without IN the built-in guitar phrase is rendered\n"
        "                                (OUT defaults to doziza-render.wav)\n"
        "      --preset NAME|INDEX       start from a factory preset\n"
        "      --set \"Control Name=value\" set a control (numbers, or item names for lists); repeatable\n"
        "      --rate HZ                 sample rate for the built-in phrase (default 48000)\n"
        "      --quality standard|high   \"High\" runs the amp's transfer curves antialiased\n"
        "      --latency zero|block      \"Zero\" (the default) answers in the same sample; \"Block\" runs\n"
        "                                the filters' block engines, lighter, with their delay\n"
        "      --keep-latency            keep the chain's delay instead of aligning output with input\n"
        "      --ir FILE                 play the cabinet response in FILE (WAV, AIFF or FLAC, mono or\n"
        "                                stereo, any rate) instead of the bank's cabinet\n"
        "      --gate DB                 noise gate threshold, -96 (off) to 0 dB\n"
        "      --gate-release MS         noise gate release time, 10 to 1000 ms (default 100)\n"
        "  demo OUTDIR [--rate HZ]       render the phrase through all factory presets into OUTDIR\n"
        "  plot OUT.png|OUT.svg [--preset ..] [--set ..] [--rate HZ]\n"
        "                                magnitude responses of tone stack, gain stage, cabinet and the\n"
        "                                whole chain (low-level stepped sine)\n"
        "exit status: 0 done, 1 file error, 2 bad usage or setting\n",
        out);
}

} // namespace

int main(int argc, char** argv) {
    // Without a command the usage goes to stderr and the exit status is 2.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const char* command = argv[1];
    // The handlers see only the arguments after the command name.
    const Args args(argv + 2, argv + argc);
    // Dispatch table: the first exact name match runs, and its return value becomes the exit
    // status.
    struct {
        const char* name;
        int (*run)(const Args&);
    } const commands[] = {
        {"controls", runControls}, {"presets", runPresets}, {"render", runRender},
        {"demo", runDemo},         {"plot", runPlot},
    };
    for (const auto& c : commands)
        if (std::strcmp(command, c.name) == 0)
            return c.run(args);
    // The help spellings are checked only after the table, so they print usage to stdout and exit
    // with 0.
    if (std::strcmp(command, "help") == 0 || std::strcmp(command, "--help") == 0 ||
        std::strcmp(command, "-h") == 0) {
        usage(stdout);
        return 0;
    }
    // Any other word is an unknown command: an error line plus the usage on stderr, status 2.
    std::fprintf(stderr, "doziza: unknown command '%s'\n", command);
    usage(stderr);
    return 2;
}
