/*
 * Turns objects into a plain run of bytes and back. The bytes carry no field names or type tags,
 * so each read must repeat the order and widths of the matching write. Saving and loading wrap a
 * stream in a writer or reader and pass it to the virtual filer methods; Assign joins the two
 * through memory. A list stores a class name ahead of each member, and the shared registry turns
 * that name into a new object, so a class must be registered before an archive that contains it is
 * read.
 */
#include "Base/PersistentClasses.h"

#include <algorithm>
#include <map>
#include <typeinfo>
#include <utility>

namespace vornek {

void TBinaryWriter::WriteBoolean(bool value)
{
    // The language does not fix the size of bool, so the value is stored as one explicit byte.
    const uint8_t b = value ? 1 : 0;
    Write(&b, 1);
}

void TBinaryWriter::WriteString(const std::string& value)
{
    // The length counts bytes and no terminator follows: "abc" takes 4 + 3 = 7 bytes, an empty
    // string just 4.
    WriteInteger(static_cast<int32_t>(value.size()));
    if (!value.empty())
        Write(value.data(), static_cast<int64_t>(value.size()));
}

int32_t TBinaryReader::ReadInteger()
{
    int32_t value = 0;
    Read(&value, sizeof value);
    return value;
}

float TBinaryReader::ReadFloat()
{
    float value = 0;
    Read(&value, sizeof value);
    return value;
}

bool TBinaryReader::ReadBoolean()
{
    uint8_t b = 0;
    Read(&b, 1);
    return b != 0;
}

std::string TBinaryReader::ReadString()
{
    const int32_t length = ReadInteger();
    // Remaining is measured after the length itself was read: with 10 bytes left, 10 is accepted
    // and 11 raises. A length of 0 is valid at the very end of the stream.
    if (length < 0 || length > Remaining())
        throw EReadError(Format("String length %d does not fit the %lld bytes left in the stream", length,
                                static_cast<long long>(Remaining())));
    std::string value(static_cast<size_t>(length), '\0');
    if (length > 0)
        Read(value.data(), length);
    return value;
}

void TPersistentObject::Assign(const TPersistent* source)
{
    // The match must be exact, because a derived class may archive more fields than its base and
    // the reader would lose step. A null source goes to the framework's assignment below.
    if (source && source != this && typeid(*source) == typeid(*this)) {
        TMemoryStream stream;
        static_cast<const TPersistentObject*>(source)->SaveToStream(stream);
        // Writing left the position at the end; without the rewind the first read would find no
        // bytes.
        stream.SetPosition(0);
        LoadFromStream(stream);
        return;
    }
    if (source == this)
        return;
    TPersistent::Assign(source);
}

void TPersistentObject::SaveToStream(TStream& stream) const
{
    TBinaryWriter writer(stream);
    WriteToFiler(writer);
}

void TPersistentObject::LoadFromStream(TStream& stream)
{
    TBinaryReader reader(stream);
    ReadFromFiler(reader);
}

void TPersistentObject::RaiseFilerException(int32_t archiveVersion) const
{
    throw EFilerException(ClassName() + " : unknown archive version " + std::to_string(archiveVersion));
}

int32_t TPersistentObject::ReadArchiveVersion(TBinaryReader& reader, int32_t highestKnown) const
{
    const int32_t version = reader.ReadInteger();
    // highestKnown is inclusive: with 0, version 0 passes while 1 and -1 raise.
    if (version < 0 || version > highestKnown)
        RaiseFilerException(version);
    return version;
}

namespace {

std::map<std::string, TPersistentObjectFactory>& ClassRegistry()
{
    static std::map<std::string, TPersistentObjectFactory> registry;
    return registry;
}

} // namespace

void RegisterPersistentClass(const std::string& className, TPersistentObjectFactory factory)
{
    // Registering a name again replaces its earlier factory.
    ClassRegistry()[className] = std::move(factory);
}

bool IsPersistentClassRegistered(const std::string& className)
{
    return ClassRegistry().count(className) != 0;
}

std::unique_ptr<TPersistentObject> CreatePersistentObject(const std::string& className)
{
    const auto& registry = ClassRegistry();
    auto it = registry.find(className);
    if (it == registry.end() || !it->second)
        throw EFilerException("Unknown archive class \"" + className + "\"");
    return it->second();
}

TPersistentObjectList::~TPersistentObjectList()
{
    // Named with its class because a derived override can no longer run here: the derived part is
    // already destroyed.
    TPersistentObjectList::Clear();
}

int TPersistentObjectList::Add(std::unique_ptr<TObject> item)
{
    items_.push_back(std::move(item));
    return Count() - 1;
}

void TPersistentObjectList::Insert(int index, std::unique_ptr<TObject> item)
{
    // An index equal to Count() appends; the index must lie between 0 and Count().
    items_.insert(items_.begin() + index, std::move(item));
}

int TPersistentObjectList::IndexOf(const TObject* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void TPersistentObjectList::Delete(int index)
{
    // Taken out first so that a member which detaches itself on destruction finds nothing.
    std::unique_ptr<TObject> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
}

std::unique_ptr<TObject> TPersistentObjectList::Extract(const TObject* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    std::unique_ptr<TObject> out = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return out;
}

int TPersistentObjectList::Detach(const TObject* item)
{
    const int index = IndexOf(item);
    if (index >= 0) {
        (void)items_[static_cast<size_t>(index)].release();
        // The pointer was released above, so erasing drops an empty slot and does not destroy the
        // item a second time.
        items_.erase(items_.begin() + index);
    }
    return index;
}

void TPersistentObjectList::Exchange(int index1, int index2)
{
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

void TPersistentObjectList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    std::unique_ptr<TObject> item = std::move(items_[static_cast<size_t>(curIndex)]);
    items_.erase(items_.begin() + curIndex);
    // newIndex is the final position, counted after the removal: for A B C D, moving 0 to 2 leaves
    // B C D and then gives B C A D.
    items_.insert(items_.begin() + newIndex, std::move(item));
}

void TPersistentObjectList::Clear()
{
    std::vector<std::unique_ptr<TObject>> doomed;
    doomed.swap(items_);
    doomed.clear();
}

void TPersistentObjectList::WriteToFiler(TBinaryWriter& writer) const
{
    // The whole list is checked before the first byte goes out, so an unsuitable member leaves no
    // partial list of this level behind. A null member fails the cast too and is reported as
    // "nil". The check is also what makes the static_cast below valid.
    for (const auto& item : items_)
        if (!dynamic_cast<const TPersistentObject*>(item.get()))
            throw EFilerException(ClassName() + " : " + (item ? item->ClassName() : std::string("nil")) +
                                  " is not a persistent object");
    // The archive version comes first, as ReadFromFiler expects. An empty list is therefore 8
    // bytes: version 0 and count 0.
    writer.WriteInteger(0);
    writer.WriteInteger(Count());
    for (const auto& item : items_) {
        writer.WriteString(item->ClassName());
        static_cast<const TPersistentObject*>(item.get())->WriteToFiler(writer);
    }
}

void TPersistentObjectList::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    const int32_t count = reader.ReadInteger();
    // Every member needs at least the length of its class name.
    if (count < 0 || count > reader.Remaining() / 4)
        throw EReadError(Format("%s : item count %d does not fit the %lld bytes left in the stream",
                                ClassName().c_str(), count, static_cast<long long>(reader.Remaining())));
    // Members are collected aside, so an exception midway destroys just the new ones and leaves
    // items_ untouched.
    std::vector<std::unique_ptr<TObject>> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TPersistentObject> item = CreatePersistentObject(reader.ReadString());
        // No size is stored per member, so each must consume exactly what it wrote, or the next
        // class name is read from the wrong place.
        item->ReadFromFiler(reader);
        loaded.push_back(std::move(item));
    }
    // After the swap the former members sit in loaded and are destroyed on return, when the list
    // already holds the new ones.
    loaded.swap(items_);
}

} // namespace vornek
