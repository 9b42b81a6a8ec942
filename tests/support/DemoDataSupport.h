// The demo's data files for tests that build the demo form: made by make-data in a scratch
// directory, which is the current directory while the object lives.
#pragma once

#include <string>

#include "support/TempFiles.h"

class TDemoDataDir {
public:
    // Without the files when withFiles is false: a directory with nothing to load.
    explicit TDemoDataDir(bool withFiles = true);
    ~TDemoDataDir();
    TDemoDataDir(const TDemoDataDir&) = delete;
    TDemoDataDir& operator=(const TDemoDataDir&) = delete;

    const TTempDir& Dir() const { return dir_; }
    // False (with a test failure) when make-data did not make them.
    bool Ready() const { return ready_; }

private:
    TTempDir dir_;
    std::string previous_;
    bool ready_ = false;
};

// Runs the data tool into directory; answers the path of the skeleton model it writes, or an
// empty string when it failed.
std::string GenerateSkeletonFile(const std::string& directory);
