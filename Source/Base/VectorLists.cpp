/*
 * Implements growable arrays of fixed-size items held as raw bytes. The base class owns one
 * realloc'ed block, and only SetCapacity changes its size: single appends and inserts reach it in
 * growth-delta steps, while bulk calls ask for an exact size. The vector classes read and write
 * the first three floats of each item, with whole-array routines where the layout allows. Exchange
 * and Move share one lazily made scratch item. Streaming writes version, count, item size and
 * bytes, and reading has to follow that same order.
 */
#include "Base/VectorLists.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Base/VectorGeometry.h"

namespace vornek {

TBaseList::TBaseList(int itemSize) : itemSize_(itemSize) {}

TBaseList::~TBaseList()
{
    // Inside a destructor the virtual SetCapacity resolves to this class's version, so an override
    // in a derived class does not run here.
    FreeStorage();
    std::free(swapBuffer_);
}

void TBaseList::SetCapacity(int n)
{
    if (n == capacity_)
        return;
    // A capacity of zero frees explicitly, because realloc with size 0 behaves differently between
    // implementations.
    if (n <= 0) {
        std::free(storage_);
        storage_ = nullptr;
    } else {
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // alive. When bad_alloc is thrown, storage_, capacity_ and count_ still describe that
        // block.
        void* moved = std::realloc(storage_, static_cast<size_t>(n) * static_cast<size_t>(itemSize_));
        if (!moved)
            throw std::bad_alloc();
        storage_ = static_cast<uint8_t*>(moved);
    }
    // A negative request ends up as capacity 0, matching the freed storage.
    capacity_ = std::max(n, 0);
    // A count above the capacity would index past the storage.
    count_ = std::min(count_, capacity_);
}

void TBaseList::SetCount(int n)
{
    // Growth comes first, as it may move the block that the fill below addresses. Lowering the
    // count never shrinks the capacity.
    if (capacity_ < n)
        SetCapacity(n);
    // Only the items from the old count up to n are cleared. Going from 3 to 5 items of 12 bytes
    // zeroes 24 bytes from offset 36. Slots given up by an earlier shrink are cleared again too,
    // so old contents do not reappear.
    if (n > count_ && (options_ & bloZeroFill))
        std::memset(ItemAddress(count_), 0, static_cast<size_t>(n - count_) * itemSize_);
    count_ = n;
}

void TBaseList::EnsureCapacity(int n)
{
    if (capacity_ < n)
        SetCapacity(n);
}

void TBaseList::AppendZeroed(int n)
{
    // Unlike SetCount, the fill here does not depend on bloZeroFill.
    EnsureCapacity(count_ + n);
    if (n > 0)
        std::memset(ItemAddress(count_), 0, static_cast<size_t>(n) * itemSize_);
    count_ += n;
}

void TBaseList::AppendUnfilled(int n)
{
    if (n <= 0)
        return;
    EnsureCapacity(count_ + n);
    count_ += n;
}

void TBaseList::FreeStorage()
{
    // The count is dropped before the storage, and the capacity step returns at once when nothing
    // is allocated, so repeated calls are harmless.
    SetCount(0);
    SetCapacity(0);
}

void TBaseList::GrowFor(int newCount)
{
    // A growth delta below 1 would never make room.
    const int step = std::max(growthDelta_, 1);
    // Each pass reallocates once. With capacity 0 and a delta of 16, a request for 20 items goes
    // to 16 and then 32, so a larger delta means fewer reallocations on long runs of appends.
    while (capacity_ < newCount)
        SetCapacity(capacity_ + step);
}

int TBaseList::AddItems(const void* items, int n)
{
    const int first = count_;
    GrowFor(count_ + n);
    // The destination address is taken after GrowFor, since growing may have moved the block.
    std::memcpy(ItemAddress(first), items, static_cast<size_t>(n) * itemSize_);
    count_ += n;
    return first;
}

// Shifts the tail up one slot and copies the item into the gap. An index equal to the count moves
// no bytes and acts as an append. The item must lie outside this list's storage, which both the
// growth and the shift can disturb.
void TBaseList::InsertItem(int index, const void* item)
{
    GrowFor(count_ + 1);
    std::memmove(ItemAddress(index + 1), ItemAddress(index), static_cast<size_t>(count_ - index) * itemSize_);
    std::memcpy(ItemAddress(index), item, itemSize_);
    ++count_;
}

// Linear search by memcmp, so equality means identical bytes: for floats, +0 and -0 do not match,
// while a NaN matches the same NaN bit pattern.
int TBaseList::IndexOfItem(const void* item) const
{
    for (int i = 0; i < count_; ++i)
        if (std::memcmp(ItemAddress(i), item, itemSize_) == 0)
            return i;
    return -1;
}

void* TBaseList::SwapBuffer()
{
    // Made on first use and kept until destruction. One item's worth is enough for good, because
    // the item size is set only in the constructor.
    if (!swapBuffer_) {
        swapBuffer_ = static_cast<uint8_t*>(std::malloc(itemSize_));
        if (!swapBuffer_)
            throw std::bad_alloc();
    }
    return swapBuffer_;
}

void TBaseList::Exchange(int index1, int index2)
{
    uint8_t* a = ItemAddress(index1);
    uint8_t* b = ItemAddress(index2);
    // Four-byte items (integers, floats) swap through a local and never need the heap buffer,
    // which keeps sorting and reversing them cheap.
    if (itemSize_ == 4) {
        uint32_t t;
        std::memcpy(&t, a, 4);
        std::memmove(a, b, 4);
        std::memcpy(b, &t, 4);
        return;
    }
    void* buffer = SwapBuffer();
    std::memcpy(buffer, a, itemSize_);
    // memmove rather than memcpy, since both indices may be the same and the regions would then
    // overlap.
    std::memmove(a, b, itemSize_);
    std::memcpy(b, buffer, itemSize_);
}

void TBaseList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    void* buffer = SwapBuffer();
    std::memcpy(buffer, ItemAddress(curIndex), itemSize_);
    // Only the items between the two positions shift, by one slot towards the gap. With A B C D,
    // moving 0 to 2 shifts B and C down and gives B C A D; moving 2 to 0 shifts A and B up and
    // gives C A B D.
    if (curIndex < newIndex)
        std::memmove(ItemAddress(curIndex), ItemAddress(curIndex + 1),
                     static_cast<size_t>(newIndex - curIndex) * itemSize_);
    else
        std::memmove(ItemAddress(newIndex + 1), ItemAddress(newIndex),
                     static_cast<size_t>(curIndex - newIndex) * itemSize_);
    std::memcpy(ItemAddress(newIndex), buffer, itemSize_);
}

