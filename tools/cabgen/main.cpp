// cabgen: synthesises the cabinet response bank and writes it as one binary file.
//   usage: cabgen OUTPUT [--threads N]
// The output is the same, byte for byte, on every run.
#include "cabgen/Bank.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    // An output name that starts with '-' is an option the tool does not know ("--help"), not
    // a file to write 9 MB into.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s OUTPUT [--threads N]\n", argv[0]);
        return 2;
    }
    int threads = 2;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
    try {
        const auto bytes = cabgen::serialise(cabgen::buildBank(threads));
        const std::string tmp = std::string(argv[1]) + ".tmp";
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "cabgen: cannot write %s\n", tmp.c_str());
            return 1;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), argv[1]) != 0) {
            std::fprintf(stderr, "cabgen: writing %s failed\n", argv[1]);
            std::remove(tmp.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cabgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
