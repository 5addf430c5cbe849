#pragma once
#include <cmath>
#include <string>
#include <vector>

// The plotting module of the tools and benchmarks: magnitude-style plots (logarithmic frequency
// axis, dB axis, named curves), one or several panels stacked in one picture. PNG pictures are
// drawn with the plug-in's own renderer and its embedded DejaVu Sans text; SVG is written as text.
struct PlotCurve {
    std::string label;
    unsigned color;         // 0xRRGGBB
    std::vector<double> db; // one value per frequency
    bool dashed = false;
};

struct Plot {
    std::string title;
    std::vector<double> frequencies; // Hz, ascending
    std::vector<PlotCurve> curves;
    double dbMin = NAN, dbMax = NAN; // the dB range; NaN: chosen from the curves
    std::string yLabel = "magnitude (dB)";
};

// Writes the plot as SVG (.svg) or PNG (.png). False with a message.
bool writePlot(const std::string& path, const Plot& plot, std::string& error);

// Writes several plots as panels stacked in one PNG. False with a message.
bool writePlots(const std::string& path, const std::vector<Plot>& panels, std::string& error);
