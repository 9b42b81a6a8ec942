/*
 * Streams lists of named items and drives the two lists a scene object owns. Writing tags each
 * item with its class name or an index; reading turns that back into a factory through the
 * registry, so a class must be registered before data naming it is read. Copying takes the same
 * stream route. CanAdd is asked on both ways in, Add and ReadFromFiler, which is why the progress
 * and render loops can cast without a test.
 */
#include "GLSceneBehaviours.h"

#include <map>


namespace vornek {

namespace {

// Built on the first call, so classes may be registered from static initialisers in any source
// file, whatever order those run in.
std::map<std::string, TXCollectionItemClass>& ItemClasses()
{
    static std::map<std::string, TXCollectionItemClass> classes;
    return classes;
}

// Tags that tell a class name from a class index in collection data.
constexpr uint8_t ClassNameTag = 1;
constexpr uint8_t ClassIndexTag = 2;

// The smallest number of bytes one item takes in collection data: the tag and a class
// index, the item's version and an empty name.
constexpr int64_t MinItemBytes = 1 + 4 + 4 + 4;

} // namespace

void RegisterXCollectionItemClass(const std::string& className, TXCollectionItemClass cls)
{
    // A second registration under the same name replaces the first.
    ItemClasses()[className] = std::move(cls);
}

TXCollectionItemClass FindXCollectionItemClass(const std::string& className)
{
    auto it = ItemClasses().find(className);
    return it == ItemClasses().end() ? TXCollectionItemClass() : it->second;
}

TPersistent* TXCollectionItem::GetOwner() const { return owner_; }

// Searched for on each call rather than stored, so it stays right after Delete moves later items
// down.
int TXCollectionItem::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TXCollectionItem::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(0);
    writer.WriteString(name_);
}

void TXCollectionItem::ReadFromFiler(TBinaryReader& reader)
{
    const int32_t version = reader.ReadInteger();
    // The writer puts 0 here; a change of layout needs another number and a branch for it, or old
    // data is misread.
    if (version != 0)
        throw EFilerException(Format("%s : unknown archive version %d", ClassName().c_str(), version));
    name_ = reader.ReadString();
}

void TXCollectionItem::Assign(const TPersistent* source)
{
    if (const auto* item = dynamic_cast<const TXCollectionItem*>(source)) {
        // Only the name is taken: the item keeps its own owner and place.
        name_ = item->name_;
        return;
    }
    TPersistent::Assign(source);
}

TXCollection::~TXCollection() { Clear(); }

int TXCollection::Add(std::unique_ptr<TXCollectionItem> item)
{
    // A refused item is freed with the parameter when this raises. The null test comes first,
    // since CanAdd takes a reference.
    if (!item || !CanAdd(*item))
        throw EFilerException(
            Format("%s does not accept %s", ClassName().c_str(), item ? item->ClassName().c_str() : "nil"));
    if (item->Name().empty())
        item->SetName(item->FriendlyName());
    item->owner_ = this;
    items_.push_back(std::move(item));
    return Count() - 1;
}

void TXCollection::Delete(int index)
{
    items_.erase(items_.begin() + index);
}

void TXCollection::Clear() { items_.clear(); }

int TXCollection::IndexOf(const TXCollectionItem* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Replaces the items of target with those of source through their stream form, so that
// every item is copied with its own data.
template <class Source, class Target>
void CopyItemsThroughStream(const Source& source, Target& target)
{
    // Works only for items whose classes are registered, as target rebuilds them from the stream.
    // The position goes back to 0 because writing leaves it at the end.
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    source.WriteToFiler(writer);
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    target.ReadFromFiler(reader);
}

} // namespace

void TXCollection::Assign(const TPersistent* source)
{
    const auto* src = dynamic_cast<const TXCollection*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    if (src != this)
        CopyItemsThroughStream(*src, *this);
}

void TXCollection::WriteToFiler(TBinaryWriter& writer) const
{
    writer.WriteInteger(Count());
    // Names already written, in order of first use. Items of classes A, B, A give the count 3,
    // then tag 1 with "A", tag 1 with "B" and tag 2 with index 0.
    std::vector<std::string> classes;
    for (const auto& item : items_) {
        const std::string className = item->ClassName();
        int classIndex = -1;
        for (size_t i = 0; i < classes.size(); ++i)
            if (classes[i] == className)
                classIndex = static_cast<int>(i);
        if (classIndex < 0) {
            const uint8_t tag = ClassNameTag;
            writer.Write(&tag, 1);
            writer.WriteString(className);
            classes.push_back(className);
        } else {
            const uint8_t tag = ClassIndexTag;
            writer.Write(&tag, 1);
            writer.WriteInteger(classIndex);
        }
        // No length is written, so an item must read back exactly the bytes it writes, or the next
        // tag is misplaced.
        item->WriteToFiler(writer);
    }
}

