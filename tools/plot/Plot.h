#pragma once
#include <string>
#include <vector>

// A magnitude plot: log frequency axis, dB axis, several named curves.
struct PlotCurve {
    std::string label;
    unsigned color;         // 0xRRGGBB
    std::vector<double> db; // one value per frequency
};

struct Plot {
    std::string title;
    std::vector<double> frequencies; // Hz, ascending
    std::vector<PlotCurve> curves;
};

// Writes the plot as SVG (.svg) or PNG (.png). False with a message.
bool writePlot(const std::string& path, const Plot& plot, std::string& error);