void TBaseList::Delete(int index)
{
    // Lowering the count first makes count_ - index the number of items behind the deleted one:
    // with 5 items, deleting index 1 moves 3. Capacity stays as it was.
    --count_;
    std::memmove(ItemAddress(index), ItemAddress(index + 1), static_cast<size_t>(count_ - index) * itemSize_);
}

void TBaseList::Reverse()
{
    for (int i = 0, j = count_ - 1; i < j; ++i, --j)
        Exchange(i, j);
}

void TBaseList::Assign(const TPersistent* source)
{
    if (!source) {
        FreeStorage();
        return;
    }
    // Has to come before the capacity change, so that assigning a list to itself leaves it
    // entirely untouched, spare capacity included.
    if (source == this)
        return;
    const auto* list = dynamic_cast<const TBaseList*>(source);
    if (!list) {
        TPersistentObject::Assign(source);
        return;
    }
    SetCapacity(list->count_);
    growthDelta_ = list->growthDelta_;
    count_ = capacity_;
    // Sized with this list's own item size, which may differ from the source's when the items are
    // not copied. The options are not taken over from the source.
    const size_t bytes = static_cast<size_t>(count_) * itemSize_;
    if (count_ == 0)
        return;
    // Items of another kind are not reinterpreted; the list gets as many defined (zero) items.
    if (CopiesItemsFrom(*list))
        std::memcpy(storage_, list->storage_, bytes);
    else
        std::memset(storage_, 0, bytes);
}

