// Running the project's executables from tests: where they are and what a run printed.
#pragma once

#include <string>
#include <vector>

// Folder of the running test program, where the build puts every executable.
std::string BinDirectory();

struct TToolRun {
    // Exit code, or -1 when the program did not end normally.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs executable name of BinDirectory() with arguments in folder, without a shell, with
// stdin closed; its output is kept in memory.
TToolRun RunTool(const std::string& name, const std::vector<std::string>& arguments, const std::string& folder);
