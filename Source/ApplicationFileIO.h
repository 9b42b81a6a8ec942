// The file-access layer every loader goes through: program-wide stream creation and an
// existence query that an application may redirect (for example into an archive), and
// the base class of data objects that are read from and written to files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Framework/Classes.h"

namespace vornek {

// Open modes the callers use besides those of TFileMode.
constexpr uint16_t fmShareDenyWrite = 0x0020;

// Answers a stream (owned by the caller) for a file name and open mode, or none to leave
// the file to the platform's file stream.
using TAFIOFileStreamEvent = std::function<std::unique_ptr<TStream>(const std::string& fileName, uint16_t mode)>;
// Answers whether a file exists.
using TAFIOFileStreamExistsEvent = std::function<bool(const std::string& fileName)>;

// The program-wide hooks; empty by default. Nothing in this program installs them.
void SetCreateFileStreamHook(TAFIOFileStreamEvent hook);
void SetFileStreamExistsHook(TAFIOFileStreamExistsEvent hook);

// A component that redirects file access through its two events. At most one may exist
// at a time; a second one fails an assertion.
class TApplicationFileIO : public TComponent {
public:
    explicit TApplicationFileIO(TComponent* owner);
    ~TApplicationFileIO() override;

    TAFIOFileStreamEvent OnFileStream;
    TAFIOFileStreamExistsEvent OnFileStreamExists;
};

// Both hooks are set, or the file-access component exists.
bool ApplicationFileIODefined();

// A stream on fileName: from the stream hook when it is set, else from the component's
// stream event; when neither gives one, a platform file stream, provided mode is fmCreate
// or something exists under the name (the stream then refuses a directory or another file
// that is not a regular one with its reason). Otherwise raises Exception
// "File not found: \"<fileName>\"".
std::unique_ptr<TStream> CreateFileStream(const std::string& fileName,
                                          uint16_t mode = fmOpenRead | fmShareDenyNone);
// The exists hook when set, else the component's exists event when set, else whether
// fileName is an existing file.
bool FileStreamExists(const std::string& fileName);

enum TDataFileCapability : uint8_t { dfcRead = 1, dfcWrite = 2 };
using TDataFileCapabilities = uint8_t;

// A data object backed by a file. The owner is not owned.
class TDataFile : public TPersistent {
public:
    explicit TDataFile(TPersistent* owner) : owner_(owner) {}

    TPersistent* GetOwner() const override { return owner_; }
    TPersistent* Owner() const { return owner_; }
    // What files of this class can do; a plain data file can only be read.
    static TDataFileCapabilities Capabilities() { return dfcRead; }

    // A new, empty object of this object's class with the given owner.
    virtual std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const = 0;

    // Sets ResourceName to the name without its directory, then reads the file opened
    // through CreateFileStream.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes a new file created through CreateFileStream.
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(TStream& stream) = 0;
    // Writes nothing by default.
    virtual void SaveToStream(TStream& stream) { (void)stream; }

    const std::string& ResourceName() const { return resourceName_; }
    void SetResourceName(const std::string& value) { resourceName_ = value; }

private:
    TPersistent* owner_;
    std::string resourceName_;
};

} // namespace vornek
