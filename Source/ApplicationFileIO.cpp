/*
 * Routes file opening and existence tests to a program-wide hook, to the events of the single live
 * component, or to the platform, in that order. TDataFile loads and saves through
 * CreateFileStream, so a redirection reaches data objects as well. The hooks and the component
 * pointer are shared state, read anew on each call, so a change takes effect from the next one.
 */
#include "ApplicationFileIO.h"

#include <sys/stat.h>

namespace vornek {

namespace {

// Built on first use, so a hook can be installed even while other static objects are still being
// initialised.
TAFIOFileStreamEvent& StreamHook()
{
    static TAFIOFileStreamEvent hook;
    return hook;
}

TAFIOFileStreamExistsEvent& ExistsHook()
{
    static TAFIOFileStreamExistsEvent hook;
    return hook;
}

// Not owned: the constructor sets it and the destructor clears it.
TApplicationFileIO* fileIO = nullptr;

bool FileExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Something is there, regular file or not: the platform stream says what it is.
bool PathExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0;
}

} // namespace

void SetCreateFileStreamHook(TAFIOFileStreamEvent hook) { StreamHook() = std::move(hook); }

void SetFileStreamExistsHook(TAFIOFileStreamExistsEvent hook) { ExistsHook() = std::move(hook); }

TApplicationFileIO::TApplicationFileIO(TComponent* owner) : TComponent(owner)
{
    VORNEK_ASSERT(fileIO == nullptr);
    fileIO = this;
}

TApplicationFileIO::~TApplicationFileIO() { fileIO = nullptr; }

bool ApplicationFileIODefined() { return (StreamHook() && ExistsHook()) || fileIO != nullptr; }

std::unique_ptr<TStream> CreateFileStream(const std::string& fileName, uint16_t mode)
{
    std::unique_ptr<TStream> stream;
    // A set hook shuts out the component even when it returns no stream; the file then goes
    // straight to the platform.
    if (StreamHook())
        stream = StreamHook()(fileName, mode);
    else if (fileIO && fileIO->OnFileStream)
        stream = fileIO->OnFileStream(fileName, mode);
    if (stream)
        return stream;
    if (mode == fmCreate || PathExists(fileName))
        return std::make_unique<TFileStream>(fileName, mode);
    throw Exception("File not found: \"" + fileName + "\"");
}

bool FileStreamExists(const std::string& fileName)
{
    // Whatever the hook or event answers is final; unlike opening, a negative answer does not fall
    // back to the disk.
    if (ExistsHook())
        return ExistsHook()(fileName);
    if (fileIO && fileIO->OnFileStreamExists)
        return fileIO->OnFileStreamExists(fileName);
    return FileExists(fileName);
}

void TDataFile::LoadFromFile(const std::string& fileName)
{
    // "maps/walls/brick.tga" gives "brick.tga", and a name without a slash is kept whole. The name
    // is stored before the file is opened, so it changes even when opening fails.
    const size_t slash = fileName.find_last_of('/');
    resourceName_ = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(*stream);
}

void TDataFile::SaveToFile(const std::string& fileName)
{
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
    SaveToStream(*stream);
}

} // namespace vornek
