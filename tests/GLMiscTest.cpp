/*
 * Checks how update-able objects and components, coordinates and node lists report changes, and
 * what they compute. A signal goes from the changed object to its owner and then to the change
 * event, while owners with a known coordinates type are called through CoordsModified instead. The
 * probe owners record who called them, so the tests can count signals and compare senders. Node
 * lists are filled through a fixture that clears the signals caused by filling, and their polygon
 * fill goes to a recording sink, so no OpenGL context is created here.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLMisc.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

// Records every change that reaches it, in order, into a shared log.
using TLog = std::vector<std::string>;

// Notes the sender and then calls the inherited method, so the signal still climbs to the next
// owner. The log may be null when only the senders matter.
class TProbeComponent : public TGLUpdateAbleComponent {
public:
    TProbeComponent(TComponent* owner, TLog* log) : TGLUpdateAbleComponent(owner), log_(log) {}
    void SignalChange(TObject* Sender) override
    {
        senders.push_back(Sender);
        if (log_)
            log_->push_back("component");
        TGLUpdateAbleComponent::SignalChange(Sender);
    }
    std::vector<TObject*> senders;

private:
    TLog* log_;
};

// Keeps the two ways of being told apart in separate lists. Neither override calls the inherited
// method, so a change ends here.
class TProbeCoordsOwner : public TGLCoordinatesUpdateAbleComponent {
public:
    using TGLCoordinatesUpdateAbleComponent::TGLCoordinatesUpdateAbleComponent;
    void CoordsModified(TGLCoordinates* Sender) override { modified.push_back(Sender); }
    void SignalChange(TObject* Sender) override { signalled.push_back(Sender); }
    std::vector<TGLCoordinates*> modified;
    std::vector<TObject*> signalled;
};

// Object counterpart of the component probe, with the update counter opened to the tests so that
// they can hold signals back.
class TProbeObject : public TGLUpdateAbleObject {
public:
    TProbeObject(TPersistent* owner, TLog* log) : TGLUpdateAbleObject(owner), log_(log) {}
    void SignalChange(TObject* Sender) override
    {
        senders.push_back(Sender);
        if (log_)
            log_->push_back("object");
        TGLUpdateAbleObject::SignalChange(Sender);
    }
    using TGLUpdateAbleObject::SetUpdateCounter;
    std::vector<TObject*> senders;

private:
    TLog* log_;
};

// Coordinates whose update counter a test can raise.
class TTestCoordinates : public TGLCoordinates {
public:
    using TGLCoordinates::TGLCoordinates;
    using TGLCoordinates::SetUpdateCounter;
};

// Compares the raw bytes, so 0 and -0 count as different, which a comparison with == would not
// show.
bool BitEqual(const TVector& a, const TVector& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

std::string Str(const TVector& v) { return Format("(%g, %g, %g, %g)", v[0], v[1], v[2], v[3]); }

} // namespace

TEST(UpdateAbleObject, SignalReachesOwnerObjectThenEvent)
{
    TLog log;
    TProbeObject owner(nullptr, &log);
    TGLUpdateAbleObject child(&owner);
    // The event gets the child as its sender even though SignalChange is called with nullptr: the
    // argument passed in is not what is handed on.
    child.OnNotifyChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &child);
        log.push_back("event");
    };
    child.SignalChange(nullptr);
    // The order matters: the owner has been told before the event handler runs.
    EXPECT_EQ(log, (TLog{"object", "event"}));
    ASSERT_EQ(owner.senders.size(), 1u);
    EXPECT_EQ(owner.senders[0], &child);
    EXPECT_EQ(child.GetOwner(), &owner);
}

TEST(UpdateAbleObject, SignalReachesOwnerComponentThenEvent)
{
    TLog log;
    TProbeComponent owner(nullptr, &log);
    TGLUpdateAbleObject child(&owner);
    child.OnNotifyChange = [&](TObject*) { log.push_back("event"); };
    child.SignalChange(&child);
    EXPECT_EQ(log, (TLog{"component", "event"}));
    ASSERT_EQ(owner.senders.size(), 1u);
    EXPECT_EQ(owner.senders[0], &child);
}

TEST(UpdateAbleObject, EventNeedsAnOwnerAndACounterOfZero)
{
    // This owner records nothing, yet having any owner is enough for the event to fire. Without an
    // owner the event stays silent.
    TComponent plainOwner(nullptr);
    struct Case {
        const char* name;
        TPersistent* owner;
        int counter;
        int events;
    } cases[] = {
        {"no owner", nullptr, 0, 0},
        {"owner that hears nothing", &plainOwner, 0, 1},
        {"counter raised", &plainOwner, 1, 0},
    };
    for (const Case& c : cases) {
        TProbeObject object(c.owner, nullptr);
        // The object has its owner already; only the counter decides between the second and the
        // third case.
        object.SetUpdateCounter(c.counter);
        int events = 0;
        object.OnNotifyChange = [&](TObject*) { ++events; };
        object.SignalChange(&object);
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST(UpdateAbleObject, RaisedCounterStopsTheOwnerToo)
{
    TProbeComponent owner(nullptr, nullptr);
    TProbeObject object(&owner, nullptr);
    object.SetUpdateCounter(2);
    object.SignalChange(&object);
    EXPECT_TRUE(owner.senders.empty());
    // Lowering the counter does not deliver the signal that was held back. The one sender counted
    // below comes from the second SignalChange.
    object.SetUpdateCounter(0);
    object.SignalChange(&object);
    EXPECT_EQ(owner.senders.size(), 1u);
}

// The owner hears through a virtual hook, so an owner of any class may listen; coordinates
// learn from the static type of their owner whether it takes CoordsModified.
TEST(UpdateAbleObject, AnOwnerOfAnyClassHearsThroughTheHook)
{
    struct TListeningOwner : TPersistent {
        void OwnedObjectChanged(TObject* sender) override { senders.push_back(sender); }
        std::vector<TObject*> senders;
    } owner;
    TGLUpdateAbleObject child(&owner);
    child.SignalChange(nullptr);
    // The struct is a plain persistent object, so these coordinates take the general path and
    // arrive through the same hook as the child.
    TGLCoordinates coordinates(&owner, {0, 0, 0, 1}, ckPoint);
    coordinates.SetX(1);
    EXPECT_EQ(owner.senders, (std::vector<TObject*>{&child, &coordinates}));

    TProbeCoordsOwner coordsOwner(nullptr);
    TGLCoordinates told(&coordsOwner, {0, 0, 0, 1}, ckPoint);
    // The same owner is passed as its base type. The constructor is chosen by the static type, so
    // this object does not use CoordsModified, although the owner would support it.
    TGLCoordinates general(static_cast<TPersistent*>(&coordsOwner), {0, 0, 0, 1}, ckPoint);
    told.SetX(1);
    general.SetX(1);
    EXPECT_EQ(coordsOwner.modified, std::vector<TGLCoordinates*>{&told});
    EXPECT_EQ(coordsOwner.signalled, std::vector<TObject*>{&general})
        << "an owner handed over as a persistent object gets the general signal";
}

TEST(UpdateAbleComponent, SignalClimbsUpdatableOwnersOnly)
{
    TLog log;
    TComponent root(nullptr);
    // The chain runs from leaf to middle to top, with a plain component as root. The log gets two
    // entries, as the leaf is no probe and the root does not listen.
    auto* top = new TProbeComponent(&root, &log);
    auto* middle = new TProbeComponent(top, &log);
    auto* leaf = new TGLUpdateAbleComponent(middle);
    leaf->SignalChange(leaf);
    EXPECT_EQ(log, (TLog{"component", "component"}));
    ASSERT_EQ(middle->senders.size(), 1u);
    // At each step the sender becomes the component just below: middle hears from leaf, and top
    // hears from middle, not from leaf.
    EXPECT_EQ(middle->senders[0], leaf);
    ASSERT_EQ(top->senders.size(), 1u);
    EXPECT_EQ(top->senders[0], middle);
}

// Every operation signals exactly once, or not at all, on both paths: to an owner that
// takes coordinates, and through the general path with the change event.
TEST(Coordinates, EachOperationSignalsExactlyOnceOrNever)
{
    struct Case {
        const char* name;
        // The kind is picked to suit the operation, because AssignPoint, for example, fails on a
        // vector.
        TCoordinatesKind kind;
        std::function<void(TGLCoordinates&)> op;
        // Signals expected on either path. Raw writes, Assign, streaming and plain queries are 0,
        // while SetVec4 signals even when the value stays the same.
        int signals;
    };
    const TVector v{1, 2, 3, 4};
    // Source for the Assign case. It has no owner, so it cannot add to the counts.
    const TGLCoordinates other(nullptr, {9, 8, 7, 6}, ckUnknown);
    const Case cases[] = {
        {"SetComponent", ckPoint, [](TGLCoordinates& c) { c.SetComponent(1, 5); }, 1},
        {"SetX", ckPoint, [](TGLCoordinates& c) { c.SetX(5); }, 1},
        {"SetW", ckUnknown, [](TGLCoordinates& c) { c.SetW(5); }, 1},
        {"SetVec4", ckPoint, [&](TGLCoordinates& c) { c.SetVec4(v); }, 1},
        {"SetVec4 same value", ckUnknown, [](TGLCoordinates& c) { c.SetVec4(c.Vec4()); }, 1},
        {"AssignPoint", ckPoint, [](TGLCoordinates& c) { c.AssignPoint(1, 2, 3); }, 1},
        {"AssignDirection", ckVector, [](TGLCoordinates& c) { c.AssignDirection(1, 2, 3); }, 1},
        {"AssignVec4", ckUnknown, [](TGLCoordinates& c) { c.AssignVec4(1, 2, 3, 4); }, 1},
        {"AddScaled", ckVector, [&](TGLCoordinates& c) { c.AddScaled(v, 2); }, 1},
        {"TurnAbout", ckVector, [](TGLCoordinates& c) { c.TurnAbout({0, 0, 1, 0}, 1); }, 1},
        {"MakeUnit", ckVector, [](TGLCoordinates& c) { c.MakeUnit(); }, 1},
        {"RawSet", ckPoint, [&](TGLCoordinates& c) { c.RawSet(v); }, 0},
        {"Assign", ckPoint, [&](TGLCoordinates& c) { c.Assign(&other); }, 0},
        {"read Coordinates", ckPoint,
         [&](TGLCoordinates& c) { c.ReadBinaryProperties({{"Coordinates", std::vector<uint8_t>(16, 0)}}); }, 0},
        {"LengthXYZ and SameAs", ckPoint, [&](TGLCoordinates& c) { (void)c.LengthXYZ(); (void)c.SameAs(v); }, 0},
    };
    for (const Case& c : cases) {
        TProbeCoordsOwner sceneObject(nullptr);
        // Starts from a vector with a length, so that MakeUnit has something to scale.
        TGLCoordinates coords(&sceneObject, {1, 1, 1, 1}, c.kind);
        int events = 0;
        coords.OnNotifyChange = [&](TObject*) { ++events; };
        c.op(coords);
        EXPECT_EQ(static_cast<int>(sceneObject.modified.size()), c.signals) << c.name;
        for (TGLCoordinates* sender : sceneObject.modified)
            EXPECT_EQ(sender, &coords) << c.name;
        EXPECT_TRUE(sceneObject.signalled.empty()) << c.name;
        EXPECT_EQ(events, 0) << c.name << ": the change event is not used for such owners";

        // Runs the same operation again with an owner that is no coordinates owner. Now the owner
        // and the change event must each hear it the same number of times.
        TProbeComponent owner(nullptr, nullptr);
        TGLCoordinates general(&owner, {1, 1, 1, 1}, c.kind);
        int generalEvents = 0;
        general.OnNotifyChange = [&](TObject* sender) {
            EXPECT_EQ(sender, &general);
            ++generalEvents;
        };
        c.op(general);
        EXPECT_EQ(static_cast<int>(owner.senders.size()), c.signals) << c.name;
        EXPECT_EQ(generalEvents, c.signals) << c.name;
    }
}

TEST(Coordinates, CoordinatesOwnerIsToldEvenWhileTheCounterIsRaised)
{
    TProbeCoordsOwner sceneObject(nullptr);
    TTestCoordinates coords(&sceneObject, {0, 0, 0, 1}, ckPoint);
    // The raised counter holds back the general signal only. An owner that takes CoordsModified is
    // told regardless, which the second half contrasts with an ordinary component.
    coords.SetUpdateCounter(1);
    coords.SetX(2);
    EXPECT_EQ(sceneObject.modified.size(), 1u);

    TProbeComponent owner(nullptr, nullptr);
    TTestCoordinates general(&owner, {0, 0, 0, 1}, ckPoint);
    general.SetUpdateCounter(1);
    general.SetX(2);
    EXPECT_TRUE(owner.senders.empty());
}

TEST(Coordinates, KindRulesApplyToWholeVectorWritesOnly)
{
    struct Case {
        const char* name;
        TCoordinatesKind kind;
        // SetVec4 forces w to 1 for a point and 0 for a vector, and leaves it alone for the
        // unknown kind. Writing w by itself, RawSet and Assign take w as given, so a point can end
        // up with w = 5 or 7.
        std::function<void(TGLCoordinates&)> op;
        TVector expected;
    };
    // Its w of 1 must arrive unchanged in a vector, which shows that Assign does not apply the
    // target's kind.
    const TGLCoordinates point(nullptr, {1, 2, 3, 1}, ckPoint);
    const Case cases[] = {
        {"Vec4 on point", ckPoint, [](TGLCoordinates& c) { c.SetVec4({1, 2, 3, 7}); }, {1, 2, 3, 1}},
        {"Vec4 on vector", ckVector, [](TGLCoordinates& c) { c.SetVec4({1, 2, 3, 7}); }, {1, 2, 3, 0}},
        {"Vec4 on unknown", ckUnknown, [](TGLCoordinates& c) { c.SetVec4({1, 2, 3, 7}); }, {1, 2, 3, 7}},
        {"W on point", ckPoint, [](TGLCoordinates& c) { c.SetW(5); }, {9, 9, 9, 5}},
        {"W on vector", ckVector, [](TGLCoordinates& c) { c.SetComponent(3, 5); }, {9, 9, 9, 5}},
        {"Y on point", ckPoint, [](TGLCoordinates& c) { c.SetY(-1); }, {9, -1, 9, 9}},
        {"RawSet on point", ckPoint, [](TGLCoordinates& c) { c.RawSet({1, 2, 3, 7}); }, {1, 2, 3, 7}},
        {"RawSet on vector", ckVector, [](TGLCoordinates& c) { c.RawSet({1, 2, 3, 7}); }, {1, 2, 3, 7}},
        {"AssignPoint on point", ckPoint, [](TGLCoordinates& c) { c.AssignPoint(1, 2, 3); }, {1, 2, 3, 1}},
        {"AssignPoint on unknown", ckUnknown, [](TGLCoordinates& c) { c.AssignPoint(1, 2, 3); }, {1, 2, 3, 1}},
        {"AssignDirection on vector", ckVector, [](TGLCoordinates& c) { c.AssignDirection(1, 2, 3); }, {1, 2, 3, 0}},
        {"AssignDirection on unknown", ckUnknown, [](TGLCoordinates& c) { c.AssignDirection(1, 2, 3); },
         {1, 2, 3, 0}},
        {"AssignVec4 on vector", ckVector, [](TGLCoordinates& c) { c.AssignVec4(1, 2, 3, 7); }, {1, 2, 3, 7}},
        {"AssignVec4 on unknown", ckUnknown, [](TGLCoordinates& c) { c.AssignVec4(1, 2, 3, 7); }, {1, 2, 3, 7}},
        {"Assign point into vector", ckVector, [&](TGLCoordinates& c) { c.Assign(&point); }, {1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        // Starting with 9 in each component makes those an operation leaves alone visible, as in
        // {9, -1, 9, 9} after SetY(-1).
        TGLCoordinates coords(nullptr, {9, 9, 9, 9}, c.kind);
        c.op(coords);
        EXPECT_TRUE(BitEqual(coords.Vec4(), c.expected)) << c.name << ": " << Str(coords.Vec4());
        // No operation may change the kind, not even an Assign from coordinates of another kind.
        EXPECT_EQ(coords.Kind(), c.kind) << c.name;
    }
}

TEST(Coordinates, AssignmentsAgainstTheKindFailAndChangeNothing)
{
    struct Case {
        const char* name;
        TCoordinatesKind kind;
        // Each operation is forbidden for its kind: a point assignment on a vector, a direction on
        // a point, and free four-component values on a point.
        std::function<void(TGLCoordinates&)> op;
    };
    const Case cases[] = {
        {"AssignPoint on vector", ckVector, [](TGLCoordinates& c) { c.AssignPoint(1, 2, 3); }},
        {"AssignDirection on point", ckPoint, [](TGLCoordinates& c) { c.AssignDirection(1, 2, 3); }},
        {"AssignVec4 on point", ckPoint, [](TGLCoordinates& c) { c.AssignVec4(1, 2, 3, 4); }},
    };
    for (const Case& c : cases) {
        TProbeCoordsOwner sceneObject(nullptr);
        const TVector before{9, 9, 9, 9};
        TGLCoordinates coords(&sceneObject, before, c.kind);
        try {
            c.op(coords);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const EAssertionFailed& e) {
            // A find that must succeed at position 0 tests the start of the message only, so the
            // line number after it may change freely.
            EXPECT_EQ(e.Message().rfind("Assertion failure (GLMisc.cpp, line ", 0), 0u) << e.Message();
        }
        // The kind is checked before anything is written, so the old value stays and the owner
        // hears nothing.
        EXPECT_TRUE(BitEqual(coords.Vec4(), before)) << c.name;
        EXPECT_TRUE(sceneObject.modified.empty()) << c.name;
    }
}

TEST(Coordinates, ArithmeticOperations)
{
    TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckUnknown);
    // Adds the factor times the vector to all four components: (1, 2, 3, 1) + 2 * (1, -1, 0.5, 2)
    // = (3, 0, 4, 5).
    c.AddScaled({1, -1, 0.5f, 2}, 2);
    ExpectNear(c.Vec4(), TVector{3, 0, 4, 5}, 1e-6f);
    // Only x, y and z count: the root of 9 + 0 + 16 is 5, and the w of 5 is left out.
    EXPECT_FLOAT_EQ(c.LengthXYZ(), 5);
    // Divides x, y and z by the length 5 and sets w to 0, so the old w of 5 does not survive.
    c.MakeUnit();
    ExpectNear(c.Vec4(), TVector{0.6f, 0, 0.8f, 0}, 1e-6f);
    EXPECT_TRUE(c.SameAs(c.Vec4()));
}

TEST(Coordinates, TurnAboutTurnsByTheNegativeAngle)
{
    const float quarter = static_cast<float>(M_PI / 2);
    struct Case {
        // The axis is given with any length: (0, 3, 0) turns exactly as (0, 1, 0) would, since
        // only its direction counts.
        TVector start, axis;
        float angle;
        TVector expected;
    } cases[] = {
        // Clockwise seen from the tip of +Z: +X goes to -Y.
        {{1, 0, 0, 0}, {0, 0, 1, 0}, quarter, {0, -1, 0, 0}},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, quarter, {1, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 1, 0}, -quarter, {0, 1, 0, 0}},
        // Direction (0, 0, 1) turned about the up axis goes to -X; the axis need not be unit.
        {{0, 0, 1, 0}, {0, 3, 0, 0}, quarter, {-1, 0, 0, 0}},
        // A point keeps its w.
        {{0, 0, 2, 1}, {1, 0, 0, 0}, quarter, {0, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        // The unknown kind lets the table give w freely, so the w of 0 or 1 seen afterwards is the
        // one that went in.
        TGLCoordinates coords(nullptr, c.start, ckUnknown);
        coords.TurnAbout(c.axis, c.angle);
        ExpectNear(coords.Vec4(), c.expected, 1e-6f);
    }
}

TEST(Coordinates, SameAsIsBitExact)
{
    const TGLCoordinates c(nullptr, {0, 0, 0, 1}, ckPoint);
    EXPECT_TRUE(c.SameAs({0, 0, 0, 1}));
    // Zero and minus zero are equal as numbers but differ in the sign bit, so a bitwise comparison
    // tells them apart.
    EXPECT_FALSE(c.SameAs({-0.0f, 0, 0, 1}));
    // 1.0000001f is the next float above 1, so a single differing bit is enough and no tolerance
    // is applied.
    EXPECT_FALSE(c.SameAs({0, 0, 0, 1.0000001f}));
}

TEST(Coordinates, DataAddressStaysWithTheObject)
{
    TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckPoint);
    // Callers may hold this pointer across writes. Both setters below must store into the same
    // array instead of replacing it, and the pointer must show the latest values.
    const float* address = c.DataAddress();
    c.SetVec4({4, 5, 6, 0});
    c.RawSet({7, 8, 9, 2});
    EXPECT_EQ(c.DataAddress(), address);
    EXPECT_EQ(address[0], 7);
    // RawSet ignores the point kind, so w is the 2 it was given and not 1.
    EXPECT_EQ(address[3], 2);
}

TEST(Coordinates, AssignCopiesValueButNotKindAndRejectsOtherSources)
{
    const TGLCoordinates source(nullptr, {1, 2, 3, 7}, ckUnknown);
    // A derived class is used as the target so that the error text below shows the actual class,
    // TGLCoordinates4, and not the base class.
    TGLCoordinates4 target(nullptr, {0, 0, 0, 1}, ckPoint);
    target.Assign(&source);
    // The w of 7 comes over untouched although the target is a point, and the target stays a
    // point.
    EXPECT_TRUE(BitEqual(target.Vec4(), {1, 2, 3, 7}));
    EXPECT_EQ(target.Kind(), ckPoint);

    TComponent stranger(nullptr);
    ExpectRaises<EConvertAssign>([&] { target.Assign(&stranger); },
                                 "Cannot assign a TComponent to a TGLCoordinates4");
}

TEST(Coordinates, StreamsAsSixteenLittleEndianBytes)
{
    // The bytes follow the IEEE single format, lowest byte first: 40 is 0x42200000 and becomes 00
    // 00 20 42, and 3 is 0x40400000 and becomes 00 00 40 40.
    struct Case {
        TVector value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0, 1, -4.371139e-8f, 0},
         {0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f, 0x2e, 0xbd, 0x3b, 0xb3, 0, 0, 0, 0}},
        // Written even when all zero.
        {{0, 0, 0, 0}, std::vector<uint8_t>(16, 0)},
        {{40, 3, 0, 1},
         {0x00, 0x00, 0x20, 0x42, 0x00, 0x00, 0x40, 0x40, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f}},
    };
    for (const Case& c : cases) {
        TGLCoordinates out(nullptr, c.value, ckUnknown);
        const TPropertyBlobs blobs = out.WriteBinaryProperties();
        // One blob named "Coordinates" and nothing else is written, even for a value of four
        // zeros.
        ASSERT_EQ(blobs.size(), 1u);
        ASSERT_EQ(blobs.count("Coordinates"), 1u);
        EXPECT_EQ(blobs.at("Coordinates"), c.bytes) << Str(c.value);

        TProbeComponent owner(nullptr, nullptr);
        // The reader is a point holding other values. Data with w = 0 must still come back bit for
        // bit, so reading does not apply the kind rule either.
        TGLCoordinates in(&owner, {5, 5, 5, 5}, ckPoint);
        in.ReadBinaryProperties(blobs);
        EXPECT_TRUE(BitEqual(in.Vec4(), c.value)) << Str(in.Vec4());
        EXPECT_EQ(in.WriteBinaryProperties(), blobs);
        // Loading is not an edit, so the owner hears nothing.
        EXPECT_TRUE(owner.senders.empty());
    }
}

TEST(Coordinates, ReadingDataOfAnotherLengthFails)
{
    // Twelve bytes would be three floats and 32 two whole vectors. Neither is taken as a partial
    // or repeated value; only 16 bytes are valid.
    for (size_t size : {0u, 12u, 15u, 17u, 32u}) {
        TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckPoint);
        try {
            c.ReadBinaryProperties({{"Coordinates", std::vector<uint8_t>(size, 0x41)}});
            ADD_FAILURE() << size << " bytes were accepted";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("Coordinates"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(std::to_string(size) + " bytes"), std::string::npos) << e.Message();
        }
        // The value must be untouched after the failure. The filler 0x41 would read as about
        // 12.08, so a partial write would be noticed.
        EXPECT_TRUE(BitEqual(c.Vec4(), {1, 2, 3, 1})) << size;
    }
}

namespace {

// Node list owned by a probe, filled without signals.
struct NodesFixture {
    // Declared before the node list, so it exists when the list takes its address and is destroyed
    // only after the list.
    TProbeComponent owner{nullptr, nullptr};
    TGLNodes nodes{&owner};

    void Fill(const std::vector<TAffineVector>& points)
    {
        // The bracket turns the many changes of filling into one signal at EndUpdate. That signal
        // is then cleared, so a test starts counting from zero.
        nodes.BeginUpdate();
        for (const TAffineVector& p : points) {
            TGLNode* n = nodes.Add();
            n->SetX(p[0]);
            n->SetY(p[1]);
            n->SetZ(p[2]);
        }
        nodes.EndUpdate();
        owner.senders.clear();
    }
};

} // namespace

TEST(Nodes, DisplayNameShowsFourDecimals)
{
    TGLNodes nodes(nullptr);
    TGLNode* n = nodes.Add();
    n->SetX(1);
    n->SetY(-2.5f);
    // A third has no end in decimals, which shows that the text is cut to four places: 0.3333.
    n->SetZ(1.0f / 3);
    EXPECT_EQ(n->DisplayName(), "1.0000; -2.5000; 0.3333");
}

TEST(Nodes, EachChangeSignalsTheOwnerOnceWithTheListAsSender)
{
    struct Case {
        const char* name;
        std::function<void(TGLNodes&)> op;
    };
    const Case cases[] = {
        {"SetX", [](TGLNodes& n) { n.Items(1)->SetX(4); }},
        {"SetComponent", [](TGLNodes& n) { n.Items(0)->SetComponent(2, 4); }},
        {"Add", [](TGLNodes& n) { n.Add(); }},
        {"Insert", [](TGLNodes& n) { n.Insert(1); }},
        {"Delete", [](TGLNodes& n) { n.Delete(0); }},
        {"Clear", [](TGLNodes& n) { n.Clear(); }},
        {"bracket with several edits",
         [](TGLNodes& n) {
             // Brackets nest: the inner EndUpdate must stay silent, and only the outer one
             // signals. SetX, Add, SetY and Delete together give a single signal.
             n.BeginUpdate();
             n.Items(0)->SetX(7);
             n.BeginUpdate();
             n.Add()->SetY(3);
             n.EndUpdate();
             n.Delete(1);
             n.EndUpdate();
         }},
        {"Assign",
         [](TGLNodes& n) {
             // The source has no owner, so filling it adds nothing to the count. Replacing three
             // nodes by one in the target signals once, not once per node.
             TGLNodes source(nullptr);
             source.Add()->SetX(1);
             n.Assign(&source);
         }},
    };
    for (const Case& c : cases) {
        NodesFixture f;
        // Three nodes make each index used in the table valid before the operation runs.
        f.Fill({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        c.op(f.nodes);
        ASSERT_EQ(f.owner.senders.size(), 1u) << c.name;
        // The sender is the list even when a single node was edited, so an owner cannot tell from
        // it which node changed.
        EXPECT_EQ(f.owner.senders[0], &f.nodes) << c.name;
    }
}

TEST(Nodes, OpenBracketHoldsSignalsBack)
{
    NodesFixture f;
    f.Fill({{1, 2, 3}});
    f.nodes.BeginUpdate();
    f.nodes.Items(0)->SetX(2);
    f.nodes.Add();
    // Both edits are held back while the bracket is open, and they come out as one signal at
    // EndUpdate.
    EXPECT_TRUE(f.owner.senders.empty());
    f.nodes.EndUpdate();
    EXPECT_EQ(f.owner.senders.size(), 1u);
    // Closing a bracket that was never opened is an assertion failure, so the count of open
    // brackets cannot fall below zero.
    ExpectRaises<EAssertionFailed>([&] { f.nodes.EndUpdate(); }, "Assertion failure");
}

TEST(Nodes, ListOperationsKeepOrderAndOwnership)
{
    NodesFixture f;
    f.Fill({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // The x values are now 1, 9, 2, 3. After Delete(0) below they are 9, 2, 3, which is why index
    // 2 holds 3.
    TGLNode* inserted = f.nodes.Insert(1);
    inserted->SetX(9);
    ASSERT_EQ(f.nodes.Count(), 4);
    EXPECT_EQ(f.nodes.Items(1), inserted);
    EXPECT_EQ(inserted->Index(), 1);
    EXPECT_EQ(inserted->Collection(), &f.nodes);
    // The ID finds the same node again no matter where it stands in the list.
    EXPECT_EQ(f.nodes.FindItemID(inserted->ID()), inserted);
    f.nodes.Delete(0);
    EXPECT_EQ(f.nodes.Items(0)->X(), 9);
    EXPECT_EQ(f.nodes.Items(2)->X(), 3);
    EXPECT_EQ(f.nodes.GetOwner(), &f.owner);
    EXPECT_EQ(inserted->GetOwner(), &f.nodes);
    // Three nodes are left, so 3 is the first index past the end for Items and Delete. For Insert
    // the failing index is 4, one further on.
    for (int bad : {-1, 3}) {
        try {
            f.nodes.Items(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", bad));
        }
    }
    ExpectRaises<EListError>([&] { f.nodes.Insert(4); }, "List index out of bounds (4)");
    ExpectRaises<EListError>([&] { f.nodes.Delete(3); }, "List index out of bounds (3)");
}

TEST(Nodes, AssignCopiesAllFourComponents)
{
    TGLNodes source(nullptr);
    TGLNode* n = source.Add();
    n->SetComponent(0, 1);
    n->SetComponent(1, 2);
    n->SetComponent(2, 3);
    // Nodes carry a fourth component as well. It is given its own value here so that a copy of
    // only x, y and z would fail.
    n->SetComponent(3, 4);
    source.Add()->SetY(-1);
    TGLNodes target(nullptr);
    // The target starts with more nodes than the source, so Assign has to drop one as well as
    // overwrite the others.
    target.Add();
    target.Add();
    target.Add();
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_TRUE(BitEqual(target.Items(0)->Vec4(), {1, 2, 3, 4}));
    // Only y was set on this node, so the zeros around it show that a new node starts with all
    // four components at 0.
    EXPECT_TRUE(BitEqual(target.Items(1)->Vec4(), {0, -1, 0, 0}));
    // The nodes are copies: the target has objects of its own and does not share those of the
    // source.
    EXPECT_NE(target.Items(0), source.Items(0));

    // Plain coordinates are refused as a source for a node even though they hold the same four
    // numbers.
    TGLCoordinates notANode(nullptr, {0, 0, 0, 0}, ckUnknown);
    ExpectRaises<EConvertAssign>([&] { target.Items(0)->Assign(&notANode); },
                                 "Cannot assign a TGLCoordinates to a TGLNode");
}

TEST(Nodes, NormalOfTheFirstThreeNodes)
{
    struct Case {
        std::vector<TAffineVector> points;
        // The unit normal of the first three nodes. (2, 0, 0) cross (0, 3, 0) is (0, 0, 6), which
        // becomes (0, 0, 1); swapping the two nodes turns it round. With fewer than three nodes it
        // is the zero vector.
        TAffineVector expected;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        {{}, {0, 0, 0}},
        {{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {0, 0, 1}},
        {{{0, 0, 0}, {0, 3, 0}, {2, 0, 0}, {5, 5, 5}}, {0, 0, -1}},
        {{{1, 1, 1}, {1, 1, 4}, {1, 5, 1}}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fourth node such as (5, 5, 5) lies off the plane of the others and must not affect the
        // result.
        NodesFixture f;
        f.Fill(c.points);
        const TAffineVector n = f.nodes.NodesNormal();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(n[i], c.expected[i], 1e-6f) << c.points.size() << " nodes";
    }
}

TEST(Nodes, SplinePassesThroughItsNodesSmoothly)
{
    NodesFixture f;
    const std::vector<TAffineVector> points{{0, 0, 0}, {1, 2, -1}, {3, -1, 0}, {4, 4, 2}, {2, 5, 1}};
    f.Fill(points);
    const std::unique_ptr<TCubicSpline> spline = f.nodes.NodesSpline();
    ASSERT_EQ(spline->PointCount(), 5);
    for (size_t k = 0; k < points.size(); ++k) {
        // The spline parameter counts nodes, so t = 2 is exactly the third node and t = 2.5 lies
        // between it and the fourth.
        const TAffineVector p = V3Make(spline->Value(static_cast<double>(k)));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], points[k][i], 1e-5f) << "knot " << k;
    }
    // Same slope on both sides of each inner knot.
    const double h = 1e-3;
    // Compares the slope just before and just after each inner knot. Both are differences over a
    // small step h, so they agree only roughly even on a smooth curve, hence the wide tolerance.
    for (int k = 1; k < 4; ++k) {
        const TAffineVector before = V3Make(spline->Value(k - h)), at = V3Make(spline->Value(k)),
                            after = V3Make(spline->Value(k + h));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR((at[i] - before[i]) / h, (after[i] - at[i]) / h, 0.05) << "knot " << k;
    }
}

TEST(Nodes, SplineThroughEvenlySpacedCollinearNodesIsTheLine)
{
    // Two nodes are the fewest that make a line, and three give the first inner knot; six cover a
    // longer list.
    for (size_t count : {2u, 3u, 6u}) {
        NodesFixture f;
        std::vector<TAffineVector> points;
        for (size_t k = 0; k < count; ++k)
            points.push_back({2.0f * k, 1.0f - k, 0.5f});
        f.Fill(points);
        const std::unique_ptr<TCubicSpline> spline = f.nodes.NodesSpline();
        // The step 0.125 is exact in binary, so t has no rounding error and reaches the last node
        // itself.
        for (double t = 0; t <= count - 1; t += 0.125) {
            const TAffineVector p = V3Make(spline->Value(t));
            EXPECT_NEAR(p[0], 2 * t, 1e-5) << count << " nodes, t " << t;
            EXPECT_NEAR(p[1], 1 - t, 1e-5) << count << " nodes, t " << t;
            EXPECT_NEAR(p[2], 0.5, 1e-6) << count << " nodes, t " << t;
        }
    }
}

namespace {

// Collects the tessellator's output as triangles.
class TRecordingSink : public TTessellationSink {
public:
    void Normal(const TAffineVector& n) override { normals.push_back(n); }
    void BeginPrimitive(unsigned mode) override
    {
        // Primitives may not nest: each one has to be closed before the next begins. The vertices
        // of the previous one are dropped here, while finished triangles are kept.
        ASSERT_FALSE(open);
        open = true;
        mode_ = mode;
        strip.clear();
    }
    void Vertex(const TAffineVectorD& v) override
    {
        ASSERT_TRUE(open);
        vertices.push_back(v);
        // Keeps the vertices of the current primitive, because a fan or strip reuses earlier ones.
        // A fan takes the first vertex and the last two, and separate triangles take three new
        // ones each time.
        strip.push_back(v);
        const size_t n = strip.size();
        if (mode_ == GL_TRIANGLES && n % 3 == 0)
            triangles.push_back({strip[n - 3], strip[n - 2], strip[n - 1]});
        else if (mode_ == GL_TRIANGLE_FAN && n >= 3)
            triangles.push_back({strip[0], strip[n - 2], strip[n - 1]});
        else if (mode_ == GL_TRIANGLE_STRIP && n >= 3) {
            // In a strip every second triangle is wound the other way, so its first two vertices
            // are swapped. With n = 3 it is vertices 0, 1, 2 and with n = 4 it is 2, 1, 3, which
            // keeps the sign of the area the same.
            if (n % 2 == 1)
                triangles.push_back({strip[n - 3], strip[n - 2], strip[n - 1]});
            else
                triangles.push_back({strip[n - 2], strip[n - 3], strip[n - 1]});
        }
    }
    void EndPrimitive() override
    {
        ASSERT_TRUE(open);
        open = false;
    }

    // Signed area in the XY plane, positive counter-clockwise.
    double SignedArea() const
    {
        // Adds half the cross product of two edges per triangle. A triangle wound the wrong way
        // subtracts, so the total matches the polygon only if all parts are wound alike and cover
        // it once.
        double sum = 0;
        for (const auto& t : triangles)
            sum += ((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) / 2;
        return sum;
    }

    std::vector<TAffineVector> normals;
    std::vector<TAffineVectorD> vertices;
    std::vector<std::array<TAffineVectorD, 3>> triangles;
    bool open = false;

private:
    unsigned mode_ = 0;
    std::vector<TAffineVectorD> strip;
};

// An L of area 3, counter-clockwise, with one reflex corner.
const std::vector<TAffineVector> kLShape{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

} // namespace

TEST(Nodes, TessellateFillsAConcavePolygon)
{
    struct Case {
        const char* name;
        bool invert;
        const TAffineVector* normal;
        double signedArea;
    };
    // Also serves as the value compared with the normal the sink receives.
    const TAffineVector up{0, 0, 1};
    const Case cases[] = {
        {"as given", false, nullptr, 3},
        {"inverted", true, nullptr, -3},
        {"with normal", false, &up, 3},
    };
    for (const Case& c : cases) {
        NodesFixture f;
        f.Fill(kLShape);
        TRecordingSink sink;
        // One division means the nodes themselves are the outline, with no points of the spline in
        // between.
        f.nodes.NodesTessellate(false, c.normal, 1, c.invert, &sink);
        EXPECT_FALSE(sink.open) << c.name;
        // Six corners give 6 - 2 = 4 triangles, whichever way they are wound.
        EXPECT_EQ(sink.triangles.size(), kLShape.size() - 2) << c.name;
        // Inverting turns the winding of the triangles round, so the same area of 3 appears as -3.
        EXPECT_NEAR(sink.SignedArea(), c.signedArea, 1e-9) << c.name;
        for (const TAffineVectorD& v : sink.vertices) {
            bool isNode = false;
            // No edges cross in the L, so each output vertex must be one of the nodes. Exact
            // comparison works because a float keeps its value when widened to double.
            for (const TAffineVector& p : kLShape)
                isNode = isNode || (v[0] == p[0] && v[1] == p[1] && v[2] == p[2]);
            EXPECT_TRUE(isNode) << c.name << ": vertex " << v[0] << ", " << v[1];
        }
        // The normal is sent once for the whole polygon, and not at all when none is given.
        ASSERT_EQ(sink.normals.size(), c.normal ? 1u : 0u) << c.name;
        if (c.normal) {
            EXPECT_EQ(sink.normals[0], up);
        }
    }
}

TEST(Nodes, TessellateCombinesCrossingEdges)
{
    // A bow tie: the two edges that cross meet at (1, 1), which the tessellator adds.
    NodesFixture f;
    // The outline is two triangles that touch at the crossing, each with a base of 2 and a height
    // of 1. Their areas of 1 add up to the 2 checked below.
    f.Fill({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
    TRecordingSink sink;
    f.nodes.NodesTessellate(false, nullptr, 1, false, &sink);
    EXPECT_EQ(sink.triangles.size(), 2u);
    double area = 0;
    // Uses absolute areas, so the result does not depend on how the two halves are wound.
    for (const auto& t : sink.triangles)
        area += std::fabs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) / 2;
    EXPECT_NEAR(area, 2, 1e-9);
    bool sawCrossing = false;
    // The crossing point is calculated, not copied from a node, so a tiny tolerance is allowed.
    for (const TAffineVectorD& v : sink.vertices)
        sawCrossing = sawCrossing || (std::fabs(v[0] - 1) < 1e-12 && std::fabs(v[1] - 1) < 1e-12);
    EXPECT_TRUE(sawCrossing);
}

TEST(Nodes, TessellateSamplesTheSplineWhenDivided)
{
    NodesFixture f;
    const std::vector<TAffineVector> points{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    f.Fill(points);
    const int divisions = 4;
    const std::unique_ptr<TCubicSpline> spline = f.nodes.NodesSpline();
    TRecordingSink sink;
    f.nodes.NodesTessellate(true, nullptr, divisions, false, &sink);
    // Four nodes have three gaps of 4 steps each, plus the last node: 3 * 4 + 1 = 13 samples,
    // which give 11 triangles.
    const size_t samples = (points.size() - 1) * divisions + 1;
    EXPECT_EQ(sink.triangles.size(), samples - 2);
    for (const TAffineVectorD& v : sink.vertices) {
        bool onSpline = false;
        for (size_t i = 0; i < samples; ++i) {
            // The samples lie at t = i / 4. Evaluating the same spline at the same parameters
            // gives the same numbers, so the comparison can be exact.
            const TAffineVector s = V3Make(spline->Value(static_cast<double>(i) / divisions));
            onSpline = onSpline || (v[0] == s[0] && v[1] == s[1] && v[2] == s[2]);
        }
        EXPECT_TRUE(onSpline) << v[0] << ", " << v[1];
    }
    // The nodes run counter-clockwise, and the sampled outline must keep that direction. Its exact
    // area depends on the spline, so only the sign is checked.
    EXPECT_GT(sink.SignedArea(), 0);
}

TEST(Nodes, TessellateDrawsNothingBelowThreeNodes)
{
    for (size_t count : {0u, 1u, 2u}) {
        NodesFixture f;
        f.Fill(std::vector<TAffineVector>(kLShape.begin(), kLShape.begin() + static_cast<long>(count)));
        TRecordingSink sink;
        const TAffineVector up{0, 0, 1};
        f.nodes.NodesTessellate(false, &up, 1, false, &sink);
        EXPECT_TRUE(sink.vertices.empty()) << count;
        // A normal is passed in, yet it must not be sent either: with too few nodes the sink hears
        // nothing at all.
        EXPECT_TRUE(sink.normals.empty()) << count;
    }
}