void TBaseList::WriteToFiler(TBinaryWriter& writer) const
{
    // The leading 0 is the archive version that ReadFromFiler checks. Capacity, growth delta and
    // options are not stored.
    writer.WriteInteger(0);
    writer.WriteInteger(count_);
    writer.WriteInteger(itemSize_);
    if (count_ > 0)
        writer.Write(storage_, static_cast<int64_t>(count_) * itemSize_);
}

void TBaseList::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    const int32_t count = reader.ReadInteger();
    const int32_t itemSize = reader.ReadInteger();
    // A negative count has to be refused here: it would make the byte total below negative, which
    // would pass the comparison with the remaining bytes.
    if (count < 0)
        throw EReadError(Format("%s : negative item count %d", ClassName().c_str(), count));
    if (itemSize != itemSize_)
        throw EReadError(Format("%s : stored item size %d differs from %d", ClassName().c_str(), itemSize,
                                itemSize_));
    // Multiplied in 64 bits, because a large stored count times the item size can exceed the
    // 32-bit range and wrap to a small number.
    const int64_t bytes = static_cast<int64_t>(count) * itemSize;
    if (bytes > reader.Remaining())
        throw EReadError(Format("%s : %d items need %lld bytes but only %lld are left in the stream",
                                ClassName().c_str(), count, static_cast<long long>(bytes),
                                static_cast<long long>(reader.Remaining())));
    SetCount(0);
    SetCapacity(count);
    if (count > 0) {
        try {
            // The count is still 0 during the read, so a partly filled block is never exposed as
            // items; it is raised only once all bytes have arrived.
            reader.Read(storage_, bytes);
        } catch (...) {
            FreeStorage();
            throw;
        }
    }
    count_ = count;
}

TAffineVector TBaseVectorList::GetVector3(int index) const
{
    TAffineVector v;
    std::memcpy(v.data(), ItemAddress(index), sizeof v);
    return v;
}

void TBaseVectorList::PutVector3(int index, const TAffineVector& v)
{
    // Writes 12 bytes only, so the fourth float of a four-float item keeps its value through the
    // whole-list operations built on this method.
    std::memcpy(ItemAddress(index), v.data(), sizeof v);
}

namespace {

// The first three floats of the item at index in a block of items stride bytes apart.
TAffineVector VectorAt(const uint8_t* items, size_t stride, int index)
{
    TAffineVector v;
    std::memcpy(v.data(), items + static_cast<size_t>(index) * stride, sizeof v);
    return v;
}

// Widens [min, max] by the items [first, end) one at a time, in the order that decides the
// result: an item replaces a bound only when strictly beyond it, so a NaN coordinate is
// never taken and, of equal values (+0 and -0), the first one seen stays.
void WidenBounds(const uint8_t* items, size_t stride, int first, int end, TAffineVector& min, TAffineVector& max)
{
    for (int i = first; i < end; ++i) {
        const TAffineVector v = VectorAt(items, stride, i);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], v[k]);
            max[k] = std::max(max[k], v[k]);
        }
    }
}

#if defined(__SSE__)
// SSE's min (max) gives its second operand unless the first is strictly below (above) it,
// which is the one-at-a-time rule with the item first. The lanes then see the items in
// another order than WidenBounds, which matters only between +0 and -0: a zero bound is
// given the sign of the first zero of the list on that axis afterwards.
__m128 Min4(__m128 item, __m128 bound) { return _mm_min_ps(item, bound); }
__m128 Max4(__m128 item, __m128 bound) { return _mm_max_ps(item, bound); }

