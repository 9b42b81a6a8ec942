// Named item collections whose items are recreated from their class names when read back,
// and the two such collections a scene object owns: behaviours (time-driven helpers) and
// object effects (extra drawing before or after the object, or after the whole frame). The
// object drives its collections through TGLObjectItems (GLScene); this module defines the
// object's Behaviours() and Effects(), which make them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/PersistentClasses.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "GLScene.h"

namespace vornek {

class TGLSceneBuffer;
class TXCollection;

// One item of a TXCollection: a name, and its own data behind a version number.
class TXCollectionItem : public TPersistent {
public:
    TXCollectionItem() = default;
    TXCollectionItem(const TXCollectionItem&) = delete;
    TXCollectionItem& operator=(const TXCollectionItem&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TXCollection* Owner() const { return owner_; }
    TPersistent* GetOwner() const override;
    int Index() const;
    // The name a new item of this class takes.
    virtual std::string FriendlyName() const { return ClassName(); }

    // Version 0, the name, then the item kind's data.
    virtual void WriteToFiler(TBinaryWriter& writer) const;
    virtual void ReadFromFiler(TBinaryReader& reader);
    // Copies the name from another item.
    void Assign(const TPersistent* source) override;

private:
    friend class TXCollection;
    TXCollection* owner_ = nullptr;
    std::string name_;
};

using TXCollectionItemClass = std::function<std::unique_ptr<TXCollectionItem>()>;

// Program-wide registry of item classes by class name.
void RegisterXCollectionItemClass(const std::string& className, TXCollectionItemClass cls);
template <class T>
void RegisterXCollectionItemClass(const std::string& className)
{
    RegisterXCollectionItemClass(className, [] { return std::unique_ptr<TXCollectionItem>(new T()); });
}
// The registered class of that name, or an empty function.
TXCollectionItemClass FindXCollectionItemClass(const std::string& className);

// An ordered, owning list of named items of registered classes. Stream data: the item
// count, then per item its class name the first time that class occurs or else the index
// of the class among those already named, followed by the item's own data.
class TXCollection : public TPersistent {
public:
    explicit TXCollection(TPersistent* owner) : owner_(owner) {}
    ~TXCollection() override;
    TXCollection(const TXCollection&) = delete;
    TXCollection& operator=(const TXCollection&) = delete;

    TPersistent* GetOwner() const override { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TXCollectionItem* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    // Takes the item; a new item with an empty name takes its class's friendly name.
    // Raises EFilerException for an item this collection does not accept.
    int Add(std::unique_ptr<TXCollectionItem> item);
    // Removes and frees the item.
    void Delete(int index);
    void Clear();
    int IndexOf(const TXCollectionItem* item) const;
    virtual bool CanAdd(const TXCollectionItem& item) const { (void)item; return true; }

    // Copies the items of another collection (same classes, assigned item by item).
    void Assign(const TPersistent* source) override;
    virtual void Loaded() {}
    // The scene object whose behaviours or effects these are; none for other collections.
    virtual TGLBaseSceneObject* OwnerSceneObject() const { return nullptr; }

    void WriteToFiler(TBinaryWriter& writer) const;
    // Replaces the items with those of the data. A class name missing from the registry,
    // an unknown class index or a count the data cannot hold raises EFilerException and
    // leaves the collection as it was.
    void ReadFromFiler(TBinaryReader& reader);

private:
    TPersistent* owner_;
    std::vector<std::unique_ptr<TXCollectionItem>> items_;
};

// Base of behaviours and effects: an item that follows the time steps of its object.
class TGLBaseBehaviour : public TXCollectionItem {
public:
    // The scene object that owns the collection, or none.
    TGLBaseSceneObject* OwnerBaseSceneObject() const;
    virtual void DoProgress(const TProgressInfo& info) { (void)info; }
    // The kind's data: a version number, 0.
    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;
};

class TGLBehaviour : public TGLBaseBehaviour {};

// When an effect draws: before its object, after it, once the whole frame has been drawn,
// or never (an effect of none of the three kinds).
enum TGLEffectStage : uint8_t { esNone, esPreObject, esPostObject, esAfterFrame };

// Extra drawing attached to an object. Pre effects draw before the object, post effects
// after it, after effects once the whole frame has been drawn.
class TGLObjectEffect : public TGLBaseBehaviour {
public:
    virtual TGLEffectStage Stage() const { return esNone; }
    virtual void Render(TGLSceneBuffer& buffer, TRenderContextInfo& rci) { (void)buffer; (void)rci; }
};
// An effect drawn before its object.
class TGLObjectPreEffect : public TGLObjectEffect {
public:
    TGLEffectStage Stage() const override { return esPreObject; }
};
// An effect drawn after its object.
class TGLObjectPostEffect : public TGLObjectEffect {
public:
    TGLEffectStage Stage() const override { return esPostObject; }
};
// An effect drawn once the whole tree of the pass has been drawn.
class TGLObjectAfterEffect : public TGLObjectEffect {
public:
    TGLEffectStage Stage() const override { return esAfterFrame; }
};

// Base of the two collections a scene object owns: a collection of items that the object
// drives through TGLObjectItems.
class TGLSceneObjectItems : public TXCollection, public TGLObjectItems {
public:
    explicit TGLSceneObjectItems(TGLBaseSceneObject& owner);

    TGLBaseSceneObject* OwnerSceneObject() const override { return &object_; }
    int Count() const override { return TXCollection::Count(); }
    void Loaded() override {}
    void WriteToFiler(TBinaryWriter& writer) const override { TXCollection::WriteToFiler(writer); }
    void ReadFromFiler(TBinaryReader& reader) override { TXCollection::ReadFromFiler(reader); }
    void AssignItems(const TGLObjectItems& source) override;

private:
    TGLBaseSceneObject& object_;
};

// Behaviours of one scene object; effects are not accepted.
class TGLBehaviours : public TGLSceneObjectItems {
public:
    using TGLSceneObjectItems::TGLSceneObjectItems;
    bool CanAdd(const TXCollectionItem& item) const override;
    void DoProgress(const TProgressInfo& info) override;
};

// Effects of one scene object; only effects are accepted.
class TGLObjectEffects : public TGLSceneObjectItems {
public:
    using TGLSceneObjectItems::TGLSceneObjectItems;
    bool CanAdd(const TXCollectionItem& item) const override;
    void DoProgress(const TProgressInfo& info) override;
    void RenderPreEffects(TRenderContextInfo& rci) override;
    // Renders the post effects and queues the after effects with rci's target.
    void RenderPostEffects(TRenderContextInfo& rci) override;
};

} // namespace vornek
