/*
 * Exercises binary archiving from the bottom up: single values through TBinaryWriter and
 * TBinaryReader, whole objects with a version number in front, objects created by registered class
 * name, and lists that store and recreate their members. The probe classes supply the archive
 * format and report their own destruction. Values must be read back in the order they were
 * written, and a stream has to be rewound between writing and reading. The failure cases check
 * both the message and that existing list members survive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/PersistentClasses.h"
#include "support/Expectations.h"

using namespace vornek;

// Archives a name and a value at version 1; version 0 archives carry no value.
class TArchiveProbe : public TPersistentObject {
public:
    std::string name;
    int32_t value = 0;
    // Optional counter that belongs to the test; null means the destruction is not counted.
    int* destroyed = nullptr;
    // The list to leave on destruction, not owned. It must be cleared once the probe has been
    // extracted, and a probe that has it set must not outlive the list.
    TPersistentObjectList* owner = nullptr;

    ~TArchiveProbe() override
    {
        if (destroyed)
            ++*destroyed;
        // Members of an owning list detach themselves when they are destroyed.
        if (owner)
            owner->Detach(this);
    }
    // The version goes first because the reader decides by it which fields follow. A probe named
    // "a" takes 4 + (4 + 1) + 4 = 13 bytes.
    void WriteToFiler(TBinaryWriter& writer) const override
    {
        writer.WriteInteger(1);
        writer.WriteString(name);
        writer.WriteInteger(value);
    }
    void ReadFromFiler(TBinaryReader& reader) override
    {
        // Accepts versions 0 to 1 and raises for others, before any field is touched.
        const int32_t version = ReadArchiveVersion(reader, 1);
        name = reader.ReadString();
        // A version 0 archive gets -1 rather than the default 0, so a test can tell that this
        // branch ran.
        value = version >= 1 ? reader.ReadInteger() : -1;
    }
};

// Never registered, so creating it by name fails; it also serves as the foreign class in the
// Assign test.
class TOtherProbe : public TPersistentObject {};

// The pure method makes it impossible to instantiate, although it is registered below.
class TAbstractProbe : public TPersistentObject {
public:
    virtual void Pure() = 0;
};

namespace {

// Runs during static initialisation, so the names are known before a test body asks for them; the
// constant exists just to trigger the calls.
const bool probesRegistered = [] {
    RegisterPersistentClass<TArchiveProbe>("TArchiveProbe");
    RegisterPersistentClass<TAbstractProbe>("TAbstractProbe");
    return true;
}();

std::unique_ptr<TArchiveProbe> MakeProbe(const std::string& name, int32_t value)
{
    auto probe = std::make_unique<TArchiveProbe>();
    probe->name = name;
    probe->value = value;
    return probe;
}

// Gives null for a member of another class; Names dereferences the result, so it suits lists of
// probes only.
TArchiveProbe* ProbeAt(const TPersistentObjectList& list, int index)
{
    return dynamic_cast<TArchiveProbe*>(list.Items(index));
}

std::vector<std::string> Names(const TPersistentObjectList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(ProbeAt(list, i)->name);
    return names;
}

} // namespace

TEST(BinaryFiler, WritesAndReadsBackEveryKindInOrder)
{
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    writer.WriteInteger(-7);
    writer.WriteFloat(2.5f);
    writer.WriteBoolean(true);
    writer.WriteString("mesh");
    writer.WriteString("");
    const uint8_t block[3] = {9, 8, 7};
    writer.Write(block, 3);
    writer.WriteBoolean(false);
    // Integer and float take 4 bytes each, a boolean 1, a string its 4-byte length plus its
    // characters without terminator, and a raw block just its bytes: 25 in total.
    EXPECT_EQ(stream.Size(), 4 + 4 + 1 + (4 + 4) + 4 + 3 + 1);

    stream.SetPosition(0);
    TBinaryReader reader(stream);
    EXPECT_EQ(reader.ReadInteger(), -7);
    EXPECT_EQ(reader.ReadFloat(), 2.5f);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadString(), "mesh");
    EXPECT_EQ(reader.ReadString(), "");
    uint8_t back[3] = {};
    reader.Read(back, 3);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(block, block + 3));
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_EQ(reader.Remaining(), 0);
    // Reading past the end raises instead of returning a partial value.
    ExpectRaises<EReadError>([&] { reader.ReadInteger(); }, "Stream read error");
}

TEST(BinaryFiler, StringLengthThatDoesNotFitIsRejected)
{
    // Four bytes follow the length, so 5 is the smallest positive length that is too long; the
    // others are a negative one and the largest 32-bit value.
    for (int32_t length : {-1, 5, 0x7FFFFFFF}) {
        TMemoryStream stream;
        TBinaryWriter writer(stream);
        writer.WriteInteger(length);
        writer.Write("abcd", 4);
        stream.SetPosition(0);
        TBinaryReader reader(stream);
        try {
            reader.ReadString();
            ADD_FAILURE() << "length " << length << " accepted";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("String length " + std::to_string(length)), std::string::npos)
                << e.Message();
        }
    }
}

TEST(PersistentObject, UnknownArchiveVersionNamesClassAndVersion)
{
    // One above the newest version the probe knows and one below the oldest.
    for (int32_t version : {2, -1}) {
        TMemoryStream stream;
        TBinaryWriter writer(stream);
        writer.WriteInteger(version);
        stream.SetPosition(0);
        TArchiveProbe probe;
        try {
            probe.LoadFromStream(stream);
            ADD_FAILURE() << "version " << version << " accepted";
        } catch (const EFilerException& e) {
            EXPECT_EQ(e.Message(), "TArchiveProbe : unknown archive version " + std::to_string(version));
        }
    }
}

TEST(PersistentObject, OlderKnownVersionIsRead)
{
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    // Written by hand without a value; a reader that expected one would run off the end and raise.
    writer.WriteInteger(0);
    writer.WriteString("old");
    stream.SetPosition(0);
    TArchiveProbe probe;
    probe.LoadFromStream(stream);
    EXPECT_EQ(probe.name, "old");
    EXPECT_EQ(probe.value, -1);
}

TEST(PersistentObject, AssignSameClassCopiesThroughArchiveOtherClassesAreRefused)
{
    auto source = MakeProbe("skeleton", 42);
    TArchiveProbe target;
    // Only archived fields travel this way, so the destroyed and owner pointers of the target stay
    // its own.
    target.Assign(source.get());
    EXPECT_EQ(target.name, "skeleton");
    EXPECT_EQ(target.value, 42);

    TOtherProbe other;
    // The message names the source first and the target second.
    ExpectRaises<EConvertAssign>([&] { target.Assign(&other); }, "Cannot assign a TOtherProbe to a TArchiveProbe");
    ExpectRaises<EConvertAssign>([&] { other.Assign(&target); }, "Cannot assign a TArchiveProbe to a TOtherProbe");
    EXPECT_EQ(target.name, "skeleton");
}

TEST(PersistentClassRegistry, CreatesRegisteredClassesByName)
{
    auto object = CreatePersistentObject("TArchiveProbe");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassName(), "TArchiveProbe");
    // Registration alone does not make a class creatable: the abstract one is known here, yet
    // creating it below fails with the same message as an unregistered one.
    EXPECT_TRUE(IsPersistentClassRegistered("TAbstractProbe"));
    EXPECT_FALSE(IsPersistentClassRegistered("TOtherProbe"));

    for (const char* name : {"TOtherProbe", "TAbstractProbe"}) {
        try {
            CreatePersistentObject(name);
            ADD_FAILURE() << name << " created";
        } catch (const EFilerException& e) {
            EXPECT_EQ(e.Message(), std::string("Unknown archive class \"") + name + "\"");
        }
    }
}

TEST(PersistentObjectList, ArchiveRoundTripRecreatesMembersInOrder)
{
    TPersistentObjectList list;
    list.Add(MakeProbe("a", 1));
    list.Add(MakeProbe("b", 2));
    list.Add(MakeProbe("c", 3));
    TMemoryStream stream;
    list.SaveToStream(stream);

    TPersistentObjectList copy;
    // Shows that loading replaces the members rather than adding to them.
    copy.Add(MakeProbe("stale", 0));
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ProbeAt(copy, 2)->value, 3);
    EXPECT_EQ(stream.Remaining(), 0);

    TPersistentObjectList assigned;
    assigned.Assign(&list);
    EXPECT_EQ(Names(assigned), Names(list));
    // Assigning makes new objects, so the two lists never own the same member.
    EXPECT_NE(assigned.Items(0), list.Items(0));
}

TEST(PersistentObjectList, BrokenArchiveLeavesMembersAsTheyWere)
{
    TPersistentObjectList source;
    source.Add(MakeProbe("a", 1));
    source.Add(MakeProbe("b", 2));
    TMemoryStream good;
    source.SaveToStream(good);
    const std::vector<uint8_t> bytes = good.Data();

    // The count is the second 4-byte integer, after the list's version, hence offset 4. Each call
    // patches a fresh copy, leaving the good bytes intact for the next case.
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + 4, &count, 4);
        return b;
    };
    std::vector<uint8_t> unknownClass = bytes;
    // The first member's class name, "TArchiveProbe", starts after version, count and length.
    unknownClass[12] = 'X';

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::string message;
    };
    // Cutting 2 bytes damages the last member's 4-byte value, so the first member still reads well
    // before the failure. A count of 3 fails when the third member is looked for, while 1 << 30 is
    // already refused as a count.
    const std::vector<Case> cases = {
        {"truncated member", std::vector<uint8_t>(bytes.begin(), bytes.end() - 2), "Stream read error"},
        {"negative count", withCount(-1), "TPersistentObjectList : item count -1 does not fit"},
        {"count beyond the data", withCount(1 << 30), "TPersistentObjectList : item count 1073741824"},
        {"more members than stored", withCount(3), "Stream read error"},
        {"unknown class", unknownClass, "Unknown archive class \"XArchiveProbe\""},
    };
    for (const Case& c : cases) {
        TPersistentObjectList list;
        list.Add(MakeProbe("kept", 5));
        TMemoryStream stream(c.data);
        try {
            list.LoadFromStream(stream);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const EStreamError& e) {
            // One handler takes both the read errors and the filer errors, so the message tells
            // the cases apart.
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
        }
        EXPECT_EQ(Names(list), std::vector<std::string>{"kept"}) << c.what;
    }
}

TEST(PersistentObjectList, MemberThatIsNotPersistentCannotBeArchived)
{
    TPersistentObjectList list;
    list.Add(MakeProbe("a", 1));
    list.Add(std::make_unique<TObject>());
    TMemoryStream stream;
    try {
        list.SaveToStream(stream);
        ADD_FAILURE();
    } catch (const EFilerException& e) {
        EXPECT_EQ(e.Message(), "TPersistentObjectList : TObject is not a persistent object");
    }
    // The unsuitable member is second, yet not even the version or the first member has reached
    // the stream.
    EXPECT_EQ(stream.Size(), 0);
}

TEST(PersistentObjectList, OwnsMembersAndReordersThem)
{
    int destroyed = 0;
    TPersistentObjectList list;
    for (const char* name : {"a", "b", "c", "d"}) {
        auto probe = MakeProbe(name, 0);
        probe->destroyed = &destroyed;
        probe->owner = &list;
        list.Add(std::move(probe));
    }
    // Move takes the member out and puts it back at the final index: a, b, c, d becomes b, c, a,
    // d. Exchange then swaps just the two ends.
    list.Move(0, 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c", "a", "d"}));
    list.Exchange(0, 3);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"d", "c", "a", "b"}));

    TObject* c = list.Items(1);
    std::unique_ptr<TObject> extracted = list.Extract(c);
    EXPECT_EQ(extracted.get(), c);
    EXPECT_EQ(list.IndexOf(c), -1);
    // The object is no longer a member, so a second Extract gives null instead of another owner.
    EXPECT_EQ(list.Extract(c), nullptr);
    EXPECT_EQ(destroyed, 0);
    // The extracted probe still points at the list; cleared, its destructor does not try to detach
    // a non-member.
    static_cast<TArchiveProbe*>(extracted.get())->owner = nullptr;
    extracted.reset();
    EXPECT_EQ(destroyed, 1);

    // A member destroyed by its list or by itself leaves the list exactly once.
    list.Delete(0);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
    // Here the probe's own destructor takes it off the list; without that Detach the list would
    // keep a dangling pointer and Clear would destroy it again.
    delete list.Items(0);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(Names(list), std::vector<std::string>{"b"});
    list.Insert(0, MakeProbe("z", 0));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"z", "b"}));
    list.Clear();
    // The inserted z has no counter, so Clear raises the count by one, for b alone.
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(list.Count(), 0);
}
