// The component framework: persistent objects with assignment and binary properties,
// components with ownership and free notification, and byte streams.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Framework/SysUtils.h"

namespace vornek {

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TStream;

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Raised when Assign meets a source it cannot take.
class EConvertAssign : public EConvertError {
public:
    using EConvertError::EConvertError;
};

// Collects or supplies the binary properties an object defines. A writer calls the
// write callback of each property that has data; a reader calls the read callback of
// each property it holds data for.
class TFiler {
public:
    using TStreamProc = std::function<void(TStream& stream)>;
    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;
};

// Binary properties of one object, by name, as raw bytes.
using TPropertyBlobs = std::map<std::string, std::vector<uint8_t>>;

// An object whose state can be copied from another (Assign) and written to and read from
// a stream as named properties: the base of settings objects such as materials,
// coordinates and textures.
class TPersistent : public TObject {
public:
    // Copies source into this object; raises EConvertAssign when neither side knows how.
    virtual void Assign(const TPersistent* source);
    virtual TPersistent* GetOwner() const { return nullptr; }
    virtual void DefineProperties(TFiler& filer) { (void)filer; }
    // An object this one owns changed (sender says which). Nothing by default; owners that
    // pass changes on (the scene graph's updatable settings and components) override it, so
    // that an owned object tells its owner without knowing the owner's class.
    virtual void OwnedObjectChanged(TObject* sender) { (void)sender; }

    // Writes every binary property this object defines into a name → bytes table.
    TPropertyBlobs WriteBinaryProperties();
    // Reads back the properties found in the table; unknown names are ignored.
    void ReadBinaryProperties(const TPropertyBlobs& blobs);

protected:
    // Called by Assign on the source when the target does not know it.
    virtual void AssignTo(TPersistent* dest) const;
};

enum TOperation { opInsert, opRemove };

// A component owns the components created with it as owner and frees them with itself;
// components that asked for free notification hear of its destruction.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Asks to be told (Notification with opRemove) when component is destroyed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    bool IsDestroying() const { return destroying_; }
    bool IsLoading() const { return loading_; }
    // Marks the component as being read from stored settings; Loaded ends that state.
    void BeginLoading() { loading_ = true; }
    virtual void Loaded() { loading_ = false; }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    // Called by the owner while it is destroyed, once it has let the component go: frees
    // it. A component that something else owns while it is held there (a scene object in
    // its tree) asks that owner to free it instead.
    virtual void OwnerDestroyed() { delete this; }

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
    bool loading_ = false;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

class TCollection;

// One member of a TCollection. The collection owns it; its owner (for the framework's
// owner query) is the collection.
class TCollectionItem : public TPersistent {
public:
    TCollectionItem() = default;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    TPersistent* GetOwner() const override;
    // Position in the collection, -1 when the item is in none.
    int Index() const;
    // Unique within its collection, given in order of insertion.
    int ID() const { return id_; }
    // The text a list of items shows for this one; the class name by default.
    virtual std::string DisplayName() const { return ClassName(); }

protected:
    // Tells the collection that this item (or, with allItems, every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

// Makes a new, empty item of the collection's item class.
using TCollectionItemClass = std::function<std::unique_ptr<TCollectionItem>()>;

template <class T>
TCollectionItemClass CollectionItemClassOf()
{
    return [] { return std::make_unique<T>(); };
}

// An ordered list of items of one class that it owns. Changes are reported through
// Update, which is held back while an update bracket is open and called once with no
// item when the outermost bracket closes.
class TCollection : public TPersistent {
public:
    explicit TCollection(TCollectionItemClass itemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    TCollectionItem* Add();
    // Adds a new item and moves it to index (0 … Count).
    TCollectionItem* Insert(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "List index out of bounds (<index>)" outside 0 … Count-1.
    TCollectionItem* Items(int index) const;
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    const TCollectionItemClass& ItemClass() const { return itemClass_; }

    // Replaces the items by copies of the source collection's items, made with this
    // collection's item class and assigned from the source items.
    void Assign(const TPersistent* source) override;

    virtual void BeginUpdate() { ++updateCount_; }
    // Fails an assertion when no bracket is open.
    virtual void EndUpdate();
    int UpdateCount() const { return updateCount_; }

protected:
    // Reports a change of item, or of the whole collection when item is null.
    virtual void Update(TCollectionItem* item) { (void)item; }
    // Update(nullptr) unless an update bracket is open.
    void Changed();

private:
    friend class TCollectionItem;
    TCollectionItem* InsertItem(std::unique_ptr<TCollectionItem> item);
    void CheckIndex(int index) const;

    TCollectionItemClass itemClass_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateCount_ = 0;
    int nextID_ = 0;
};

// A collection that answers the owner query with the object it belongs to.
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TCollection(std::move(itemClass)), owner_(owner)
    {
    }
    TPersistent* GetOwner() const override { return owner_; }
    TPersistent* Owner() const { return owner_; }

private:
    TPersistent* owner_;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes read and written at a position: the interface that files, memory
// buffers and the readers of models, pictures and material libraries share.
class TStream : public TObject {
public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    int64_t Size();
    // Bytes left between the position and the end.
    int64_t Remaining() { return Size() - Position(); }

    // Read exactly count bytes or raise EReadError "Stream read error".
    void ReadBuffer(void* buffer, int64_t count);
    // Write exactly count bytes or raise EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, int64_t count);
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable byte buffer it owns: reads back what was written, or wraps
// bytes handed to it.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    const std::vector<uint8_t>& Data() const { return data_; }
    uint8_t* Memory() { return data_.data(); }
    void Clear() { data_.clear(); pos_ = 0; }
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// A stream on a file of the file system, opened (or created) for reading or writing with
// the fm* modes; the file is closed when the stream is destroyed.
class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file \"<name>\". <reason>" when the file cannot be
    // opened; opened for reading only, a directory ("Is a directory") or any other file
    // that is not a regular one ("Not a regular file", a fifo without waiting for a writer)
    // is refused.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

} // namespace vornek
