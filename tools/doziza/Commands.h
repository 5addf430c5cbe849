#pragma once
#include <string>
#include <vector>

// Each subcommand takes its arguments (after the subcommand name) and returns the exit status:
// 0 done, 1 a file could not be read or written, 2 bad usage or a bad setting.
using Args = std::vector<std::string>;

int runControls(const Args& args); // the control table
int runPresets(const Args& args);  // the factory presets
int runRender(const Args& args);   // a file, or the built-in phrase, through the amp
int runDemo(const Args& args);     // the built-in phrase through every factory preset
int runPlot(const Args& args);     // magnitude responses as PNG or SVG
