// Small helpers of the texture modules: power-of-two sizes and whole-file text access
// through the program-wide file layer.
#pragma once

#include <cstdint>
#include <string>

namespace vornek {

// The smallest power of two not below n (1 for n <= 1).
int NextPowerOfTwo(int n);

// Creates the file through CreateFileStream and writes the bytes of text.
void WriteTextFile(const std::string& fileName, const std::string& text);
// The whole file as text; empty when the file does not exist.
std::string ReadTextFile(const std::string& fileName);
// The file's size in bytes; 0 when it does not exist.
int64_t FileSizeOf(const std::string& fileName);

} // namespace vornek
