// Growable lists of fixed-size items kept in one contiguous block, so that vertices, normals,
// texture coordinates, colours and indices can be handed straight to OpenGL array calls.
// Addresses of items stay valid only until the next capacity change. No operation checks
// indices: out-of-range access is the caller's error.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Base/PersistentClasses.h"
#include "Base/VectorTypes.h"

namespace vornek {

enum TBaseListOption : uint32_t {
    // Raising the count with SetCount zero-fills the new items.
    bloZeroFill = 1,
};
using TBaseListOptions = uint32_t;

// Count, capacity, growth, raw storage, swapping and streaming shared by every list.
// Single appends grow the capacity by the growth delta; bulk operations size it exactly.
class TBaseList : public TPersistentObject {
public:
    ~TBaseList() override;

    int Count() const { return count_; }
    // Grows the capacity to exactly n when needed; new items are zero-filled with bloZeroFill.
    void SetCount(int n);
    int Capacity() const { return capacity_; }
    // Reallocates to n items keeping the leading ones; the count drops to n when above it.
    virtual void SetCapacity(int n);
    int GrowthDelta() const { return growthDelta_; }
    void SetGrowthDelta(int delta) { growthDelta_ = delta; }
    TBaseListOptions Options() const { return options_; }
    void SetOptions(TBaseListOptions options) { options_ = options; }
    int ItemSize() const { return itemSize_; }

    void EnsureCapacity(int n);
    // Appends n zero-filled items, growing the capacity to exactly the new count when needed.
    void AppendZeroed(int n);
    // As AppendZeroed, but the new items' bytes are left as the storage has them: for a caller
    // that writes every one of them before the list is read, so they are touched once.
    void AppendUnfilled(int n);
    // Count to 0; capacity and storage stay.
    void Clear() { SetCount(0); }
    // Count and capacity to 0, storage released.
    void FreeStorage();

    void Exchange(int index1, int index2);
    // Moves the item at curIndex to newIndex, shifting those between.
    void Move(int curIndex, int newIndex);
    void Delete(int index);
    void Reverse();

    // From any list: capacity and count become the source's count and the growth delta is
    // copied; the items are copied when the source is of this list's class and zero-filled
    // otherwise. No source empties the list and frees its storage.
    void Assign(const TPersistent* source) override;

    void WriteToFiler(TBinaryWriter& writer) const override;
    // Checks the stored count and item size against this class and the bytes actually left
    // before allocating; on any failure the list is left empty.
    void ReadFromFiler(TBinaryReader& reader) override;

    // The raw storage, capacity × item size bytes, or null when the capacity is 0.
    void* BaseList() { return storage_; }
    const void* BaseList() const { return storage_; }

protected:
    explicit TBaseList(int itemSize);

    uint8_t* ItemAddress(int index) const { return storage_ + static_cast<size_t>(index) * itemSize_; }
    // Appends n items copied from items (which must not point into this list) and returns the
    // index of the first.
    int AddItems(const void* items, int n);
    // The slot of one more item at the end, the capacity grown as single appends grow it;
    // valid until the next capacity change.
    void* AppendSlot()
    {
        if (count_ == capacity_)
            GrowFor(count_ + 1);
        return ItemAddress(count_++);
    }
    void InsertItem(int index, const void* item);
    // First index whose bytes equal item's, else -1.
    int IndexOfItem(const void* item) const;
    // Whether Assign may copy the items of source byte for byte.
    virtual bool CopiesItemsFrom(const TBaseList& source) const { (void)source; return false; }
    // Makes room for newCount items the way single appends do: capacity grows by the growth
    // delta until it holds them.
    void GrowFor(int newCount);

private:
    void* SwapBuffer();

    int count_ = 0;
    int capacity_ = 0;
    int growthDelta_ = 16;
    uint8_t* swapBuffer_ = nullptr;
    TBaseListOptions options_ = bloZeroFill;
    uint8_t* storage_ = nullptr;
    int itemSize_;
};

// Lists whose items begin with three floats (x, y, z): whole-list geometry operations over
// those three floats, whatever the item size.
class TBaseVectorList : public TBaseList {
public:
    // Per-axis minimum and maximum; an empty list gives (+inf, +inf, +inf) and (-inf, -inf, -inf).
    virtual void Bounds(TAffineVector& min, TAffineVector& max) const;
    virtual TAffineVector Sum() const;
    virtual void NormalizeAll();
    // The largest Manhattan distance between item i and other's item i over this list's count.
    virtual float LargestSpacing(const TBaseVectorList& other) const;
    virtual void OffsetAll(const TAffineVector& delta);
    virtual void OffsetByList(const TBaseVectorList& other);
    virtual void SubtractList(const TBaseVectorList& other);
    // This list becomes list1 blended towards list2 by t; each class takes only its own kind.
    virtual void Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) = 0;
    // item i += f · other item i.
    virtual void CombineWith(const TBaseVectorList& other, float f);
    // Items as rotation-angle triples (radians), blended through quaternions.
    void AngleInterpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t);
    void AngleCombine(const TBaseVectorList& other, float f);

    // Items as affine vectors (their first three floats).
    TAffineVector GetVector3(int index) const;
    void PutVector3(int index, const TAffineVector& v);

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

protected:
    using TBaseList::TBaseList;
};

// The typed view shared by the concrete lists: typed access, single appends, insertion and
// bit-exact search over items of type TItem.
template <class TList, class TItem, class TBase>
class TTypedList : public TBase {
public:
    // The items, contiguous; valid until the next capacity change.
    TItem* List() { return static_cast<TItem*>(this->BaseList()); }
    const TItem* List() const { return static_cast<const TItem*>(this->BaseList()); }
    TItem& operator[](int index) { return List()[index]; }
    const TItem& operator[](int index) const { return List()[index]; }