void TXCollection::ReadFromFiler(TBinaryReader& reader)
{
    const int32_t count = reader.ReadInteger();
    // An item takes at least 13 bytes, so 130 remaining bytes allow a count of up to 10. Testing
    // before reserve keeps a damaged count from asking for huge memory.
    if (count < 0 || count > reader.Remaining() / MinItemBytes)
        throw EFilerException(Format("Invalid item count %d in %s data", count, ClassName().c_str()));
    std::vector<TXCollectionItemClass> classes;
    // Items gather here and replace items_ only at the end, so a raise on the way leaves the old
    // list untouched.
    std::vector<std::unique_ptr<TXCollectionItem>> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        uint8_t tag = 0;
        reader.Read(&tag, 1);
        TXCollectionItemClass cls;
        if (tag == ClassNameTag) {
            const std::string className = reader.ReadString();
            cls = FindXCollectionItemClass(className);
            // Nothing of an item whose class is unknown can be read, nor anything after it.
            if (!cls)
                throw EFilerException(Format("Unknown item class \"%s\" in %s data", className.c_str(),
                                             ClassName().c_str()));
            // Must grow in the same order as the writer's list, or the indices point to the wrong
            // class.
            classes.push_back(cls);
        } else if (tag == ClassIndexTag) {
            const int32_t classIndex = reader.ReadInteger();
            if (classIndex < 0 || classIndex >= static_cast<int32_t>(classes.size()))
                throw EFilerException(
                    Format("Invalid item class index %d in %s data", classIndex, ClassName().c_str()));
            cls = classes[static_cast<size_t>(classIndex)];
        } else {
            throw EFilerException(Format("Invalid item entry in %s data", ClassName().c_str()));
        }
        std::unique_ptr<TXCollectionItem> item = cls();
        if (!CanAdd(*item))
            throw EFilerException(
                Format("%s does not accept %s", ClassName().c_str(), item->ClassName().c_str()));
        // Set before reading, so the item can reach its collection while it loads; Index() still
        // gives -1 then, as the item is not in items_ yet.
        item->owner_ = this;
        item->ReadFromFiler(reader);
        items.push_back(std::move(item));
    }
    items_ = std::move(items);
}

TGLBaseSceneObject* TGLBaseBehaviour::OwnerBaseSceneObject() const
{
    return Owner() ? Owner()->OwnerSceneObject() : nullptr;
}

void TGLBaseBehaviour::WriteToFiler(TBinaryWriter& writer) const
{
    TXCollectionItem::WriteToFiler(writer);
    writer.WriteInteger(0);
}

void TGLBaseBehaviour::ReadFromFiler(TBinaryReader& reader)
{
    TXCollectionItem::ReadFromFiler(reader);
    const int32_t version = reader.ReadInteger();
    if (version != 0)
        throw EFilerException(Format("%s : unknown archive version %d", ClassName().c_str(), version));
}

TGLSceneObjectItems::TGLSceneObjectItems(TGLBaseSceneObject& owner) : TXCollection(&owner), object_(owner) {}

void TGLSceneObjectItems::AssignItems(const TGLObjectItems& source)
{
    if (&source != this)
        CopyItemsThroughStream(source, *this);
}

// The object's collections are made here, the only module that knows their classes; each
// pointer is only ever set to the class its accessor makes.
TGLBehaviours* TGLBaseSceneObject::Behaviours()
{
    if (!behaviours_)
        behaviours_ = std::make_unique<TGLBehaviours>(*this);
    return static_cast<TGLBehaviours*>(behaviours_.get());
}

TGLObjectEffects* TGLBaseSceneObject::Effects()
{
    if (!effects_)
        effects_ = std::make_unique<TGLObjectEffects>(*this);
    return static_cast<TGLObjectEffects*>(effects_.get());
}

// Which items a collection accepts is a matter of their class, items read from a stream
// included: the run-time class test is the rule itself.
bool TGLBehaviours::CanAdd(const TXCollectionItem& item) const
{
    // Effects derive from TGLBaseBehaviour too, so the second test is what keeps them out.
    return dynamic_cast<const TGLBaseBehaviour*>(&item) && !dynamic_cast<const TGLObjectEffect*>(&item);
}

void TGLBehaviours::DoProgress(const TProgressInfo& info)
{
    // Count() is read again each turn, so an item added during the step is stepped in the same
    // pass.
    for (int i = 0; i < Count(); ++i)
        static_cast<TGLBaseBehaviour*>(Items(i))->DoProgress(info);
}

bool TGLObjectEffects::CanAdd(const TXCollectionItem& item) const
{
    return dynamic_cast<const TGLObjectEffect*>(&item) != nullptr;
}

void TGLObjectEffects::DoProgress(const TProgressInfo& info)
{
    for (int i = 0; i < Count(); ++i)
        static_cast<TGLObjectEffect*>(Items(i))->DoProgress(info);
}

// Only effects are ever added, so every item is one.
void TGLObjectEffects::RenderPreEffects(TRenderContextInfo& rci)
{
    // Effects of stage esNone match neither render method and draw nothing.
    for (int i = 0; i < Count(); ++i) {
        auto* effect = static_cast<TGLObjectEffect*>(Items(i));
        if (effect->Stage() == esPreObject)
            effect->Render(*rci.Buffer, rci);
    }
}

void TGLObjectEffects::RenderPostEffects(TRenderContextInfo& rci)
{
    for (int i = 0; i < Count(); ++i) {
        auto* effect = static_cast<TGLObjectEffect*>(Items(i));
        // After effects are only queued here: the target is handed a plain pointer, and
        // TGLSceneBuffer draws it in WrapUpPass, so the effect must stay alive until then. With no
        // target they are skipped.
        if (effect->Stage() == esPostObject)
            effect->Render(*rci.Buffer, rci);
        else if (effect->Stage() == esAfterFrame && rci.Target)
            rci.Target->AddAfterRenderEffect(effect);
    }
}

} // namespace vornek
