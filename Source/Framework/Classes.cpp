/*
 * Implements the framework's base classes: persistent objects, owned components, collections and
 * streams. Binary properties pass through DefineProperties, where a writer or a reader filer
 * decides the direction and memory streams carry the bytes. Components keep two-way links, so
 * either end can be destroyed first and the other hears of it through Notification. Collections
 * own their items and hold back Update while updateCount_ is above zero. Whole-buffer transfers
 * and copying are built on Read, Write and Seek, which memory and file streams supply.
 */
#include "Framework/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vornek {

void TPersistent::Assign(const TPersistent* source)
{
    // The source does the copying, because it knows its own type. A null source falls to this
    // object's own AssignTo, which in the base class raises EConvertAssign.
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    throw EConvertAssign(Format("Cannot assign a %s to a %s", ClassName().c_str(),
                                dest ? dest->ClassName().c_str() : "nil"));
}

namespace {

class TBlobWriter : public TFiler {
public:
    TPropertyBlobs blobs;
    void DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& writeData,
                              bool hasData) override
    {
        // A property without data leaves no entry, so a later read skips it and the object keeps
        // what it has.
        if (!hasData || !writeData)
            return;
        TMemoryStream stream;
        writeData(stream);
        blobs[name] = stream.Data();
    }
};

class TBlobReader : public TFiler {
public:
    explicit TBlobReader(const TPropertyBlobs& b) : blobs(b) {}
    const TPropertyBlobs& blobs;
    void DefineBinaryProperty(const std::string& name, const TStreamProc& readData, const TStreamProc&,
                              bool) override
    {
        auto it = blobs.find(name);
        if (it == blobs.end() || !readData)
            return;
        TMemoryStream stream(it->second);
        readData(stream);
    }
};

} // namespace

TPropertyBlobs TPersistent::WriteBinaryProperties()
{
    TBlobWriter writer;
    DefineProperties(writer);
    return writer.blobs;
}

void TPersistent::ReadBinaryProperties(const TPropertyBlobs& blobs)
{
    TBlobReader reader(blobs);
    DefineProperties(reader);
}

TComponent::TComponent(TComponent* owner)
{
    // This runs before any derived constructor, so the owner's opInsert handler receives a
    // component that is not fully built.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    destroying_ = true;
    // Tell everyone who holds a reference to us before we go.
    while (!freeNotifies_.empty()) {
        // Both sides of the link go before the call, so the handler may change the lists, and
        // other cannot later notify a destroyed component.
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& back = other->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, opRemove);
    }
    // Owned components go last-created first.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        // Unlinking first clears the child's owner_, so a child destroyed by OwnerDestroyed does
        // not call back into this list.
        RemoveComponent(child);
        child->OwnerDestroyed();
    }
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (c->name_ == name)
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end())
        return;
    // The handler runs while the component is still listed and owned. The iterator is used after
    // it, so a handler must not add or remove components of this owner.
    Notification(component, opRemove);
    components_.erase(it);
    component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    // The link is recorded on both sides, each at most once, so whichever component dies first can
    // notify the other and take itself off its list.
    auto& back = component->freeNotifies_;
    if (std::find(back.begin(), back.end(), this) == back.end())
        back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
    auto& back = component->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    (void)component;
    (void)operation;
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    for (int i = 0; i < collection_->Count(); ++i)
        if (collection_->items_[static_cast<size_t>(i)].get() == this)
            return i;
    return -1;
}

void TCollectionItem::Changed(bool allItems)
{
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass itemClass) : itemClass_(std::move(itemClass)) {}

TCollection::~TCollection()
{
    // Items go without reporting: whoever would hear of it may be going too.
    updateCount_ = 1;
    items_.clear();
}

TCollectionItem* TCollection::InsertItem(std::unique_ptr<TCollectionItem> item)
{
    item->collection_ = this;
    // Ids come from a counter that deletions do not lower, so an id stays with its item while
    // indexes shift.
    item->id_ = nextID_++;
    items_.push_back(std::move(item));
    TCollectionItem* added = items_.back().get();
    Changed();
    return added;
}

TCollectionItem* TCollection::Add() { return InsertItem(itemClass_()); }

