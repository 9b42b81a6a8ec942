// A scratch directory per test and small file helpers for tests that read and write files.
#pragma once

#include <string>

// A new directory below the test temp directory, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes into a new file name and answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// The whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