    // Appends n items (AppendUnfilled) and returns the first, for the caller to write all n.
    TItem* AppendForWriting(int n)
    {
        const int first = this->Count();
        this->AppendUnfilled(n);
        return List() + first;
    }
    TItem Get(int index) const { return List()[index]; }
    void Put(int index, const TItem& item) { List()[index] = item; }
    // Taken by value: the item may live in this list's storage, which an append may move.
    int Add(TItem item)
    {
        const int index = this->Count();
        *static_cast<TItem*>(this->AppendSlot()) = item;
        return index;
    }
    void Insert(int index, TItem item) { this->InsertItem(index, &item); }
    int IndexOf(const TItem& item) const { return this->IndexOfItem(&item); }

protected:
    TTypedList() : TBase(static_cast<int>(sizeof(TItem))) {}
    bool CopiesItemsFrom(const TBaseList& source) const override
    {
        return dynamic_cast<const TList*>(&source) != nullptr;
    }
    // Appends several items at once, growing as single appends do.
    template <size_t N>
    int AddArray(const TItem (&items)[N])
    {
        return this->AddItems(items, static_cast<int>(N));
    }
};

// A growable list of 3D vectors (positions, normals), the vertex store of meshes; it can
// translate, scale, normalise and interpolate all items at once.
class TAffineVectorList : public TTypedList<TAffineVectorList, TAffineVector, TBaseVectorList> {
public:
    using TTypedList::Add;
    int Add(const TAffineVector& a, const TAffineVector& b) { return AddArray({a, b}); }
    int Add(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c) { return AddArray({a, b, c}); }
    // Appends (x, y, 0).
    int Add(float x, float y) { return Add(TAffineVector{x, y, 0}); }
    int Add(const TTexPoint& t) { return Add(TAffineVector{t[0], t[1], 0}); }
    int Add(float x, float y, float z) { return Add(TAffineVector{x, y, z}); }
    // Appends every item of list; capacity grows to exactly the new count when needed.
    void AppendList(const TAffineVectorList* list);
    int IndexOfOrAppend(const TAffineVector& v);

    void OffsetAll(const TAffineVector& delta) override;
    void NormalizeAll() override;
    void ScaleBy(float factor);
    void ScaleBy(const TAffineVector& factors);
    void Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
};

// A growable list of 4D vectors (homogeneous points, RGBA colours as floats).
class TVectorList : public TTypedList<TVectorList, TVector, TBaseVectorList> {
public:
    using TTypedList::Add;
    int Add(const TAffineVector& v, float w) { return Add(TVector{v[0], v[1], v[2], w}); }
    // Appends the point (v, 1).
    int Add(const TAffineVector& v) { return Add(v, 1); }
    int Add(float x, float y, float z) { return Add(TVector{x, y, z, 1}); }
    void Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
};

// A growable list of rotations as quaternions; interpolates item by item along the shorter arc.
class TQuaternionList : public TTypedList<TQuaternionList, TQuaternion, TBaseVectorList> {
public:
    void Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
    // With another quaternion list: item i := item i ⊗ slerp(identity, other item i, f).
    void CombineWith(const TBaseVectorList& other, float f) override;
};

// A growable list of texture coordinates (s, t).
class TTexPointList : public TTypedList<TTexPointList, TTexPoint, TBaseList> {
public:
    using TTypedList::Add;
    int Add(float s, float t) { return Add(TTexPoint{s, t}); }
};

// A growable list of 32-bit integers: vertex indices of faces, and other index lists.
class TIntegerList : public TTypedList<TIntegerList, int32_t, TBaseList> {
public:
    using TTypedList::Add;
    int Add(int32_t a, int32_t b) { return AddArray({a, b}); }
    int Add(int32_t a, int32_t b, int32_t c) { return AddArray({a, b, c}); }
};

class TSingleList : public TTypedList<TSingleList, float, TBaseList> {};

class TByteList : public TTypedList<TByteList, uint8_t, TBaseList> {};

namespace vector_lists_detail {
// The key as the signed integer of its bit pattern.
inline int32_t KeyBits(float key)
{
    int32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return bits;
}
} // namespace vector_lists_detail

// Sorts keys[startIndex .. endIndex] ascending and applies every swap to objects as well.
// Keys are compared as the signed integers of their bit patterns, which orders non-negative
// floats correctly (negative ones in reverse).
template <class T>
void QuickSortLists(int startIndex, int endIndex, TSingleList& keys, std::vector<T>& objects)
{
    using vector_lists_detail::KeyBits;
    auto swapBoth = [&](int i, int j) {
        keys.Exchange(i, j);
        std::swap(objects[static_cast<size_t>(i)], objects[static_cast<size_t>(j)]);
    };
    // The smaller part recurses and the larger loops, so the depth stays logarithmic.
    while (endIndex > startIndex) {
        if (endIndex == startIndex + 1) {
            if (KeyBits(keys[startIndex]) > KeyBits(keys[endIndex]))
                swapBoth(startIndex, endIndex);
            return;
        }
        int i = startIndex;
        int j = endIndex;
        const int32_t pivot = KeyBits(keys[(startIndex + endIndex) / 2]);
        do {
            while (KeyBits(keys[i]) < pivot)
                ++i;
            while (KeyBits(keys[j]) > pivot)
                --j;
            if (i <= j) {
                if (i != j)
                    swapBoth(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - startIndex < endIndex - i) {
            QuickSortLists(startIndex, j, keys, objects);
            startIndex = i;
        } else {
            QuickSortLists(i, endIndex, keys, objects);
            endIndex = j;
        }
    }
}

} // namespace vornek