float Lane(__m128 v, int lane)
{
    // _mm_store_ps requires a 16-byte aligned destination.
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}

// The bounds of items of three floats packed one after another: four items are three
// registers, whose lanes hold the axes x y z x | y z x y | z x y z.
int PackedBounds(const float* items, int count, TAffineVector& min, TAffineVector& max)
{
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 negInf = _mm_sub_ps(_mm_setzero_ps(), inf);
    __m128 lo0 = inf, lo1 = inf, lo2 = inf, hi0 = negInf, hi1 = negInf, hi2 = negInf;
    // Rounds down to a multiple of four: 7 items give 4 here, and the caller handles the remaining
    // 3 one at a time.
    const int whole = count / 4 * 4;
    for (int i = 0; i < whole; i += 4, items += 12) {
        // Unaligned loads, so the routine asks nothing of the block's alignment. For items 0 to 3
        // the registers hold x0 y0 z0 x1, then y1 z1 x2 y2, then z2 x3 y3 z3.
        const __m128 a = _mm_loadu_ps(items), b = _mm_loadu_ps(items + 4), c = _mm_loadu_ps(items + 8);
        lo0 = Min4(a, lo0);
        lo1 = Min4(b, lo1);
        lo2 = Min4(c, lo2);
        hi0 = Max4(a, hi0);
        hi1 = Max4(b, hi1);
        hi2 = Max4(c, hi2);
    }
    // Axis k's lanes: (register, lane) pairs.
    static const int lanes[3][4][2] = {{{0, 0}, {0, 3}, {1, 2}, {2, 1}},
                                       {{0, 1}, {1, 0}, {1, 3}, {2, 2}},
                                       {{0, 2}, {1, 1}, {2, 0}, {2, 3}}};
    const __m128 los[3] = {lo0, lo1, lo2}, his[3] = {hi0, hi1, hi2};
    for (int k = 0; k < 3; ++k)
        for (const auto& at : lanes[k]) {
            // Folding into the caller's bounds is harmless when no group of four was processed, as
            // the lanes then still hold the infinities.
            min[k] = std::min(min[k], Lane(los[at[0]], at[1]));
            max[k] = std::max(max[k], Lane(his[at[0]], at[1]));
        }
    return whole;
}

// The bounds of items of four floats, the fourth not looked at.
int QuadBounds(const float* items, int count, TAffineVector& min, TAffineVector& max)
{
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 lo = inf, hi = _mm_sub_ps(_mm_setzero_ps(), inf);
    for (int i = 0; i < count; ++i, items += 4) {
        const __m128 v = _mm_loadu_ps(items);
        lo = Min4(v, lo);
        hi = Max4(v, hi);
    }
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], Lane(lo, k));
        max[k] = std::max(max[k], Lane(hi, k));
    }
    return count;
}

// A zero bound takes the sign of the first zero on its axis, as one item at a time gives.
void SignZeroBounds(const uint8_t* items, size_t stride, int count, TAffineVector& min, TAffineVector& max)
{
    for (TAffineVector* bound : {&min, &max})
        for (int k = 0; k < 3; ++k) {
            // A bound that is exactly zero came from an item, so the search below finds one. For
            // values -0, +0, 3 on an axis the minimum becomes -0, whichever zero the lanes kept.
            if ((*bound)[k] != 0)
                continue;
            for (int i = 0; i < count; ++i) {
                const float v = VectorAt(items, stride, i)[k];
                if (v == 0) {
                    (*bound)[k] = v;
                    break;
                }
            }
        }
}
#endif

} // namespace

