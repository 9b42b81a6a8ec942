/*
 * Creates a uniquely named directory for the life of a TTempDir object and moves whole files in
 * and out as raw bytes.
 */
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TTempDir::TTempDir()
{
    std::string pattern = ::testing::TempDir() + "scene-test-XXXXXX";
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TTempDir::~TTempDir()
{
    std::error_code ignored;
    // An empty path means creation failed, so nothing is removed; the error code keeps a failed
    // removal from throwing here.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string TTempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
