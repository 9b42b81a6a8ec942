/*
 * Checks the growable item lists: how storage grows, how items are reordered, streamed, assigned
 * and sorted, and what the geometry operations compute. Tests that run for several list classes
 * build their input with Fill, which appends numbered items from MakeItem, and read the result
 * back with Indices, which turns items into those numbers again. One expected sequence of integers
 * therefore serves lists of vectors, integers and bytes alike. Streaming tests go through Archive
 * and Load, and Integers and the vector operator+ assemble archives byte by byte, damaged ones
 * included. Many tests are tables of cases whose name is printed with a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

// Takes the item type from what Get returns, with reference and const stripped. The call is never
// evaluated, so no list object is needed.
template <class L>
using ItemType = std::decay_t<decltype(std::declval<const L&>().Get(0))>;

// A distinct item per index, different in every byte position that matters.
template <class T>
T MakeItem(int i);
// The components lie 10 apart, so an item with swapped components equals no other item: index 3
// gives {3, 13, 23}.
template <>
TAffineVector MakeItem(int i) { return {float(i), 10.0f + i, 20.0f + i}; }
template <>
TVector MakeItem(int i) { return {float(i), 10.0f + i, 20.0f + i, 30.0f + i}; }
template <>
TQuaternion MakeItem(int i) { return {{float(i), 10.0f + i, 20.0f + i}, 30.0f + i}; }
template <>
TTexPoint MakeItem(int i) { return {float(i), 10.0f + i}; }
template <>
int32_t MakeItem(int i) { return 1000 + i; }
template <>
float MakeItem(int i) { return 0.5f + i; }
// Indices probes numbers up to 63, which gives 163 here and still fits a byte. Numbers above 155
// would wrap round and no longer be distinct in the intended order.
template <>
uint8_t MakeItem(int i) { return static_cast<uint8_t>(100 + i); }

// Appends to whatever the list already holds, so item number and index agree only when the list
// starts empty.
template <class L>
void Fill(L& list, int n)
{
    for (int i = 0; i < n; ++i)
        list.Add(MakeItem<ItemType<L>>(i));
}

// The original index of every item, or -1 where an item is not one that MakeItem gives.
template <class L>
std::vector<int> Indices(const L& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) {
        int found = -1;
        // Tries the numbers 0 to 63 and stops at the first match. A test that fills a list with
        // more than 64 items would get -1 for the later ones.
        for (int k = 0; k < 64 && found < 0; ++k)
            if (list.Get(i) == MakeItem<ItemType<L>>(k))
                found = k;
        out.push_back(found);
    }
    return out;
}

// The bytes are returned by value, so they outlive the local stream.
std::vector<uint8_t> Archive(const TPersistentObject& object)
{
    TMemoryStream stream;
    object.SaveToStream(stream);
    return stream.Data();
}

// Exceptions from the load pass through to the caller; the tests for bad archives depend on that,
// and then look at the state the object was left in.
void Load(TPersistentObject& object, const std::vector<uint8_t>& bytes)
{
    TMemoryStream stream(bytes);
    object.LoadFromStream(stream);
}

// Lays the values out as four bytes each in the machine's own byte order, so Integers({0, 5, 12})
// is a 12-byte list header.
std::vector<uint8_t> Integers(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// The left operand is taken by value and extended, so a shared block of item bytes can be joined
// to several different headers without being changed.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares with an absolute tolerance of 1e-5 per component, for results that went through
// rounding. Tests whose numbers are exact in binary use EXPECT_EQ instead.
void ExpectVector(const TAffineVector& got, const TAffineVector& want, const std::string& what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-5f) << what << " component " << k;
}

using AllLists = ::testing::Types<TAffineVectorList, TVectorList, TQuaternionList, TTexPointList, TIntegerList,
                                  TSingleList, TByteList>;

// Holds no state; it exists so that each TYPED_TEST body is compiled and run once per class in
// AllLists. A class added there also needs a MakeItem specialisation for its item type.
template <class L>
class EveryList : public ::testing::Test {};
TYPED_TEST_SUITE(EveryList, AllLists);

} // namespace

// Single and small group appends grow the capacity in steps of the growth delta, while bulk calls
// that outgrow it allocate exactly the new count. That is why 17 adds give 32, but 3 items plus 20
// zeroed ones give 23.
TEST(BaseList, CapacityFollowsAppendsInsertsAndBulkSizing)
{
    using Op = std::function<void(TAffineVectorList&)>;
    const TAffineVector v{1, 2, 3};
    // The inner lambda copies v and n, because it runs long after the call that made it has
    // returned.
    auto adds = [v](int n) { return [v, n](TAffineVectorList& l) { for (int i = 0; i < n; ++i) l.Add(v); }; };
    auto then = [](Op a, Op b) { return [a, b](TAffineVectorList& l) { a(l); b(l); }; };
    struct Case {
        const char* what;
        Op ops;
        int count, capacity;
    };
    // Some rows worth tracing: 15 items plus 3 make 18, past 16, so one step leads to 32.
    // SetCount(40) after 17 adds outgrows 32 and lands on 40 exactly. With a delta of 4, five adds
    // go 4, then 8. With a delta of 0 the capacity still follows the count, 3 for 3 items. Setting
    // the capacity to 5 below 20 items cuts the count to 5 as well.
    const std::vector<Case> cases = {
        {"no items", [](TAffineVectorList&) {}, 0, 0},
        {"one add", adds(1), 1, 16},
        {"17 adds", adds(17), 17, 32},
        {"17 adds, count 40", then(adds(17), [](TAffineVectorList& l) { l.SetCount(40); }), 40, 40},
        {"count within capacity", then(adds(5), [](TAffineVectorList& l) { l.SetCount(10); }), 10, 16},
        {"three at 15 of 16", then(adds(15), [v](TAffineVectorList& l) { l.Add(v, v, v); }), 18, 32},
        {"two when full", then(adds(16), [v](TAffineVectorList& l) { l.Add(v, v); }), 18, 32},
        {"insert when full", then(adds(16), [v](TAffineVectorList& l) { l.Insert(0, v); }), 17, 32},
        {"zeroed beyond capacity", then(adds(3), [](TAffineVectorList& l) { l.AppendZeroed(20); }), 23, 23},
        {"zeroed within capacity", then(adds(3), [](TAffineVectorList& l) { l.AppendZeroed(5); }), 8, 16},
        {"written beyond capacity", then(adds(3), [v](TAffineVectorList& l) { std::fill_n(l.AppendForWriting(20), 20, v); }),
         23, 23},
        {"written within capacity", then(adds(3), [v](TAffineVectorList& l) { std::fill_n(l.AppendForWriting(5), 5, v); }),
         8, 16},
        {"unfilled nothing", then(adds(3), [](TAffineVectorList& l) { l.AppendUnfilled(-2); }), 3, 16},
        {"ensure never shrinks", then(adds(20), [](TAffineVectorList& l) { l.EnsureCapacity(10); }), 20, 32},
        {"ensure grows exactly", [](TAffineVectorList& l) { l.EnsureCapacity(33); }, 0, 33},
        {"clear keeps capacity", then(adds(20), [](TAffineVectorList& l) { l.Clear(); }), 0, 32},
        {"free storage", then(adds(20), [](TAffineVectorList& l) { l.FreeStorage(); }), 0, 0},
        {"capacity below count", then(adds(20), [](TAffineVectorList& l) { l.SetCapacity(5); }), 5, 5},
        {"growth delta 4", [v](TAffineVectorList& l) { l.SetGrowthDelta(4); for (int i = 0; i < 5; ++i) l.Add(v); },
         5, 8},
        {"growth delta 0 still grows",
         [v](TAffineVectorList& l) { l.SetGrowthDelta(0); for (int i = 0; i < 3; ++i) l.Add(v); }, 3, 3},
        {"append list exactly",
         then(adds(3),
              [v](TAffineVectorList& l) {
                  // The other list is destroyed when this lambda returns, before the items are
                  // checked, so AppendList must have copied them. 3 + 20 = 23 exceeds the capacity
                  // of 16 and is allocated exactly.
                  TAffineVectorList other;
                  for (int i = 0; i < 20; ++i)
                      other.Add(v);
                  l.AppendList(&other);
              }),
         23, 23},
        {"append absent list", then(adds(3), [](TAffineVectorList& l) { l.AppendList(nullptr); }), 3, 16},
        {"append itself", then(adds(3), [](TAffineVectorList& l) { l.AppendList(&l); }), 6, 16},
    };
    for (const Case& c : cases) {
        TAffineVectorList list;
        c.ops(list);
        EXPECT_EQ(list.Count(), c.count) << c.what;
        EXPECT_EQ(list.Capacity(), c.capacity) << c.what;
        // Items may be v or zero, nothing else. This catches values lost in a reallocation and
        // slots that were counted but never filled.
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_TRUE(list[i] == v || list[i] == NullVector3) << c.what << " item " << i;
    }
}

TEST(BaseList, RaisingTheCountZeroFillsOnlyWithTheOption)
{
    // A value that is neither zero nor the new item, so leftovers in the storage can be told from
    // both.
    const TAffineVector old{7, 7, 7};
    for (TBaseListOptions options : {TBaseListOptions(bloZeroFill), TBaseListOptions(0)}) {
        TAffineVectorList list;
        list.SetOptions(options);
        for (int i = 0; i < 40; ++i)
            list.Add(old);
        // Clear keeps the storage, so the 40 old values stay in memory behind a count of 0.
        list.Clear();
        for (int i = 0; i < 17; ++i)
            list.Add({1, 2, 3});
        // The 17 new items overwrote slots 0 to 16, and the count now uncovers slots 17 to 39
        // without reallocating. With the option they must read as zero; without it they still hold
        // {7, 7, 7}.
        list.SetCount(40);
        const TAffineVector expected = options ? NullVector3 : old;
        for (int i = 17; i < 40; ++i)
            EXPECT_EQ(list[i], expected) << "options " << options << " item " << i;
        // Slot 16 is the last kept item, so a zero fill that started one slot too early would show
        // here.
        EXPECT_EQ(list[16], (TAffineVector{1, 2, 3}));
    }
}

TEST(BaseList, AppendZeroedAndNewListDefaults)
{
    TIntegerList list;
    EXPECT_EQ(list.Options(), TBaseListOptions(bloZeroFill));
    EXPECT_EQ(list.GrowthDelta(), 16);
    EXPECT_EQ(list.BaseList(), nullptr);
    // Switching the option off first proves that the zeros come from AppendZeroed itself and not
    // from the list's zero-fill setting.
    list.SetOptions(0);
    list.Add(5);
    list.AppendZeroed(3);
    EXPECT_EQ(std::vector<int32_t>(list.List(), list.List() + list.Count()), (std::vector<int32_t>{5, 0, 0, 0}));
}

TEST(BaseList, AppendForWritingHandsOutTheNewItemsAfterTheKeptOnes)
{
    TIntegerList list;
    list.Add(5);
    list.Add(6);
    // Two items plus 40 exceed the capacity of 16, so the storage is reallocated here. The kept
    // items must be carried over and the returned pointer must refer to the new storage. The count
    // already includes the 40 items before they are written.
    int32_t* written = list.AppendForWriting(40);
    for (int i = 0; i < 40; ++i)
        written[i] = 100 + i;
    ASSERT_EQ(list.Count(), 42);
    // The new items start right after the two kept ones, so written[39], which is 139, is
    // list[41].
    EXPECT_EQ(written, list.List() + 2);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[1], 6);
    EXPECT_EQ(list[2], 100);
    EXPECT_EQ(list[41], 139);
}

TYPED_TEST(EveryList, ReorderingMovesWholeItems)
{
    using Op = std::function<void(TypeParam&)>;
    struct Case {
        const char* what;
        Op op;
        std::vector<int> expected;
    };
    // Each operation starts from the items 0 to 4. Move takes the item out and puts it back at the
    // target index, so Move(0, 3) gives 1, 2, 3, 0, 4 and the items between shift by one. Insert
    // accepts the count itself as an index and then appends. The last row writes the result of
    // IndexOf into slot 0 as an item number, so a correct search leaves a 3 there.
    const std::vector<Case> cases = {
        {"exchange", [](TypeParam& l) { l.Exchange(1, 3); }, {0, 3, 2, 1, 4}},
        {"exchange with itself", [](TypeParam& l) { l.Exchange(2, 2); }, {0, 1, 2, 3, 4}},
        {"move forward", [](TypeParam& l) { l.Move(0, 3); }, {1, 2, 3, 0, 4}},
        {"move back", [](TypeParam& l) { l.Move(4, 1); }, {0, 4, 1, 2, 3}},
        {"delete first", [](TypeParam& l) { l.Delete(0); }, {1, 2, 3, 4}},
        {"delete last", [](TypeParam& l) { l.Delete(4); }, {0, 1, 2, 3}},
        {"insert inside", [](TypeParam& l) { l.Insert(2, MakeItem<ItemType<TypeParam>>(9)); }, {0, 1, 9, 2, 3, 4}},
        {"insert at end", [](TypeParam& l) { l.Insert(5, MakeItem<ItemType<TypeParam>>(9)); }, {0, 1, 2, 3, 4, 9}},
        {"reverse", [](TypeParam& l) { l.Reverse(); }, {4, 3, 2, 1, 0}},
        {"index of", [](TypeParam& l) { l.Put(0, MakeItem<ItemType<TypeParam>>(l.IndexOf(MakeItem<ItemType<TypeParam>>(3)))); },
         {3, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        TypeParam list;
        Fill(list, 5);
        c.op(list);
        EXPECT_EQ(Indices(list), c.expected) << c.what;
    }
    TypeParam list;
    Fill(list, 2);
    // A search for an absent item gives -1.
    EXPECT_EQ(list.IndexOf(MakeItem<ItemType<TypeParam>>(7)), -1);
}

TEST(AffineVectorList, IndexOfIsBitExact)
{
    TAffineVectorList list;
    list.Add(TAffineVector{0, 1, 2});
    EXPECT_EQ(list.IndexOf({0, 1, 2}), 0);
    // 0 and -0.0f compare equal as floats but differ in the sign bit, so the search must not find
    // the stored item.
    EXPECT_EQ(list.IndexOf({-0.0f, 1, 2}), -1);
    // The item is not found, so it is appended and its new index 1 is returned. The next call
    // finds its item at 0 and adds nothing, which leaves the count at 2.
    EXPECT_EQ(list.IndexOfOrAppend({-0.0f, 1, 2}), 1);
    EXPECT_EQ(list.IndexOfOrAppend({0, 1, 2}), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(std::signbit(list[1][0]));
}

TEST(AffineVectorList, AddFormsAppendTheirItems)
{
    TAffineVectorList list;
    // Add returns the index of the first item it appended, also when it appends two or three: the
    // pair goes to 2 and 3 and returns 2, so the triple starts at 4. Two numbers or a texture
    // point get z = 0.
    EXPECT_EQ(list.Add(1, 2), 0);
    EXPECT_EQ(list.Add(TTexPoint{3, 4}), 1);
    EXPECT_EQ(list.Add({5, 6, 7}, {8, 9, 10}), 2);
    EXPECT_EQ(list.Add(XAxis3, YAxis3, ZAxis3), 4);
    const std::vector<TAffineVector> expected = {{1, 2, 0}, {3, 4, 0}, {5, 6, 7}, {8, 9, 10}, XAxis3, YAxis3, ZAxis3};
    EXPECT_EQ(std::vector<TAffineVector>(list.List(), list.List() + list.Count()), expected);

    // Without an explicit fourth component a vector or three numbers get w = 1; the second call
    // passes 0 and must keep it.
    TVectorList vectors;
    vectors.Add(TVector{1, 2, 3, 4});
    vectors.Add(TAffineVector{5, 6, 7}, 0);
    vectors.Add(TAffineVector{8, 9, 10});
    vectors.Add(11, 12, 13);
    EXPECT_EQ(std::vector<TVector>(vectors.List(), vectors.List() + 4),
              (std::vector<TVector>{{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 10, 1}, {11, 12, 13, 1}}));

    TIntegerList ints;
    EXPECT_EQ(ints.Add(1), 0);
    EXPECT_EQ(ints.Add(2, 3), 1);
    EXPECT_EQ(ints.Add(4, 5, 6), 3);
    EXPECT_EQ(std::vector<int32_t>(ints.List(), ints.List() + ints.Count()), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TYPED_TEST(EveryList, ArchiveRoundTripKeepsEveryItem)
{
    TypeParam list;
    Fill(list, 5);
    const std::vector<uint8_t> bytes = Archive(list);
    const int itemSize = static_cast<int>(sizeof(ItemType<TypeParam>));
    // An archive starts with the version 0, the item count and the item size, followed by the raw
    // item bytes. Classes derived from TBaseVectorList append a version of their own, also 0.
    std::vector<uint8_t> expected = Integers({0, 5, itemSize});
    expected.insert(expected.end(), static_cast<const uint8_t*>(list.BaseList()),
                    static_cast<const uint8_t*>(list.BaseList()) + 5 * itemSize);
    if (std::is_base_of_v<TBaseVectorList, TypeParam>)
        expected = expected + Integers({0});
    EXPECT_EQ(bytes, expected);

    // The target already holds 7 items, so the load is shown to replace the contents and not to
    // append to them.
    TypeParam copy;
    Fill(copy, 7);
    Load(copy, bytes);
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_EQ(Indices(copy), Indices(list));

    // An archive of no items must load as well and leave the target empty.
    TypeParam empty;
    Load(copy, Archive(empty));
    EXPECT_EQ(copy.Count(), 0);
}

TYPED_TEST(EveryList, AssignFromSameClassCopiesItemsAndGrowth)
{
    TypeParam source;
    source.SetGrowthDelta(5);
    Fill(source, 3);
    // The target starts with more items than the source. Assign must bring its capacity down to 3,
    // fitting the source's count rather than a multiple of the growth delta, which is copied too.
    TypeParam target;
    Fill(target, 20);
    target.Assign(&source);
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(target.Capacity(), 3);
    EXPECT_EQ(target.GrowthDelta(), 5);
    EXPECT_EQ(Indices(target), (std::vector<int>{0, 1, 2}));

    // Assigning null empties the list and releases its storage, unlike Clear, which keeps the
    // capacity.
    target.Assign(nullptr);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.Capacity(), 0);
    EXPECT_EQ(target.BaseList(), nullptr);
}

TEST(BaseList, AssignAcrossClasses)
{
    TSingleList singles;
    singles.Add(1.5f);
    singles.Add(2.5f);
    TIntegerList ints;
    ints.Add(9);
    // Between different list classes only the count carries over: two singles become two zero
    // integers, and the old 9 is gone.
    ints.Assign(&singles);
    EXPECT_EQ(ints.Count(), 2);
    EXPECT_EQ(ints.Capacity(), 2);
    EXPECT_EQ(std::vector<int32_t>(ints.List(), ints.List() + 2), (std::vector<int32_t>{0, 0}));

    // Same item size, different meaning: still not reinterpreted.
    TQuaternionList quats;
    quats.Add(IdentityQuaternion);
    TVectorList vectors;
    vectors.Assign(&quats);
    ASSERT_EQ(vectors.Count(), 1);
    EXPECT_EQ(vectors[0], NullVector4);

    // A source that is no item list at all raises an exception naming both classes, and the target
    // keeps its item.
    TPersistentObjectList notAList;
    ExpectRaises<EConvertAssign>([&] { vectors.Assign(&notAList); },
                                 "Cannot assign a TPersistentObjectList to a TVectorList");
    EXPECT_EQ(vectors.Count(), 1);
}

TEST(BaseList, UnknownArchiveVersionIsRefused)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TBaseList>()> make;
        std::vector<uint8_t> bytes;
        std::string message;
        int countAfter;
    };
    // The point of failure decides what is left. The list version comes first in the archive, so a
    // bad one is refused while the old 2 items are still there. The vector version follows the
    // items, so by then the list has taken on the archive's 0 items. The 77 in the first row is
    // the single stored item.
    const std::vector<Case> cases = {
        {"list level", [] { auto l = std::make_unique<TIntegerList>(); Fill(*l, 2); return l; },
         Integers({1, 1, 4, 77}), "TIntegerList : unknown archive version 1", 2},
        {"vector level", [] { auto l = std::make_unique<TAffineVectorList>(); Fill(*l, 2); return l; },
         Integers({0, 0, 12, 3}), "TAffineVectorList : unknown archive version 3", 0},
        {"negative version", [] { auto l = std::make_unique<TVectorList>(); Fill(*l, 2); return l; },
         Integers({-4, 0, 16, 0}), "TVectorList : unknown archive version -4", 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TBaseList> list = c.make();
        // Passing the load without an exception is recorded as a failure; an exception of another
        // type leaves the handler unused and fails the test.
        try {
            Load(*list, c.bytes);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const EFilerException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        EXPECT_EQ(list->Count(), c.countAfter) << c.what;
    }
}

TEST(BaseList, MalformedArchiveIsRejectedBeforeAllocating)
{
    TAffineVectorList two;
    Fill(two, 2);
    const std::vector<uint8_t> good = Archive(two);
    // Cuts off the 12-byte header and the 4-byte vector version, which leaves the 24 bytes of the
    // two items to combine with other headers.
    const std::vector<uint8_t> data(good.begin() + 12, good.end() - 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
        bool keepsItems;
    };
    // The sizes in the messages follow from the bytes: 5 items of 12 bytes need 60, but 24 item
    // bytes and a 4-byte version leave 28. The huge count needs 2147483647 * 12 = 25769803764
    // bytes, which overflows 32 bits, so the product has to be formed in a wider type. The first
    // 20 bytes of a good archive are 12 of header and 8 of items. In the last row the items are
    // complete and only the version after them is missing.
    const std::vector<Case> cases = {
        {"truncated header", Integers({0, 2}), "Stream read error", true},
        {"negative count", Integers({0, -2, 12}) + data + Integers({0}),
         "TAffineVectorList : negative item count -2", true},
        {"wrong item size", Integers({0, 2, 16}) + data + Integers({0}),
         "TAffineVectorList : stored item size 16 differs from 12", true},
        {"count beyond the data", Integers({0, 5, 12}) + data + Integers({0}),
         "TAffineVectorList : 5 items need 60 bytes but only 28 are left in the stream", true},
        {"huge count", Integers({0, 0x7FFFFFFF, 12}) + data,
         "TAffineVectorList : 2147483647 items need 25769803764 bytes but only 24 are left", true},
        {"truncated items", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         "TAffineVectorList : 2 items need 24 bytes but only 8 are left", true},
        {"missing vector version", std::vector<uint8_t>(good.begin(), good.end() - 4), "Stream read error", false},
    };
    for (const Case& c : cases) {
        TAffineVectorList list;
        Fill(list, 3);
        try {
            Load(list, c.bytes);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const EReadError& e) {
            // Looks for the expected text inside the message, since several rows give only its
            // beginning.
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
        }
        // Errors found in the header leave the three old items untouched. A failure after the
        // items were read leaves the list empty, with neither the old nor the new items.
        if (c.keepsItems) {
            EXPECT_EQ(Indices(list), (std::vector<int>{0, 1, 2})) << c.what;
        } else {
            EXPECT_EQ(list.Count(), 0) << c.what;
        }
        // Whatever happened, the list is usable.
        list.Add({1, 1, 1});
        EXPECT_EQ(list[list.Count() - 1], (TAffineVector{1, 1, 1})) << c.what;
    }
}

TEST(PersistentClassRegistry, KnowsTheStreamableLists)
{
    // The names are the class names an archive refers to, so creating an object by name must give
    // one that reports the same name.
    for (const char* name : {"TAffineVectorList", "TVectorList", "TTexPointList", "TSingleList"}) {
        auto object = CreatePersistentObject(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->ClassName(), name);
    }
    TPersistentObjectList lists;
    auto vertices = std::make_unique<TAffineVectorList>();
    Fill(*vertices, 4);
    // Ownership passes to the outer list, and the local pointer is null afterwards.
    lists.Add(std::move(vertices));
    auto uvs = std::make_unique<TTexPointList>();
    Fill(*uvs, 2);
    lists.Add(std::move(uvs));
    TPersistentObjectList copy;
    Load(copy, Archive(lists));
    ASSERT_EQ(copy.Count(), 2);
    // The casts succeed only if each element was recreated as its own class, in the stored order.
    // Both pointers are asserted before they are used.
    auto* v = dynamic_cast<TAffineVectorList*>(copy.Items(0));
    auto* t = dynamic_cast<TTexPointList*>(copy.Items(1));
    ASSERT_TRUE(v && t);
    EXPECT_EQ(Indices(*v), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Indices(*t), (std::vector<int>{0, 1}));
}

TEST(QuickSortLists, OrdersKeysAndCarriesTheParallelList)
{
    struct Case {
        const char* what;
        std::vector<float> keys;
        int first, last;
        std::vector<float> sorted;
    };
    // Both bounds are inclusive: sorting 1 to 3 leaves the 9 and the 0 at the ends alone. Keys are
    // ordered by their bits read as signed integers. -1 is 0xBF800000 and -2 is 0xC0000000, both
    // negative as integers with -1 the smaller, so -1 comes before -2.
    const std::vector<Case> cases = {
        {"five", {3, 1, 2, 5, 4}, 0, 4, {1, 2, 3, 4, 5}},
        {"two", {2, 1}, 0, 1, {1, 2}},
        {"two in order", {1, 2}, 0, 1, {1, 2}},
        {"one", {1}, 0, 0, {1}},
        {"duplicates", {1, 0, 1, 0, 1, 0}, 0, 5, {0, 0, 0, 1, 1, 1}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"sub-range", {9, 3, 2, 1, 0}, 1, 3, {9, 1, 2, 3, 0}},
        // Bit patterns: negative keys come first, in reverse order of their values.
        {"negative keys", {0.5f, -2, -1, 0}, 0, 3, {-1, -2, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        TSingleList keys;
        for (float k : c.keys)
            keys.Add(k);
        // Each object starts as its own index. After the sort objects[i] names the key's old
        // position, so looking it up in the unsorted keys proves the two lists moved together,
        // whichever order equal keys end up in.
        std::vector<int> objects;
        for (int i = 0; i < keys.Count(); ++i)
            objects.push_back(i);
        QuickSortLists(c.first, c.last, keys, objects);
        EXPECT_EQ(std::vector<float>(keys.List(), keys.List() + keys.Count()), c.sorted) << c.what;
        for (int i = 0; i < keys.Count(); ++i)
            EXPECT_EQ(keys[i], c.keys[static_cast<size_t>(objects[static_cast<size_t>(i)])]) << c.what << " " << i;
    }
}

TEST(QuickSortLists, LargeRangeStaysPaired)
{
    TSingleList keys;
    // Created at full size and never resized, so the addresses taken below stay valid.
    std::vector<TObject> things(500);
    std::vector<TObject*> objects;
    uint32_t state = 12345;
    for (TObject& thing : things) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The upper 12 bits
        // give keys from 0 to 4095, which a float holds exactly and whose bit order agrees with
        // their numeric order.
        state = state * 134775813u + 1;
        keys.Add(float(state >> 20));
        objects.push_back(&thing);
    }
    // Keeps the unsorted keys, because the sort works in place.
    TSingleList original;
    original.Assign(&keys);
    QuickSortLists(0, keys.Count() - 1, keys, objects);
    for (int i = 0; i < keys.Count(); ++i) {
        if (i > 0) {
            EXPECT_LE(keys[i - 1], keys[i]);
        }
        // The distance from the start of the array is the object's original index, and so the
        // index of the key it was paired with.
        const auto from = static_cast<int>(objects[static_cast<size_t>(i)] - things.data());
        EXPECT_EQ(keys[i], original[from]);
    }
}

TEST(VectorListGeometry, WholeListOperationsTouchOnlyXYZ)
{
    // The fourth components 7 and 9 must come through unchanged. They must not enter the length
    // either: {3, 0, 4} has length 5 and normalizes to {0.6, 0, 0.8}, in both kinds of list.
    TVectorList points;
    points.Add(TVector{3, 0, 4, 7});
    points.Add(TVector{0, -2, 0, 9});
    TAffineVectorList affine;
    affine.Add(TAffineVector{3, 0, 4});
    affine.Add(TAffineVector{0, -2, 0});

    points.NormalizeAll();
    affine.NormalizeAll();
    for (int i = 0; i < 2; ++i)
        ExpectVector(points.GetVector3(i), affine[i], "normalize " + std::to_string(i));
    ExpectVector(affine[0], {0.6f, 0, 0.8f}, "normalize");
    ExpectVector(affine[1], {0, -1, 0}, "normalize");
    EXPECT_EQ(points[0][3], 7);
    EXPECT_EQ(points[1][3], 9);

    points.OffsetAll({1, 2, 3});
    affine.OffsetAll({1, 2, 3});
    ExpectVector(affine[0], {1.6f, 2, 3.8f}, "translate");
    ExpectVector(points.GetVector3(1), affine[1], "translate");
    EXPECT_EQ(points[1][3], 9);

    // The items are now {1.6, 2, 3.8} and {1, 1, 3}, with w left out of the bounds and the sum.
    TAffineVector min, max;
    points.Bounds(min, max);
    ExpectVector(min, {1, 1, 3}, "min");
    ExpectVector(max, {1.6f, 2, 3.8f}, "max");
    ExpectVector(points.Sum(), {2.6f, 3, 6.8f}, "sum");

    // With no items the bounds keep their starting values, plus infinity for the minimum and minus
    // infinity for the maximum, so an empty box has min above max.
    TVectorList empty;
    empty.Bounds(min, max);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(min, (TAffineVector{inf, inf, inf}));
    EXPECT_EQ(max, (TAffineVector{-inf, -inf, -inf}));
    EXPECT_EQ(empty.Sum(), NullVector3);
    EXPECT_EQ(empty.LargestSpacing(points), 0);
}

// Bounds over lists of every length up to a few blocks of items, with the extreme values
// at every position, in lists of three and of four floats: each position is read on the
// right axis, and the fourth float of a TVector is never taken.
TEST(VectorListGeometry, BoundsSeeEveryItemOnItsAxis)
{
    // The extremes are spread over both items: low holds the smallest x and z but the largest y,
    // and high the opposite. Mixing up axes therefore changes the result.
    const TAffineVector filler{1, 2, 3}, low{-5, 7, -9}, high{6, -8, 10};
    for (int n = 1; n <= 13; ++n)
        for (int p = 0; p < n; ++p) {
            // Puts the second extreme right after the first, wrapping to the start at the end of
            // the list. With one item q equals p, and the choice below takes low.
            const int q = (p + 1) % n;
            TAffineVectorList affine;
            TVectorList points;
            for (int i = 0; i < n; ++i) {
                const TAffineVector v = i == p ? low : i == q ? high : filler;
                affine.Add(v);
                // The fourth component is far outside the other values, with alternating sign, so
                // reading it as a coordinate would shift a bound.
                points.Add(v, i % 2 ? -1e30f : 1e30f);
            }
            // A single item is both minimum and maximum.
            const TAffineVector expectedMin = n == 1 ? low : TAffineVector{-5, -8, -9};
            const TAffineVector expectedMax = n == 1 ? low : TAffineVector{6, 7, 10};
            const std::string where = "n=" + std::to_string(n) + " p=" + std::to_string(p);
            for (const TBaseVectorList* list : {static_cast<const TBaseVectorList*>(&affine),
                                                static_cast<const TBaseVectorList*>(&points)}) {
                TAffineVector min, max;
                list->Bounds(min, max);
                EXPECT_EQ(min, expectedMin) << where;
                EXPECT_EQ(max, expectedMax) << where;
            }
        }
}

// Items are taken one at a time: a bound moves only to a value strictly beyond it, so a
// NaN coordinate is never taken and the first of +0 and -0 decides a zero bound's sign.
TEST(VectorListGeometry, BoundsKeepTheFirstOfEqualValuesAndSkipNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        const char* name;
        std::vector<TAffineVector> items;
        TAffineVector min, max;
        // Expected sign bits of the bounds' coordinates.
        std::array<bool, 3> minNegative, maxNegative;
    };
    // In the first row x runs 1, 0, -0, 2, 3: the minimum drops to 0 and stays +0, as -0 is not
    // less than 0. In y the maximum rises from -1 to -0 and the later 0 is not greater, so the
    // sign bit stays set. Comparisons with NaN are false, so in the last row the x maximum goes
    // from its start to 3, then 5.
    const std::vector<TCase> cases = {
        {"plus zero first", {{1, -1, 0}, {0, -0.0f, -0.0f}, {-0.0f, 0, 0}, {2, -2, 0}, {3, -3, -0.0f}},
         {0, -3, 0}, {3, 0, 0}, {false, true, false}, {false, true, false}},
        {"minus zero first", {{-0.0f, 5, -0.0f}, {1, -0.0f, 0}, {0, 4, 0}, {2, 0, 1}, {4, 6, -0.0f}},
         {0, 0, 0}, {4, 6, 1}, {true, true, true}, {false, false, false}},
        {"zero only in the last items",
         {{1, -1, 1}, {2, -2, 2}, {3, -3, 3}, {4, -4, 4}, {5, -5, 5}, {6, -6, 6}, {7, -7, 7}, {8, -8, 8},
          {-0.0f, 0, 0}},
         {0, -8, 0}, {8, 0, 8}, {true, true, false}, {false, false, false}},
        {"later zero of the other sign in an earlier block position",
         {{3, -3, 3}, {0, -0.0f, 3}, {3, -3, 3}, {3, -3, 3}, {-0.0f, 0, 3}, {3, -3, 3}, {3, -3, 3}, {3, -3, 3}},
         {0, -3, 3}, {3, 0, 3}, {false, true, false}, {false, true, false}},
        {"NaN skipped", {{nan, 1, 2}, {3, nan, 4}, {5, 6, nan}, {-1, -2, -3}, {nan, nan, nan}},
         {-1, -2, -3}, {5, 6, 4}, {true, true, true}, {false, false, false}},
    };
    for (const TCase& c : cases) {
        TAffineVectorList affine;
        TVectorList points;
        for (const TAffineVector& v : c.items) {
            affine.Add(v);
            points.Add(v, nan);
        }
        for (const TBaseVectorList* list : {static_cast<const TBaseVectorList*>(&affine),
                                            static_cast<const TBaseVectorList*>(&points)}) {
            TAffineVector min, max;
            list->Bounds(min, max);
            EXPECT_EQ(min, c.min) << c.name;
            EXPECT_EQ(max, c.max) << c.name;
            for (int k = 0; k < 3; ++k) {
                // EXPECT_EQ treats 0 and -0 as equal, so the sign of a zero bound has to be
                // checked separately.
                EXPECT_EQ(std::signbit(min[k]), c.minNegative[k]) << c.name << " min axis " << k;
                EXPECT_EQ(std::signbit(max[k]), c.maxNegative[k]) << c.name << " max axis " << k;
            }
        }
    }
}

TEST(VectorListGeometry, ListAgainstListOperations)
{
    TAffineVectorList a, b;
    a.Add(TAffineVector{1, 2, 3});
    a.Add(TAffineVector{0, 0, 0});
    b.Add(TAffineVector{1, 1, 1});
    b.Add(TAffineVector{-1, 2, 0.5f});
    // The spacing of a pair is the sum of its absolute differences, not the Euclidean length: the
    // first pair gives 0 + 1 + 2 = 3, the second 1 + 2 + 0.5 = 3.5.
    EXPECT_FLOAT_EQ(a.LargestSpacing(b), 3.5f);

    // The steps work in place and build on each other. Adding and then subtracting b restores a,
    // and CombineWith adds b times 2, so {0, 0, 0} becomes {-2, 4, 1}. AngleCombine with -1 takes
    // b away once, leaving {-1, 2, 0.5}.
    a.OffsetByList(b);
    EXPECT_EQ(a[0], (TAffineVector{2, 3, 4}));
    a.SubtractList(b);
    EXPECT_EQ(a[1], NullVector3);
    a.CombineWith(b, 2);
    EXPECT_EQ(a[0], (TAffineVector{3, 4, 5}));
    EXPECT_EQ(a[1], (TAffineVector{-2, 4, 1}));
    a.AngleCombine(b, -1);
    EXPECT_EQ(a[1], (TAffineVector{-1, 2, 0.5f}));

    a.ScaleBy(2);
    EXPECT_EQ(a[0], (TAffineVector{4, 6, 8}));
    a.ScaleBy(TAffineVector{0.5f, 1, -1});
    EXPECT_EQ(a[0], (TAffineVector{2, 6, -8}));
}

TEST(VectorListGeometry, InterpolateTakesOnlyItsOwnKind)
{
    TAffineVectorList a, b, out;
    a.Add(TAffineVector{0, 0, 0});
    a.Add(TAffineVector{4, 4, 4});
    b.Add(TAffineVector{4, 8, -4});
    b.Add(TAffineVector{0, 0, 0});
    // Each result is a + (b - a) * 0.25, so 4 towards 0 gives 3.
    out.Interpolate(&a, &b, 0.25f);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out[0], (TAffineVector{1, 2, -1}));
    EXPECT_EQ(out[1], (TAffineVector{3, 3, 3}));

    TVectorList v;
    v.Add(TVector{1, 1, 1, 1});
    // Sources of another list class leave the target as it was, whether one source differs or both
    // do.
    out.Interpolate(&a, &v, 0.5f);
    EXPECT_EQ(out.Count(), 2);
    v.Interpolate(&a, &b, 0.5f);
    EXPECT_EQ(v.Count(), 1);

    TVectorList v2;
    v2.Add(TVector{3, 3, 3, 3});
    TVectorList vout;
    // Between vector lists the fourth component is interpolated too.
    vout.Interpolate(&v, &v2, 0.5f);
    ASSERT_EQ(vout.Count(), 1);
    EXPECT_EQ(vout[0], (TVector{2, 2, 2, 2}));
}

TEST(VectorListGeometry, AngleInterpolateEndsAreCopies)
{
    TAffineVectorList a, b, out;
    a.Add(TAffineVector{0.1f, 0.2f, 0.3f});
    b.Add(TAffineVector{0.4f, 0.5f, 0.6f});
    // At factors 0 and 1, and when both sources are the same list, the items must match bit for
    // bit in value, without the rounding that a trip through the angle calculation could add.
    out.AngleInterpolate(&a, &b, 1);
    EXPECT_EQ(out[0], b[0]);
    out.AngleInterpolate(&a, &b, 0);
    EXPECT_EQ(out[0], a[0]);
    out.AngleInterpolate(&a, &a, 0.5f);
    EXPECT_EQ(out[0], a[0]);
    out.AngleInterpolate(&a, &b, 0.5f);
    ASSERT_EQ(out.Count(), 1);
    ExpectVector(out[0], V3AngleLerp(a[0], b[0], 0.5f), "angle lerp");
}

TEST(QuaternionList, CombineAndInterpolateAsRotations)
{
    const TQuaternion quarterZ = QuatFromAxisAngle(ZAxis3, 90);
    TQuaternionList rotations, deltas;
    rotations.Add(IdentityQuaternion);
    rotations.Add(quarterZ);
    deltas.Add(quarterZ);
    deltas.Add(quarterZ);
    // Rotations are composed, not added: the identity becomes a quarter turn, and 90 + 90 gives
    // 180 degrees. Adding the components would make z about 1.41 instead of 1.
    rotations.CombineWith(deltas, 1);
    const TQuaternion halfZ = QuatFromAxisAngle(ZAxis3, 180);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(rotations[0].ImagPart[k], quarterZ.ImagPart[k], 1e-5f);
        EXPECT_NEAR(rotations[1].ImagPart[k], halfZ.ImagPart[k], 1e-5f);
    }
    EXPECT_NEAR(rotations[1].RealPart, halfZ.RealPart, 1e-5f);

    TQuaternionList ends, out;
    ends.Add(halfZ);
    TQuaternionList starts;
    starts.Add(IdentityQuaternion);
    // Halfway from no rotation to a half turn must be a quarter turn about the same axis.
    out.Interpolate(&starts, &ends, 0.5f);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_NEAR(out[0].ImagPart[2], quarterZ.ImagPart[2], 1e-5f);
    EXPECT_NEAR(out[0].RealPart, quarterZ.RealPart, 1e-5f);

    // With a list of another kind the plain vector form applies to x, y, z.
    TAffineVectorList offsets;
    offsets.Add(TAffineVector{1, 0, 0});
    TQuaternionList single;
    single.Add(IdentityQuaternion);
    // The offset times 2 is added to the imaginary part, and the real part stays 1.
    single.CombineWith(offsets, 2);
    EXPECT_EQ(single[0].ImagPart, (TAffineVector{2, 0, 0}));
    EXPECT_EQ(single[0].RealPart, 1);
}
