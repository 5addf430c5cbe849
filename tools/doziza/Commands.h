#pragma once
#include <string>
#include <vector>

// Each subcommand takes its arguments (after the subcommand name) and returns the exit status.
using Args = std::vector<std::string>;

int runControls(const Args& args); // the control table
int runPresets(const Args& args);  // the factory presets
