/*
 * Rounds sizes up to powers of two and reads or writes whole files through the file layer's
 * streams, held by unique_ptr.
 */
#include "GLUtils.h"

#include <memory>

#include "ApplicationFileIO.h"

namespace vornek {

int NextPowerOfTwo(int n)
{
    int result = 1;
    // The second test ends the doubling at 2^30, the largest power of two an int holds: 5 gives 8,
    // 2^30 + 1 gives 2^30.
    while (result < n && result <= (1 << 29))
        result <<= 1;
    return result;
}

void WriteTextFile(const std::string& fileName, const std::string& text)
{
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ReadTextFile(const std::string& fileName)
{
    if (!FileStreamExists(fileName))
        return std::string();
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
    std::string text(static_cast<size_t>(stream->Remaining()), '\0');
    stream->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return text;
}

int64_t FileSizeOf(const std::string& fileName)
{
    if (!FileStreamExists(fileName))
        return 0;
    return CreateFileStream(fileName, fmOpenRead | fmShareDenyNone)->Size();
}

} // namespace vornek