TCollectionItem* TCollection::Insert(int index)
{
    if (index < 0 || index > Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = Add();
        // Add put the item last; the rotation carries it to index. Inserting d at 1 in a, b, c
        // gives a, b, c, d and then a, d, b, c.
        std::rotate(items_.begin() + index, items_.end() - 1, items_.end());
    } catch (...) {
        // The count must drop on failure too, or the collection would stay silent from then on.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TCollection::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
}

TCollectionItem* TCollection::Items(int index) const
{
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].get();
}

void TCollection::Delete(int index)
{
    CheckIndex(index);
    // The item leaves the list before it is destroyed, so code run by its destructor finds no
    // empty slot there and no collection to report to.
    std::unique_ptr<TCollectionItem> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    item->collection_ = nullptr;
    item.reset();
    Changed();
}

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    while (!items_.empty()) {
        items_.back()->collection_ = nullptr;
        items_.pop_back();
    }
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const
{
    for (const auto& item : items_)
        if (item->id_ == id)
            return item.get();
    return nullptr;
}

void TCollection::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would otherwise wipe out the source as well.
    if (other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // Items are made by this collection's own itemClass_ and get new ids; if one fails to
        // assign, those added so far stay.
        for (const auto& item : other->items_)
            Add()->Assign(item.get());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::EndUpdate()
{
    VORNEK_ASSERT(updateCount_ > 0);
    // With nested batches just the outermost reports: going from 2 to 1 is silent, from 1 to 0
    // calls Update.
    --updateCount_;
    Changed();
}

void TCollection::Changed()
{
    if (updateCount_ == 0)
        Update(nullptr);
}

int64_t TStream::Size()
{
    const int64_t pos = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count < 0 || Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count < 0 || Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Zero means the whole source from its start, while a positive count copies from the current
    // position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // At most 65,536 bytes are held at once: 150,000 go as 65,536, 65,536 and 18,928.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Negative when Seek went past the end, in which case n becomes 0. With 10 bytes, position 8
    // and count 5, n is 2.
    const int64_t avail = static_cast<int64_t>(data_.size()) - pos_;
    const int64_t n = std::max<int64_t>(0, std::min(count, avail));
    if (n > 0)
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const size_t end = static_cast<size_t>(pos_ + count);
    // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream
    // make it 12 long, with bytes 4 to 9 zero.
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = pos_;
    else if (origin == soEnd)
        base = static_cast<int64_t>(data_.size());
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    data_.assign(static_cast<size_t>(file.Size()), 0);
    file.ReadBuffer(data_.data(), static_cast<int64_t>(data_.size()));
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName)
{
    // fmCreate is compared as a whole; the other modes go by their low two bits, and higher bits
    // are ignored.
    int flags = O_RDONLY;
    if (mode == fmCreate)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags = O_RDWR;
    const char* what = mode == fmCreate ? "Cannot create file" : "Cannot open file";
    // A fifo opened for reading would wait for a writer: opened without waiting, it is
    // refused below like every other file that is not a regular one.
    const bool reading = flags == O_RDONLY;
    // O_CLOEXEC keeps the descriptor out of programs started later; 0644 applies when the file is
    // created, less the umask.
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC | (reading ? O_NONBLOCK : 0), 0644);
    if (fd_ < 0)
        throw EFOpenError(Format("%s \"%s\". %s", what, fileName.c_str(), std::strerror(errno)));
    struct stat info {};
    // fstat looks at the file just opened, not at a name that could meanwhile point elsewhere.
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (reading && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        // The descriptor is closed by hand below because the destructor does not run when a
        // constructor throws.
        const bool directory = S_ISDIR(info.st_mode);
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError(Format("%s \"%s\". %s", what, fileName.c_str(),
                                 directory ? std::strerror(EISDIR) : "Not a regular file"));
    }
    // The flag was needed just for opening; reads go back to blocking mode.
    if (reading)
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

// Repeats a read or write call, retrying interrupted ones, until count bytes have moved or a
// call fails or moves nothing; answers the bytes moved.
template <class Byte, class Call>
int64_t TransferAll(Byte* data, int64_t count, Call call)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = call(data + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // A failure shows up as a smaller count, as does the end of the file when reading; ReadBuffer
    // and WriteBuffer turn a short count into an exception.
    return done;
}

} // namespace

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    return TransferAll(static_cast<uint8_t*>(buffer), count,
                       [this](uint8_t* p, size_t n) { return ::read(fd_, p, n); });
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    return TransferAll(static_cast<const uint8_t*>(buffer), count,
                       [this](const uint8_t* p, size_t n) { return ::write(fd_, p, n); });
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

} // namespace vornek
