/*
 * Moves the test process into a scratch directory, filled by the make-data tool on request, and
 * back again on destruction. A failure at any step leaves the object not ready, and the destructor
 * then changes nothing. The skeleton helper runs the same tool without changing the working
 * directory.
 */
#include "support/DemoDataSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ToolRun.h"

TDemoDataDir::TDemoDataDir(bool withFiles)
{
    if (dir_.Path().empty()) {
        ADD_FAILURE() << "no scratch directory";
        return;
    }
    if (withFiles) {
        const TToolRun run = RunTool("make-data", {"."}, dir_.Path());
        if (run.exitCode != 0) {
            ADD_FAILURE() << "make-data: " << run.err;
            return;
        }
    }
    std::error_code error;
    // Must be read before the switch; if the read fails this stays empty and the destructor has
    // nowhere to return to.
    previous_ = std::filesystem::current_path(error).string();
    std::filesystem::current_path(dir_.Path(), error);
    if (error) {
        ADD_FAILURE() << "cannot enter " << dir_.Path() << ": " << error.message();
        return;
    }
    ready_ = true;
}

TDemoDataDir::~TDemoDataDir()
{
    std::error_code ignored;
    if (ready_ && !previous_.empty())
        std::filesystem::current_path(previous_, ignored);
}

std::string GenerateSkeletonFile(const std::string& directory)
{
    if (RunTool("make-data", {"."}, directory).exitCode != 0)
        return std::string();
    return directory + "/skelet.3DS";
}