void TBaseVectorList::Bounds(TAffineVector& min, TAffineVector& max) const
{
    const float inf = std::numeric_limits<float>::infinity();
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    const auto* items = static_cast<const uint8_t*>(BaseList());
    const size_t stride = static_cast<size_t>(ItemSize());
    // Number of leading items already covered by a vector routine; the scalar loop continues from
    // there, or does the whole list when it stays 0.
    int done = 0;
#if defined(__SSE__)
    const auto* floats = static_cast<const float*>(BaseList());
    if (stride == 3 * sizeof(float))
        done = PackedBounds(floats, Count(), min, max);
    else if (stride == 4 * sizeof(float))
        done = QuadBounds(floats, Count(), min, max);
#endif
    WidenBounds(items, stride, done, Count(), min, max);
#if defined(__SSE__)
    // Runs after the scalar tail and over the full list, since the first zero may lie in either
    // part. When the scalar loop did everything, the signs are already right.
    if (done > 0)
        SignZeroBounds(items, stride, Count(), min, max);
#endif
}

TAffineVector TBaseVectorList::Sum() const
{
    TAffineVector sum = NullVector3;
    for (int i = 0; i < Count(); ++i)
        V3AddInPlace(sum, GetVector3(i));
    return sum;
}

void TBaseVectorList::NormalizeAll()
{
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3Normalize(GetVector3(i)));
}

float TBaseVectorList::LargestSpacing(const TBaseVectorList& other) const
{
    // Starting at 0 gives 0 for an empty list. The other list must hold at least as many items as
    // this one, as in the other pairwise operations below.
    float largest = 0;
    for (int i = 0; i < Count(); ++i)
        largest = std::max(largest, V3Manhattan(GetVector3(i), other.GetVector3(i)));
    return largest;
}

void TBaseVectorList::OffsetAll(const TAffineVector& delta)
{
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3Add(GetVector3(i), delta));
}

void TBaseVectorList::OffsetByList(const TBaseVectorList& other)
{
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3Add(GetVector3(i), other.GetVector3(i)));
}

void TBaseVectorList::SubtractList(const TBaseVectorList& other)
{
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3Sub(GetVector3(i), other.GetVector3(i)));
}

void TBaseVectorList::CombineWith(const TBaseVectorList& other, float f)
{
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3Combine(GetVector3(i), other.GetVector3(i), f));
}

void TBaseVectorList::AngleInterpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t)
{
    // At the end points the source list is copied whole through Assign, which avoids rounding and
    // also takes its count. Assign zero-fills instead if that list is of another class.
    if (list1 == list2 || t == 1) {
        Assign(list2);
        return;
    }
    if (t == 0) {
        Assign(list1);
        return;
    }
    // Setting the capacity first trims any excess as well, so storage ends at exactly list1's
    // count. list2 must have at least that many items.
    SetCapacity(list1->Count());
    SetCount(list1->Count());
    for (int i = 0; i < Count(); ++i)
        PutVector3(i, V3AngleLerp(list1->GetVector3(i), list2->GetVector3(i), t));
}

void TBaseVectorList::AngleCombine(const TBaseVectorList& other, float f)
{
    // The qualified name bypasses virtual dispatch, so a TQuaternionList also gets the plain
    // three-float combination here rather than its own override.
    TBaseVectorList::CombineWith(other, f);
}

void TBaseVectorList::WriteToFiler(TBinaryWriter& writer) const
{
    TBaseList::WriteToFiler(writer);
    // A second version number for this class level follows the base record, so it comes after the
    // item bytes in the stream.
    writer.WriteInteger(0);
}

void TBaseVectorList::ReadFromFiler(TBinaryReader& reader)
{
    TBaseList::ReadFromFiler(reader);
    try {
        ReadArchiveVersion(reader, 0);
    } catch (...) {
        // By now the base has loaded the items successfully; they are dropped so that a bad
        // trailing version does not leave a filled list behind.
        FreeStorage();
        throw;
    }
}

void TAffineVectorList::AppendList(const TAffineVectorList* list)
{
    if (!list || list->Count() == 0)
        return;
    const int n = list->Count();
    // Reserving the exact total means AddItems finds room and does not reallocate. For a list
    // appended to itself, the source is then the first n slots and the destination the next n,
    // which do not overlap.
    EnsureCapacity(Count() + n);
    // After the capacity is settled, so that appending a list to itself reads valid storage.
    AddItems(list->List(), n);
}

