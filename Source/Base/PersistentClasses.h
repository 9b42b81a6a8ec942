// Objects that archive themselves to a binary stream, the sequential reader and writer they
// use, an owning list of such objects, and the registry that recreates them by class name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Framework/Classes.h"

namespace vornek {

// An archive this code cannot read: an unknown version or an unknown class.
class EFilerException : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Writes 32-bit integers, floats, Booleans (one byte), strings (32-bit length, then the
// bytes) and raw blocks, in order, to a stream it does not own.
class TBinaryWriter {
public:
    explicit TBinaryWriter(TStream& stream) : stream_(stream) {}
    TStream& Stream() const { return stream_; }

    void Write(const void* buffer, int64_t count) { stream_.WriteBuffer(buffer, count); }
    void WriteInteger(int32_t value) { Write(&value, sizeof value); }
    void WriteFloat(float value) { Write(&value, sizeof value); }
    void WriteBoolean(bool value);
    void WriteString(const std::string& value);

private:
    TStream& stream_;
};

// Reads back what TBinaryWriter wrote. A read past the end of the stream raises EReadError;
// a string length that is negative or longer than the bytes left raises EReadError before
// anything is allocated.
class TBinaryReader {
public:
    explicit TBinaryReader(TStream& stream) : stream_(stream) {}
    TStream& Stream() const { return stream_; }
    // Bytes between the read position and the end of the stream.
    int64_t Remaining() const { return stream_.Remaining(); }

    void Read(void* buffer, int64_t count) { stream_.ReadBuffer(buffer, count); }
    int32_t ReadInteger();
    float ReadFloat();
    bool ReadBoolean();
    std::string ReadString();

private:
    TStream& stream_;
};

// A persistent object writes itself to and reads itself from a binary archive. Each class
// level writes its base's part first, then its own archive version, then its fields.
class TPersistentObject : public TPersistent {
public:
    TPersistentObject() = default;
    TPersistentObject(const TPersistentObject&) = delete;
    TPersistentObject& operator=(const TPersistentObject&) = delete;

    virtual void WriteToFiler(TBinaryWriter& writer) const { (void)writer; }
    virtual void ReadFromFiler(TBinaryReader& reader) { (void)reader; }

    // Between two objects of exactly the same class: writes source into a memory stream and
    // reads that into this object. Any other source goes to the framework's assignment.
    void Assign(const TPersistent* source) override;

    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

protected:
    // Raises EFilerException "<ClassName> : unknown archive version <version>".
    [[noreturn]] void RaiseFilerException(int32_t archiveVersion) const;
    // Reads a level's archive version and returns it; raises the archive-version error when
    // it is negative or above highestKnown.
    int32_t ReadArchiveVersion(TBinaryReader& reader, int32_t highestKnown) const;
};

using TPersistentObjectFactory = std::function<std::unique_ptr<TPersistentObject>()>;

// Makes a class known by name to archive reading. An abstract class is registered without a
// factory: it is known but cannot be created.
void RegisterPersistentClass(const std::string& className, TPersistentObjectFactory factory);
bool IsPersistentClassRegistered(const std::string& className);
// A new object of the registered class; raises EFilerException
// "Unknown archive class \"<name>\"" for a name that is not registered or is abstract.
std::unique_ptr<TPersistentObject> CreatePersistentObject(const std::string& className);

template <class T>
void RegisterPersistentClass(const std::string& className)
{
    static_assert(std::is_base_of_v<TPersistentObject, T>, "only persistent objects are archived");
    if constexpr (std::is_abstract_v<T>)
        RegisterPersistentClass(className, nullptr);
    else
        RegisterPersistentClass(className, [] { return std::unique_ptr<TPersistentObject>(new T()); });
}

// An ordered list that owns its members and destroys them with itself. Members that are
// persistent objects are archived with their class name, so reading recreates them through
// the class registry; archiving a member that is not persistent raises EFilerException.
class TPersistentObjectList : public TPersistentObject {
public:
    TPersistentObjectList() = default;
    ~TPersistentObjectList() override;

    int Count() const { return static_cast<int>(items_.size()); }
    TObject* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
    TObject* First() const { return items_.empty() ? nullptr : items_.front().get(); }
    TObject* Last() const { return items_.empty() ? nullptr : items_.back().get(); }

    // Takes ownership; returns the index of the new member.
    int Add(std::unique_ptr<TObject> item);
    // Room for count members without reallocating, for a caller that knows how many come.
    void Reserve(int count) { items_.reserve(static_cast<size_t>(std::max(count, 0))); }
    void Insert(int index, std::unique_ptr<TObject> item);
    int IndexOf(const TObject* item) const;
    // Destroys the member at index.
    void Delete(int index);
    // Removes item and hands it back to the caller; empty when it is not a member.
    std::unique_ptr<TObject> Extract(const TObject* item);
    // Forgets item without destroying it, for a member whose own destructor is running.
    // Returns its former index, or -1.
    int Detach(const TObject* item);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Destroys every member. A member that detaches itself from this list while it is being
    // destroyed finds itself already gone.
    virtual void Clear();

    void WriteToFiler(TBinaryWriter& writer) const override;
    // Replaces the members with those of the archive. On any failure the list keeps the
    // members it had.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::vector<std::unique_ptr<TObject>> items_;
};

} // namespace vornek