int TAffineVectorList::IndexOfOrAppend(const TAffineVector& v)
{
    const int index = IndexOf(v);
    // Matching is by exact bytes, so nearly equal vectors are stored separately. Each call scans
    // the list, making a build of n distinct vectors quadratic.
    return index >= 0 ? index : Add(v);
}

void TAffineVectorList::OffsetAll(const TAffineVector& delta)
{
    // Source and destination are the same array, so the offset is applied in place.
    OffsetVectorArray(List(), delta, Count(), List());
}

void TAffineVectorList::NormalizeAll()
{
    NormalizeArray3(List(), Count());
}

void TAffineVectorList::ScaleBy(float factor)
{
    // The count check also guards List()->data(), as an empty list may have no storage. The items
    // are treated as one run of floats: 5 vectors are 15 floats.
    if (Count() > 0 && factor != 1)
        ScaleArray(List()->data(), Count() * 3, factor);
}

void TAffineVectorList::ScaleBy(const TAffineVector& factors)
{
    for (int i = 0; i < Count(); ++i)
        V3MulComponents(List()[i], factors);
}

namespace {

// Interpolation only blends two lists of the target's own class; the target takes list1's count.
template <class L, class Blend>
void InterpolateSameKind(L& target, const TBaseVectorList* list1, const TBaseVectorList* list2, Blend blend)
{
    // dynamic_cast yields null for a null pointer as well as for another class, so either case
    // leaves the target unchanged.
    const auto* a = dynamic_cast<const L*>(list1);
    const auto* b = dynamic_cast<const L*>(list2);
    if (!a || !b)
        return;
    target.SetCapacity(a->Count());
    // The count is set before the blend because the callbacks take their loop length from the
    // target's Count().
    target.SetCount(a->Count());
    blend(*a, *b);
}

} // namespace

void TAffineVectorList::Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t)
{
    InterpolateSameKind(*this, list1, list2, [&](const TAffineVectorList& a, const TAffineVectorList& b) {
        LerpArray3(a.List(), b.List(), Count(), t, List());
    });
}

void TVectorList::Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t)
{
    InterpolateSameKind(*this, list1, list2, [&](const TVectorList& a, const TVectorList& b) {
        // All four components are blended, unlike the base class operations, which leave the
        // fourth alone.
        LerpArray4(a.List(), b.List(), Count(), t, List());
    });
}

void TQuaternionList::Interpolate(const TBaseVectorList* list1, const TBaseVectorList* list2, float t)
{
    InterpolateSameKind(*this, list1, list2, [&](const TQuaternionList& a, const TQuaternionList& b) {
        for (int i = 0; i < Count(); ++i)
            Put(i, QuatSlerp(a.Get(i), b.Get(i), t));
    });
}

void TQuaternionList::CombineWith(const TBaseVectorList& other, float f)
{
    const auto* quats = dynamic_cast<const TQuaternionList*>(&other);
    // Any other kind of list falls back to adding to the first three floats, leaving the fourth
    // component as it is.
    if (!quats) {
        TBaseVectorList::CombineWith(other, f);
        return;
    }
    for (int i = 0; i < Count(); ++i)
        Put(i, QuatMul(Get(i), QuatSlerp(IdentityQuaternion, quats->Get(i), f)));
}

namespace {

// Lists that can be recreated from a stored class name.
const bool registered = [] {
    RegisterPersistentClass<TAffineVectorList>("TAffineVectorList");
    RegisterPersistentClass<TVectorList>("TVectorList");
    RegisterPersistentClass<TTexPointList>("TTexPointList");
    RegisterPersistentClass<TSingleList>("TSingleList");
    return true;
}();

} // namespace

} // namespace vornek
