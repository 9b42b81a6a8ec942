/*
 * Exercises the scene graph through its public calls: object frames and cached matrices, change
 * signals, tree ownership, light slots, progress, ray casts, buffer settings, and the streaming
 * and copying of objects. Tests that need a tree share a fixture holding one scene and one
 * registered buffer, whose change handler counts the signals that arrive. Since a change is
 * signalled once until the stale data is rebuilt, tests that count signals often read a matrix
 * first and then clear the counter. Destruction is followed through probe objects that add to a
 * counter when they die. The streaming tests need their item classes registered by name before
 * data is read back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLSceneBehaviours.h"
#include "GLSceneBuffer.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

// Item classes are found by their class names, so these live outside any namespace.
class TTestBehaviour : public TGLBehaviour {
public:
    std::string FriendlyName() const override { return "Test behaviour"; }
    // Adds up the time handed in, so a test can tell that a behaviour recreated from a stream is
    // really driven by its object.
    void DoProgress(const TProgressInfo& info) override { steps += info.deltaTime; }
    double steps = 0;
};

// Needs no members of its own: it serves as an item of the effects kind that can be registered,
// streamed, and offered to the wrong collection.
class TTestEffect : public TGLObjectPostEffect {};

namespace {

// A scene with one buffer registered, counting the change signals that reach it.
class SceneFixture : public ::testing::Test {
protected:
    // The handler captures this fixture, so it must not fire after the fixture is gone.
    // Registering the buffer adds no signal of its own, as the test of the scene defaults shows by
    // expecting exactly four for its four setter calls.
    void SetUp() override
    {
        scene = std::make_unique<TGLScene>(nullptr);
        buffer = std::make_unique<TGLSceneBuffer>(nullptr);
        buffer->OnChange = [this](TObject*) { ++signals; };
        scene->AddBuffer(buffer.get());
    }
    void TearDown() override
    {
        // The scene was handed a plain pointer to the buffer, so it goes while the buffer still
        // exists. Left to the members' own destruction the order would be the reverse, because the
        // buffer is declared last.
        scene.reset();
        buffer.reset();
    }
    // Puts the object under the given parent, or under the scene's object root when there is none.
    // The returned pointer is borrowed: the tree owns the object, and a test that deletes it must
    // not use the pointer again.
    TGLSceneObject* AddObject(TGLBaseSceneObject* parent = nullptr, const std::string& name = "")
    {
        auto* o = &(parent ? parent : scene->ObjectRoot())->AddNewChild<TGLSceneObject>();
        o->SetName(name);
        return o;
    }

    std::unique_ptr<TGLScene> scene;
    std::unique_ptr<TGLSceneBuffer> buffer;
    // Tests that care about an exact number set this back to zero after their preparations,
    // because creating and changing objects may signal too.
    int signals = 0;
};

// Compares element by element with an absolute tolerance, so the tolerance does not grow with
// large values. A tolerance of 0 demands equal elements.
bool MatricesNear(const TMatrix& a, const TMatrix& b, float eps = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > eps)
                return false;
    return true;
}

// Frames.

TEST(SceneObjectFrame, DefaultsAndLocalMatrixRows)
{
    TGLSceneObject o(nullptr);
    o.Position()->AssignPoint(1, 2, 3);
    o.Scale()->AssignVec4(2, 3, 4, 0);
    const TMatrix& m = o.LocalMatrix();
    // right = up x direction = (1, 0, 0), each row scaled by its axis' scale.
    ExpectNear(m[0], TVector{2, 0, 0, 0}, 1e-6f);
    // A new object has up (0, 1, 0) and direction (0, 0, 1). Row 1 is therefore up times 3, row 2
    // direction times 4, and row 3 the position with w = 1.
    ExpectNear(m[1], TVector{0, 3, 0, 0}, 1e-6f);
    ExpectNear(m[2], TVector{0, 0, 4, 0}, 1e-6f);
    ExpectNear(m[3], TVector{1, 2, 3, 1}, 1e-6f);
    // Reading the matrix has rebuilt it and cleared its change flag. Later tests rely on this to
    // make an object ready to signal again.
    EXPECT_FALSE(o.Changes().Contains(chLocalMatrix));
}

TEST_F(SceneFixture, NestedAbsoluteAndInverseMatrices)
{
    auto* parent = AddObject();
    auto* child = AddObject(parent);
    parent->Position()->AssignPoint(10, 0, 0);
    parent->Turn(90);
    child->Position()->AssignPoint(0, 0, 2);

    // A direct child of a root: its local matrix is its absolute one.
    EXPECT_TRUE(MatricesNear(parent->AbsoluteMatrix(), parent->LocalMatrix(), 0));
    // Points are row vectors here, so the object's own matrix comes first and the parent's second.
    // Swapping the factors would apply the parent's turn before the child's offset.
    EXPECT_TRUE(MatricesNear(child->AbsoluteMatrix(), MatMul(child->LocalMatrix(), parent->AbsoluteMatrix())));
    // The child sits 2 along the parent's turned forward axis (-x).
    ExpectNear(child->AbsolutePosition(), TVector{8, 0, 0, 1}, 1e-5f);

    struct Case {
        TVector scale;
    };
    // The uneven scale matters: an inverse that merely transposed the rotation part would pass
    // with scale 1 but fail with 2, 0.5 and 3.
    for (const Case& c : {Case{{1, 1, 1, 0}}, Case{{2, 0.5f, 3, 0}}}) {
        child->Scale()->SetVec4(c.scale);
        EXPECT_TRUE(MatricesNear(MatMul(child->AbsoluteMatrix(), child->InvAbsoluteMatrix()), IdentityMatrix, 1e-4f))
            << "scale " << c.scale[0] << " " << c.scale[1] << " " << c.scale[2];
    }

    // Moving the parent moves the child; the caches follow.
    parent->Position()->AssignPoint(0, 5, 0);
    // The parent keeps its turn, so the child's offset of 2 still points along -x: (0, 5, 0) plus
    // (-2, 0, 0). The scale left on the child by the loop does not move its own origin.
    ExpectNear(child->AbsolutePosition(), TVector{-2, 5, 0, 1}, 1e-5f);
    // An object's own position, taken into its own space, is the origin. This fails if the inverse
    // is left over from before the parent moved.
    ExpectNear(V4Transform(child->AbsolutePosition(), child->InvAbsoluteMatrix()), TVector{0, 0, 0, 1}, 1e-5f);
}

TEST_F(SceneFixture, TransformationChangedSignalsOnceUntilRebuilt)
{
    auto* o = AddObject();
    // Rebuilds the matrix so that the next move is a fresh change. If it were still stale, a move
    // could go by without a signal.
    o->LocalMatrix();
    signals = 0;
    o->Position()->AssignPoint(1, 0, 0);
    o->Position()->AssignPoint(2, 0, 0);
    EXPECT_EQ(signals, 1);
    // The second move was silent because the matrix was still stale from the first. Reading it
    // here arms the signal again, so the third move brings the count to 2.
    o->LocalMatrix();
    o->Position()->AssignPoint(3, 0, 0);
    EXPECT_EQ(signals, 2);
}

TEST(SceneObjectFrame, SlideMoveAndTurn)
{
    TGLSceneObject o(nullptr);
    // Sliding goes along direction x up, which is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). That is
    // opposite to the right row of the matrix, up x direction, checked just below.
    o.Slide(1);
    ExpectNear(o.Position()->Vec4(), TVector{-1, 0, 0, 1}, 1e-6f);
    ExpectNear(o.LocalMatrix()[0], TVector{1, 0, 0, 0}, 1e-6f);

    TGLSceneObject t(nullptr);
    // Turn(90) takes the direction from +z to -x, while SetTurnAngle(90) in the next test takes it
    // to +x. The two calls rotate in opposite senses and cannot be swapped for one another.
    t.Turn(90);
    ExpectNear(t.Direction()->Vec4(), TVector{-1, 0, 0, 0}, 1e-5f);
    ExpectNear(t.Up()->Vec4(), TVector{0, 1, 0, 0}, 1e-5f);
    EXPECT_NEAR(t.TurnAngle(), -270, 1e-3);

    // Move follows the turned direction whatever the number of turns.
    TGLSceneObject m(nullptr);
    for (int i = 0; i < 3; ++i)
        m.Turn(30);
    // Copied before the move, so the expected position is worked out from the direction the object
    // had when it set off.
    const TVector d = m.Direction()->Vec4();
    m.Move(2);
    ExpectNear(m.Position()->Vec4(), TVector{2 * d[0], 2 * d[1], 2 * d[2], 1}, 1e-5f);
    EXPECT_NEAR(V4Length3(d), 1, 1e-5);
}

TEST(SceneObjectFrame, AngleSettersRotateByTheDifference)
{
    // Holds a setter and its getter as pointers to members of the base class, so one loop body can
    // run the same steps for all three angles.
    struct Case {
        const char* name;
        void (TGLBaseSceneObject::*set)(float);
        float (TGLBaseSceneObject::*get)() const;
        TVector direction;
        TVector up;
    };
    // At 90 degrees, pitch takes direction z to y and up y to -z. Turn takes direction z to x and
    // leaves up alone. Roll takes up y to -x and leaves direction alone.
    const Case cases[] = {
        // The stored demo frame of a pitched floor: direction (0, 1, 0), up (0, 0, -1).
        {"pitch", &TGLBaseSceneObject::SetPitchAngle, &TGLBaseSceneObject::PitchAngle, {0, 1, 0, 0}, {0, 0, -1, 0}},
        {"turn", &TGLBaseSceneObject::SetTurnAngle, &TGLBaseSceneObject::TurnAngle, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"roll", &TGLBaseSceneObject::SetRollAngle, &TGLBaseSceneObject::RollAngle, {0, 0, 1, 0}, {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSceneObject o(nullptr);
        (o.*c.set)(90);
        // The getter must give back exactly the number that was set, so the comparison has no
        // tolerance. The vectors come out of a rotation and are only compared closely.
        EXPECT_EQ((o.*c.get)(), 90);
        ExpectNear(o.Direction()->Vec4(), c.direction, 1e-5f);
        ExpectNear(o.Up()->Vec4(), c.up, 1e-5f);
        // The same value again turns nothing.
        (o.*c.set)(90);
        ExpectNear(o.Direction()->Vec4(), c.direction, 1e-5f);
        (o.*c.set)(0);
        // Going from 90 to 0 rotates by the difference, -90, and so returns to the default frame.
        // A setter that rotated by the new value itself would do nothing here.
        ExpectNear(o.Direction()->Vec4(), TVector{0, 0, 1, 0}, 1e-5f);
        ExpectNear(o.Up()->Vec4(), TVector{0, 1, 0, 0}, 1e-5f);
    }
    TGLSceneObject w(nullptr);
    // Angles beyond a full turn are wrapped on the way in: 370 - 360 = 10.
    w.SetPitchAngle(370);
    EXPECT_NEAR(w.PitchAngle(), 10, 1e-4);
}

TEST(SceneObjectFrame, ReorthonormalisationAndItsFallbacks)
{
    struct Case {
        const char* name;
        // Takes the object by its base type. The cases below are generic lambdas, which are
        // instantiated for that type when they are stored here.
        std::function<void(TGLBaseSceneObject&)> write;
        TVector direction;
        TVector up;
    };
    // The vector just written wins and the other one is bent to fit. For the oblique case, up (0,
    // 1, 1) becomes (0, 0.707, 0.707). Direction (0, 0, 1) loses its part along up, leaving (0,
    // -0.5, 0.5), which has unit form (0, -0.707, 0.707). When the two are parallel nothing is
    // left after that step, which is why a fallback axis is needed.
    const Case cases[] = {
        {"direction along up takes the z fallback", [](auto& o) { o.Direction()->AssignDirection(0, 1, 0); },
         {0, 1, 0, 0}, {0, 0, -1, 0}},
        {"up along direction takes the x fallback", [](auto& o) { o.Up()->AssignDirection(0, 0, 1); },
         {1, 0, 0, 0}, {0, 0, 1, 0}},
        {"zero direction becomes +z", [](auto& o) { o.Direction()->SetVec4({0, 0, 0, 0}); }, {0, 0, 1, 0},
         {0, 1, 0, 0}},
        {"zero up becomes +y", [](auto& o) { o.Up()->SetVec4({0, 0, 0, 0}); }, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {"direction is made unit", [](auto& o) { o.Direction()->AssignDirection(3, 0, 0); }, {1, 0, 0, 0},
         {0, 1, 0, 0}},
        {"oblique up bends direction", [](auto& o) { o.Up()->AssignDirection(0, 1, 1); },
         {0, -0.70710678f, 0.70710678f, 0}, {0, 0.70710678f, 0.70710678f, 0}},
        {"null property value is ignored",
         [](auto& o) {
             // This goes through the property setters instead of writing to the object's own
             // coordinates in place as the other cases do. A zero vector passed that way must
             // leave the frame as it was.
             TGLCoordinates zero(nullptr, {0, 0, 0, 0}, ckVector);
             o.SetDirection(&zero);
             o.SetUp(&zero);
         },
         {0, 0, 1, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSceneObject o(nullptr);
        c.write(o);
        ExpectNear(o.Direction()->Vec4(), c.direction, 1e-5f);
        ExpectNear(o.Up()->Vec4(), c.up, 1e-5f);
        // Whichever vector was written, and whichever fallback was taken, direction and up must
        // end at right angles, because the matrix rows are built from them.
        EXPECT_NEAR(V3Dot(o.Direction()->Affine(), o.Up()->Affine()), 0, 1e-6);
    }
}

TEST(SceneObjectFrame, AssignMatrixRecoversFrame)
{
    TGLSceneObject a(nullptr);
    a.Position()->AssignPoint(1, 2, 3);
    a.Turn(40);
    a.Scale()->AssignVec4(2, 3, 4, 0);
    TGLSceneObject b(nullptr);
    // The scale is present in the matrix as the length of its first three rows, so 2, 3 and 4 can
    // be recovered from it even after the turn of 40 degrees.
    b.AssignMatrix(a.LocalMatrix());
    EXPECT_TRUE(MatricesNear(b.LocalMatrix(), a.LocalMatrix()));
    ExpectNear(b.Scale()->Vec4(), TVector{2, 3, 4, 0}, 1e-5f);
    ExpectNear(b.Direction()->Vec4(), a.Direction()->Vec4(), 1e-5f);
}

// Change notification.

TEST_F(SceneFixture, UpdatesBatchSignalsAndUnbalancedEndFails)
{
    auto* o = AddObject();
    o->LocalMatrix();
    signals = 0;
    // Both property changes fall inside the bracket, so they reach the buffer as one signal when
    // the bracket closes.
    o->BeginUpdate();
    o->SetVisible(false);
    o->SetShowAxes(true);
    EXPECT_EQ(signals, 0);
    o->EndUpdate();
    EXPECT_EQ(signals, 1);
    ExpectRaises<EAssertionFailed>([&] { o->EndUpdate(); }, "Unbalanced Begin/EndUpdate");
    // The refused call must not leave the level at -1, or the next BeginUpdate would only bring it
    // back to 0 and its batch would not be held.
    EXPECT_EQ(o->UpdateLevel(), 0);

    // An open update on the scene also holds back the signals of objects in its tree: the count
    // stays at 1 until the scene's own EndUpdate raises it to 2.
    scene->BeginUpdate();
    o->SetVisible(true);
    EXPECT_EQ(signals, 1);
    scene->EndUpdate();
    EXPECT_EQ(signals, 2);
    ExpectRaises<EAssertionFailed>([&] { scene->EndUpdate(); }, "Assertion failure");
}

TEST_F(SceneFixture, StructureChangeSignalsOnceUnlessDrawnDirectly)
{
    auto* o = AddObject();
    TTestQuad* direct = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
    // Set before the counter is cleared, so a signal from this setter itself is not counted. An
    // object drawn directly has to pass its structure change on, even though the ordinary object
    // beside it stays silent.
    direct->SetDrawDirect(true);
    signals = 0;
    o->SignalStructureChange();
    o->SignalStructureChange();
    EXPECT_EQ(signals, 0) << "a new object's list is already stale";
    direct->SignalStructureChange();
    EXPECT_EQ(signals, 1);
}

TEST_F(SceneFixture, SceneDefaultsMapInheritedValues)
{
    EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(scene->VisibilityCulling(), vcNone);
    // Moves away from the default first. Otherwise setting the inherited value, which the scene
    // maps to that same default, would not show that the mapping takes place.
    scene->SetObjectsSorting(osNone);
    scene->SetObjectsSorting(osInherited);
    EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
    scene->SetVisibilityCulling(vcObjectBased);
    scene->SetVisibilityCulling(vcInherited);
    EXPECT_EQ(scene->VisibilityCulling(), vcNone);
    // Each of the four setter calls above changed the effective value, and each one signalled
    // once.
    EXPECT_EQ(signals, 4);
    EXPECT_EQ(scene->ObjectRoot()->Name(), "ObjectRoot");
    EXPECT_EQ(scene->CameraRoot()->Name(), "CameraRoot");
    ExpectRaises<EAssertionFailed>([] { TGLSceneRootObject root(nullptr); }, "Assertion failure");
}

// Tree.

TEST_F(SceneFixture, IndexAndInsertion)
{
    auto* root = scene->ObjectRoot();
    auto* a = AddObject(nullptr, "a");
    auto* b = AddObject(nullptr, "b");
    auto* c = AddObject(nullptr, "c");
    // Joins the children's names in tree order, so one string comparison checks both which
    // children are present and how they are arranged.
    auto names = [&](TGLBaseSceneObject* p) {
        std::string s;
        for (int i = 0; i < p->Count(); ++i)
            s += p->Children(i)->Name();
        return s;
    };
    EXPECT_EQ(c->Index(), 2);
    // Out-of-range positions are clamped, not refused: -5 puts c first and 99 puts it last.
    c->SetIndex(-5);
    EXPECT_EQ(names(root), "cab");
    c->SetIndex(99);
    EXPECT_EQ(names(root), "abc");
    // Inserting a child of another parent moves it.
    a->InsertChild(0, b);
    EXPECT_EQ(names(root), "ac");
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(b->Scene(), scene.get());
    // An object without a parent has no position to report, so the answer is -1.
    EXPECT_EQ(TGLSceneObject(nullptr).Index(), -1);
}

TEST_F(SceneFixture, RemoveChildKeepingChildrenAndOwnership)
{
    int destroyed = 0;
    auto* parent = AddObject(nullptr, "parent");
    // Without a component owner the tree is the only owner.
    auto* middle = new TDestructionProbe(nullptr);
    middle->Counter = &destroyed;
    parent->AddChild(middle);
    auto* leaf = new TDestructionProbe(nullptr);
    leaf->Counter = &destroyed;
    middle->AddChild(leaf);

    // With true as the second argument, the removed object's children move up to its former parent
    // instead of leaving with it. The object has no component owner, so ownership passes to the
    // caller through the returned pointer. The raw pointer stays usable only as long as that
    // result is held.
    std::unique_ptr<TGLBaseSceneObject> removed = parent->RemoveChild(middle, true);
    ASSERT_EQ(removed.get(), middle);
    EXPECT_EQ(middle->Parent(), nullptr);
    EXPECT_EQ(middle->Scene(), nullptr);
    EXPECT_EQ(middle->Count(), 0);
    ASSERT_EQ(parent->Count(), 1);
    EXPECT_EQ(parent->Children(0), leaf);
    removed.reset();
    // Only the middle object has died. The leaf now belongs to the parent and must not be taken
    // along.
    EXPECT_EQ(destroyed, 1);

    // Not a child: nothing.
    TGLSceneObject stranger(nullptr);
    // The stranger lives on the stack. Had it been returned as an owning pointer, the temporary
    // would have tried to delete it.
    EXPECT_EQ(parent->RemoveChild(&stranger, false), nullptr);
    EXPECT_EQ(parent->Count(), 1);

    // A child with a component owner stays with that owner.
    TComponent form(nullptr);
    auto* owned = new TDestructionProbe(&form);
    owned->Counter = &destroyed;
    parent->AddChild(owned);
    // A null result has two meanings: the object was not a child, or, as here, a component owner
    // keeps it. The unchanged component count and destruction counter tell that it is still alive.
    EXPECT_EQ(parent->RemoveChild(owned, false), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(SceneFixture, DestructionFreesSubtreeWhoeverGoesFirst)
{
    int destroyed = 0;
    {
        TComponent form(nullptr);
        auto* parent = new TDestructionProbe(&form);
        parent->Counter = &destroyed;
        scene->ObjectRoot()->AddChild(parent);
        auto* child = &parent->AddNewChild<TDestructionProbe>();
        child->Counter = &destroyed;
        // A new child takes over its parent's component owner, so the form lists it without being
        // named in the call.
        EXPECT_EQ(child->Owner(), &form);
        auto* free = &child->AddNewChild<TDestructionProbe>();
        free->Counter = &destroyed;
        // The owner frees the middle object first: it leaves its parent, its subtree goes.
        delete child;
        // Deleting the child took its own child with it, so two are gone. The form has dropped
        // both as well and lists only the parent.
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(parent->Count(), 0);
        EXPECT_EQ(form.ComponentCount(), 1);
        auto* last = &parent->AddNewChild<TDestructionProbe>();
        last->Counter = &destroyed;
    }
    // Closing the block destroyed the form, which freed the parent and its last child: 2 + 2 = 4.
    // They also left the scene's tree, so the root is empty.
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(scene->ObjectRoot()->Count(), 0);

    // Freeing the parent frees the children it owns.
    auto* p = AddObject();
    for (int i = 0; i < 3; ++i)
        p->AddNewChild<TDestructionProbe>().Counter = &destroyed;
    p->DeleteChildren();
    EXPECT_EQ(destroyed, 7);
    EXPECT_EQ(p->Count(), 0);
}

// The factory hands back the object it put last under the parent; the component owner is the
// parent's unless one is given, and the parent frees what it made either way.
TEST_F(SceneFixture, AddNewChildReturnsTheChildItMadeAndThatTheParentOwns)
{
    int destroyed = 0;
    TComponent form(nullptr);
    auto* parent = AddObject(nullptr, "parent");
    // An extra child put in first, so that the last child and the first child are different
    // objects in the checks below.
    parent->AddNewChild<TGLSceneObject>();

    struct TCase {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Their return
        // type is spelled out so that they return a reference to the child and not a copy.
        TDestructionProbe& (*make)(TGLBaseSceneObject& parent, TComponent& form);
        bool namedByForm;
    };
    const TCase cases[] = {
        {"the parent's component owner",
         [](TGLBaseSceneObject& p, TComponent&) -> TDestructionProbe& { return p.AddNewChild<TDestructionProbe>(); },
         false},
        {"a component owner given",
         [](TGLBaseSceneObject& p, TComponent& f) -> TDestructionProbe& { return p.AddNewChild<TDestructionProbe>(&f); },
         true},
    };
    for (const TCase& c : cases) {
        const int before = parent->Count();
        TDestructionProbe& child = c.make(*parent, form);
        child.Counter = &destroyed;
        ASSERT_EQ(parent->Count(), before + 1) << c.name;
        EXPECT_EQ(parent->Children(before), &child) << c.name << ": the reference is the last child";
        EXPECT_EQ(child.Parent(), parent) << c.name;
        EXPECT_EQ(child.Scene(), scene.get()) << c.name;
        EXPECT_EQ(child.Owner(), c.namedByForm ? &form : parent->Owner()) << c.name;
    }
    EXPECT_EQ(form.ComponentCount(), 1);

    // Freeing the parent frees both, and the form lets go of the one it held.
    delete parent;
    // Only the two probes are counted. The one given the form as its component owner is freed by
    // the parent all the same, since it was still in the tree.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(form.ComponentCount(), 0);
}

// One owner at a time: the parent while the object is in the tree, its component owner out of
// it. Each order of destruction frees every object once (the sanitizer pass checks that none
// is freed twice or used after it went).
TEST_F(SceneFixture, EachObjectIsFreedOnceWhicheverOwnerGoesFirst)
{
    struct TOrder {
        const char* name;
        bool ownerFirst;
        bool moveBetweenParents;
    };
    const TOrder orders[] = {
        {"component owner first", true, false},
        {"parent first", false, false},
        {"moved to another parent, then the old parent and the owner", true, true},
        {"moved to another parent, then both parents", false, true},
    };
    for (const TOrder& order : orders) {
        SCOPED_TRACE(order.name);
        int destroyed = 0;
        // Held through a pointer so that the form can be destroyed in the middle of a case, before
        // or after the tree objects it owns.
        auto form = std::make_unique<TComponent>(nullptr);
        auto* first = new TDestructionProbe(form.get());
        first->Counter = &destroyed;
        scene->ObjectRoot()->AddChild(first);
        auto* second = new TDestructionProbe(form.get());
        second->Counter = &destroyed;
        scene->ObjectRoot()->AddChild(second);
        auto* child = &first->AddNewChild<TDestructionProbe>();
        child->Counter = &destroyed;
        // Has no component owner, so four objects are alive while the form lists three. It can
        // only be freed through its parent in the tree.
        auto* grandchild = new TDestructionProbe(nullptr);
        grandchild->Counter = &destroyed;
        child->AddChild(grandchild);
        ASSERT_EQ(child->Owner(), form.get());
        ASSERT_EQ(form->ComponentCount(), 3);

        if (order.moveBetweenParents) {
            child->MoveTo(second);
            EXPECT_EQ(child->Parent(), second);
            EXPECT_EQ(first->Count(), 0);
            // The old parent goes: the object it no longer holds stays.
            delete first;
            EXPECT_EQ(destroyed, 1);
            EXPECT_EQ(child->Owner(), form.get());
            EXPECT_EQ(grandchild->Parent(), child);
        }
        if (order.ownerFirst) {
            form.reset();
            // In the plain case the form's end frees all four. After the move one had already died
            // with the old parent, and the remaining three bring the total to 4 again.
            EXPECT_EQ(destroyed, 4);
            EXPECT_EQ(scene->ObjectRoot()->Count(), 0);
        } else {
            scene->ObjectRoot()->DeleteChildren();
            EXPECT_EQ(destroyed, 4);
            // Objects freed through the tree must have removed themselves from the form. The reset
            // below would otherwise free them a second time, and the last check would no longer
            // see 4.
            EXPECT_EQ(form->ComponentCount(), 0);
            form.reset();
            EXPECT_EQ(destroyed, 4);
        }
    }
}

TEST_F(SceneFixture, MoveToAndCamerasFreedFirst)
{
    auto* a = AddObject(nullptr, "a");
    auto* b = AddObject(nullptr, "b");
    auto* x = AddObject(a, "x");
    x->MoveTo(b);
    EXPECT_EQ(x->Parent(), b);
    EXPECT_EQ(a->Count(), 0);
    // Owned by the scene component, the object may leave the tree.
    x->MoveTo(nullptr);
    EXPECT_EQ(x->Parent(), nullptr);
    EXPECT_EQ(x->Scene(), nullptr);
    EXPECT_EQ(b->Count(), 0);
    b->AddChild(x);
    EXPECT_EQ(x->Scene(), scene.get());
    auto* unowned = new TGLSceneObject(nullptr);
    b->AddChild(unowned);
    // Outside the tree this object would have no owner left, so the move is refused. The check
    // must come before any change, because the object has to be found under its old parent
    // afterwards.
    ExpectRaises<EAssertionFailed>([&] { unowned->MoveTo(nullptr); }, "Only an owned object");
    EXPECT_EQ(unowned->Parent(), b);

    // A camera inside the subtree is freed first and hands its children up.
    int destroyed = 0;
    auto* camera = &a->AddNewChild<TGLCamera>();
    camera->AddNewChild<TDestructionProbe>().Counter = &destroyed;
    a->AddNewChild<TDestructionProbe>().Counter = &destroyed;
    buffer->SetCamera(camera);
    ASSERT_EQ(buffer->Camera(), camera);
    a->DeleteChildren();
    // The buffer does not own its camera, so the camera's destruction has to clear the buffer's
    // pointer. Both probes are counted, including the one that first sat under the camera.
    EXPECT_EQ(buffer->Camera(), nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(a->Count(), 0);
}

TEST_F(SceneFixture, LightsTakeSlotsAsTheyEnterAndLeaveTheTree)
{
    std::vector<TGLLightSource*> lights;
    for (int i = 0; i < 9; ++i)
        lights.push_back(&scene->ObjectRoot()->AddNewChild<TGLLightSource>());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lights[static_cast<size_t>(i)]->LightID(), GLenum(GL_LIGHT0 + i));
    EXPECT_EQ(lights[8]->LightID(), 0u) << "a ninth light gets no slot";

    // Freeing a light frees its slot for the next one.
    delete lights[3];
    // The table keeps its shape: the freed entry becomes null and the later lights keep their
    // numbers, so the next light takes number 3 and not the end of the table.
    EXPECT_EQ(scene->Lights()[3], nullptr);
    auto* next = &scene->ObjectRoot()->AddNewChild<TGLLightSource>();
    EXPECT_EQ(next->LightID(), GLenum(GL_LIGHT0 + 3));

    // Lights of a subtree follow the subtree.
    TGLSceneObject* group = AddObject();
    // All eight slots are taken at this point, so the nested light enters the tree without one.
    auto* nested = &group->AddNewChild<TGLLightSource>();
    EXPECT_EQ(nested->LightID(), 0u);
    std::unique_ptr<TGLBaseSceneObject> detached = scene->ObjectRoot()->RemoveChild(next, false);
    EXPECT_EQ(nested->LightID(), 0u) << "the slot freed by removal is not handed out retroactively";
    auto* holder = AddObject();
    // The move takes the group out of the tree and back in, and slots are given out on entry. The
    // nested light therefore gets the free slot, number 3, that it was not offered while it stayed
    // in place.
    group->MoveTo(holder);
    EXPECT_EQ(nested->LightID(), GLenum(GL_LIGHT0 + 3));
}

TEST_F(SceneFixture, StreamedParentDecidesWhereRegisteredClassesGo)
{
    // As a form is read: objects are made by class name, then given their parent component.
    struct Case {
        const char* className;
        bool camera;
        bool light;
    };
    const Case cases[] = {
        {"TGLCamera", true, false},
        {"TGLLightSource", false, true},
        {"TGLSceneObject", false, false},
    };
    TGLSceneObject* holder = AddObject(nullptr, "holder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const TGLSceneObjectClass cls = FindSceneObjectClass(c.className);
        ASSERT_TRUE(cls) << "registered by its own module";
        std::unique_ptr<TGLBaseSceneObject> made = cls(scene.get());
        TGLBaseSceneObject* object = made.release(); // the scene component owns it now
        EXPECT_EQ(object->ClassName(), c.className);

        // With the scene itself as parent component, the object goes under one of two roots
        // depending on its class: cameras under the camera root, everything else tried here under
        // the object root.
        object->SetParentComponent(scene.get());
        EXPECT_EQ(object->Parent(), c.camera ? scene->CameraRoot() : scene->ObjectRoot());
        EXPECT_EQ(object->Scene(), scene.get());
        const TGLSceneLight* slot0 = scene->Lights()[0];
        EXPECT_EQ(slot0 != nullptr, c.light) << "only a light takes a slot";
        if (c.light) {
            EXPECT_EQ(&slot0->LightObject(), object);
            EXPECT_EQ(slot0->LightID(), GLenum(GL_LIGHT0));
        }

        // With another scene object as parent component, it becomes that object's child, whatever
        // its class. The light moves within the same scene and so still fills slot 0.
        object->SetParentComponent(holder);
        EXPECT_EQ(object->Parent(), holder);
        EXPECT_EQ(scene->Lights()[0] != nullptr, c.light) << "the light stays in the scene's tree";

        object->SetParentComponent(nullptr);
        EXPECT_EQ(object->Parent(), nullptr);
        EXPECT_EQ(object->Scene(), nullptr);
        EXPECT_EQ(scene->Lights()[0], nullptr) << "out of the tree, out of the table";
        // Outside the tree the object still belongs to the scene component and would otherwise
        // live on until the scene is torn down.
        delete object;
    }
}

TEST_F(SceneFixture, ProgressReachesChildrenLastToFirst)
{
    std::vector<std::string> order;
    auto record = [&order](TObject* sender, double dt, double t) {
        EXPECT_EQ(dt, 0.25);
        EXPECT_EQ(t, 2.0);
        // The cast from the general object type is valid because the handler is only attached to
        // scene objects, which are components.
        order.push_back(static_cast<TComponent*>(sender)->Name());
    };
    auto* a = AddObject(nullptr, "a");
    auto* b = AddObject(nullptr, "b");
    auto* a1 = AddObject(a, "a1");
    auto* a2 = AddObject(a, "a2");
    auto* camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
    camera->SetName("camera");
    a2->SetVisible(false);
    // The casts give the pointers one common type. A braced list mixing plain objects and a camera
    // would have no single element type to deduce.
    for (TGLBaseSceneObject* o : {static_cast<TGLBaseSceneObject*>(a), static_cast<TGLBaseSceneObject*>(b),
                                  static_cast<TGLBaseSceneObject*>(a1), static_cast<TGLBaseSceneObject*>(a2),
                                  static_cast<TGLBaseSceneObject*>(camera)})
        o->OnProgress = record;
    scene->Progress(0.25, 2.0);
    // Children come before their parent and later siblings before earlier ones: b, then a2 and a1,
    // then a itself. The camera root follows the object root. The hidden a2 is included, since
    // visibility does not stop progress.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a2", "a1", "a", "camera"}));
}

TEST_F(SceneFixture, ExtentsBoxesAndContainment)
{
    auto* o = AddObject();
    o->Position()->AssignPoint(10, 0, 0);
    o->Scale()->AssignVec4(2, 4, 6, 0);
    // An unscaled object reaches 0.5 along each axis, so scales 2, 4 and 6 give 1, 2 and 3. The
    // scaled sphere radius is the square root of 1 + 4 + 9, the unscaled one that of 3 x 0.25.
    ExpectNear(o->HalfExtents(), TVector{1, 2, 3, 0}, 1e-6f);
    EXPECT_NEAR(o->BoundingSphereRadius(), std::sqrt(14.0f), 1e-5);
    EXPECT_NEAR(o->BoundingSphereRadiusUnscaled(), std::sqrt(0.75f), 1e-5);
    // The point is given in scene coordinates. Along x, 10.4 lies 0.4 from the centre and becomes
    // 0.2 after dividing by the scale of 2, inside the 0.5 limit; 11.2 becomes 0.6 and falls
    // outside.
    EXPECT_TRUE(o->ContainsPoint({10.4f, 0.4f, -0.4f, 1}));
    EXPECT_FALSE(o->ContainsPoint({11.2f, 0, 0, 1}));

    auto* child = AddObject(o);
    child->Position()->AssignPoint(0, 0, 5);
    // The box is in the object's own space, so neither its position nor its scale appears. The
    // child's centre at z = 5 plus its half size of 0.5 sets the upper end at 5.5.
    const TAxisAlignedBox box = o->HierarchyBox();
    ExpectNear(box.min, TAffineVector{-0.5f, -0.5f, -0.5f});
    ExpectNear(box.max, TAffineVector{0.5f, 0.5f, 5.5f});
}

TEST_F(SceneFixture, RayCastPicksNearestVisibleHit)
{
    auto* far = AddObject(nullptr, "far");
    far->Position()->AssignPoint(0, 0, -10);
    auto* hidden = AddObject(nullptr, "hidden");
    hidden->Position()->AssignPoint(0, 0, -2);
    hidden->SetVisible(false);
    // Visible in itself and, at z = -1.5, closer than the expected hit. It must still be skipped
    // because its parent is hidden.
    auto* underHidden = AddObject(hidden, "underHidden");
    underHidden->Position()->AssignPoint(0, 0, 0.5f);
    auto* nearChild = AddObject(far, "nearChild");
    nearChild->Position()->AssignPoint(0, 0, 5);

    const TVector start{0, 0, 0, 1};
    const TVector down{0, 0, -1, 0};
    TVector point{}, normal{};
    EXPECT_EQ(scene->RayCast(start, down, &point, &normal), nearChild);
    const float r = nearChild->BoundingSphereRadius();
    // The ray meets the bounding sphere, not the cube. The child's centre is at -10 + 5 = -5 and
    // the radius is about 0.866, so the hit is near z = -4.134, and the normal points back towards
    // the start.
    ExpectNear(point, TVector{0, 0, -5 + r, 1}, 1e-4f);
    ExpectNear(normal, TVector{0, 0, 1, 0}, 1e-4f, {}, 3);

    // A miss returns none and leaves the caller's vectors alone.
    TVector untouched{7, 7, 7, 7};
    EXPECT_EQ(scene->RayCast(start, TVector{0, 1, 0, 0}, &untouched, nullptr), nullptr);
    ExpectNear(untouched, TVector{7, 7, 7, 7}, 0);
}

// Scene buffer settings.

TEST(SceneBuffer, SettingsRepaintOrRecreateTheContext)
{
    TGLSceneBuffer buffer(nullptr);
    // The two counters separate settings that only need a repaint from those that need a new
    // context. A setting must raise exactly one of them, once.
    int changes = 0, structural = 0;
    buffer.OnChange = [&](TObject*) { ++changes; };
    buffer.OnStructuralChange = [&](TObject*) { ++structural; };
    struct Case {
        const char* name;
        std::function<void()> set;
        bool structural;
    };
    // The cases share one buffer and build on each other, so each value has to differ from what
    // the buffer holds at that moment. A case that repeats the current value would raise nothing
    // and fail.
    const Case cases[] = {
        {"background", [&] { buffer.SetBackgroundColor(clBlack); }, false},
        {"depth test", [&] { buffer.SetDepthTest(false); }, false},
        {"face culling", [&] { buffer.SetFaceCulling(false); }, false},
        {"lighting", [&] { buffer.SetLighting(false); }, false},
        {"fog", [&] { buffer.SetFogEnable(true); }, false},
        {"shade model", [&] { buffer.SetShadeModel(smFlat); }, false},
        {"anti-aliasing", [&] { buffer.SetAntiAliasing(aa4x); }, true},
        {"depth precision", [&] { buffer.SetDepthPrecision(dp16bits); }, true},
        {"colour depth", [&] { buffer.SetColorDepth(cd16bits); }, true},
        {"context options", [&] { buffer.SetContextOptions({roDoubleBuffer, roStencilBuffer}); }, true},
        {"accumulation bits", [&] { buffer.SetAccumBufferBits(16); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes = structural = 0;
        c.set();
        EXPECT_EQ(changes, c.structural ? 0 : 1);
        EXPECT_EQ(structural, c.structural ? 1 : 0);
        // The same value again changes nothing.
        c.set();
        EXPECT_EQ(changes + structural, 1);
    }
    // Sizes below 1 are raised to 1, so the viewport never has a zero or negative side.
    buffer.Resize(0, -3);
    EXPECT_EQ(buffer.ViewPort().Width, 1);
    EXPECT_EQ(buffer.ViewPort().Height, 1);
}

TEST(SceneBuffer, ContextFormatFollowsTheSettings)
{
    struct Case {
        const char* name;
        TContextOptions options;
        TGLColorDepth colorDepth;
        TGLDepthPrecision depth;
        int colorBits, depthBits, stencilBits, alphaBits;
        TGLContextFlags flags;
    };
    // The option for no colour buffer overrides the chosen colour depth, so a 128-bit format still
    // gives 0 colour bits. The second row leaves out double buffering, and its flags accordingly
    // hold stereo alone.
    const Case cases[] = {
        {"defaults", {roDoubleBuffer, roRenderToWindow}, cdDefault, dpDefault, 24, 24, 0, 0, cfDoubleBuffered},
        {"stencil, alpha, stereo", {roStencilBuffer, roDestinationAlpha, roStereo}, cd16bits, dp32bits, 16, 32, 8,
         8, cfStereo},
        {"no colour buffer", {roNoColorBuffer, roDoubleBuffer}, cdFloat128bits, dp16bits, 0, 16, 0, 0,
         cfDoubleBuffered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSceneBuffer buffer(nullptr);
        buffer.SetContextOptions(c.options);
        buffer.SetColorDepth(c.colorDepth);
        buffer.SetDepthPrecision(c.depth);
        buffer.SetAccumBufferBits(8);
        bool prepared = false;
        // Set before the context is configured, because the handler is called from within that
        // step.
        buffer.OnPrepareGLContext = [&](TObject*) { prepared = true; };
        std::unique_ptr<TGLContext> context = ContextManager()->NewContext();
        ASSERT_NE(context, nullptr);
        buffer.ConfigureContext(*context);
        EXPECT_EQ(context->ColorBitCount(), c.colorBits);
        EXPECT_EQ(context->DepthBitCount(), c.depthBits);
        EXPECT_EQ(context->StencilBitCount(), c.stencilBits);
        EXPECT_EQ(context->AlphaBitCount(), c.alphaBits);
        EXPECT_EQ(context->AccumBitCount(), 8);
        EXPECT_EQ(context->ContextFlags(), c.flags);
        EXPECT_TRUE(prepared);
    }
    TGLSceneBuffer buffer(nullptr);
    buffer.SetDepthPrecision(dp16bits);
    const TPixelFormatChain chain = buffer.PixelFormatChain();
    ASSERT_FALSE(chain.empty());
    // The first format in the chain carries the requested depth. It is double buffered although no
    // options were set, so that comes from the buffer's defaults.
    EXPECT_EQ(chain.front().depthBits, 16);
    EXPECT_TRUE(chain.front().doubleBuffered);
}

// Behaviours and effects.

class BehavioursTest : public ::testing::Test {
protected:
    // Runs once before the tests of this suite. Reading a stream creates items by their class
    // names, so the classes must be known by then.
    static void SetUpTestSuite()
    {
        RegisterXCollectionItemClass<TTestBehaviour>("TTestBehaviour");
        RegisterXCollectionItemClass<TTestEffect>("TTestEffect");
    }
};

TEST_F(BehavioursTest, StreamRoundTripThroughObjectProperties)
{
    TGLSceneObject source(nullptr);
    EXPECT_TRUE(source.WriteBinaryProperties().empty()) << "empty collections write nothing";
    source.Behaviours()->Add(std::make_unique<TTestBehaviour>());
    source.Behaviours()->Add(std::make_unique<TTestBehaviour>());
    source.Behaviours()->Items(1)->SetName("second");
    source.Effects()->Add(std::make_unique<TTestEffect>());
    // An item that was given no name answers with its friendly name, while the second one keeps
    // the name set on it.
    EXPECT_EQ(source.Behaviours()->Items(0)->Name(), "Test behaviour");

    const TPropertyBlobs blobs = source.WriteBinaryProperties();
    ASSERT_EQ(blobs.count("BehavioursData"), 1u);
    ASSERT_EQ(blobs.count("EffectsData"), 1u);
    TGLSceneObject copy(nullptr);
    copy.ReadBinaryProperties(blobs);
    ASSERT_EQ(copy.Behaviours()->Count(), 2);
    EXPECT_EQ(copy.Behaviours()->Items(1)->Name(), "second");
    // Checks the real class of the recreated item and not only its name: the stream has to bring
    // back the derived type for its progress method to run.
    EXPECT_NE(dynamic_cast<TTestBehaviour*>(copy.Behaviours()->Items(1)), nullptr);
    ASSERT_EQ(copy.Effects()->Count(), 1);

    TProgressInfo info;
    info.deltaTime = 0.5;
    copy.ProgressStep(info);
    EXPECT_EQ(static_cast<TTestBehaviour*>(copy.Behaviours()->Items(0))->steps, 0.5);
}

TEST_F(BehavioursTest, UnreadableDataIsRejectedAndLeavesTheCollection)
{
    TGLSceneObject source(nullptr);
    source.Behaviours()->Add(std::make_unique<TTestBehaviour>());
    const std::vector<uint8_t> good = source.WriteBinaryProperties().at("BehavioursData");

    std::vector<uint8_t> unknown = good;
    const std::string name = "TTestBehaviour";
    // Changes one letter of the class name inside the bytes. The length stays the same, so the
    // data still reads correctly up to the point where the class is looked up.
    auto at = std::search(unknown.begin(), unknown.end(), name.begin(), name.end());
    ASSERT_NE(at, unknown.end());
    *at = 'X';

    std::vector<uint8_t> hugeCount = good;
    // This byte lies within the stored item count, as the expected message shows. The count then
    // claims far more items than the data holds and must be refused.
    hugeCount[3] = 0x7F;

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::string message;
    };
    const Case cases[] = {
        {"unknown class", unknown, "Unknown item class \"XTestBehaviour\""},
        {"count beyond the data", hugeCount, "Invalid item count"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 2), "Stream read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSceneObject target(nullptr);
        // Gives the target an item of its own, so that a failed read that had already cleared the
        // collection would be noticed.
        target.Behaviours()->Add(std::make_unique<TTestBehaviour>());
        target.Behaviours()->Items(0)->SetName("kept");
        try {
            target.ReadBinaryProperties({{"BehavioursData", c.data}});
            ADD_FAILURE() << "nothing raised";
        } catch (const EStreamError& e) {
            // Only the start of the message is compared, so the exception may add details after
            // it. If the message is shorter than expected, substr returns what there is and the
            // check fails.
            EXPECT_EQ(e.Message().substr(0, c.message.size()), c.message);
        }
        ASSERT_EQ(target.Behaviours()->Count(), 1);
        EXPECT_EQ(target.Behaviours()->Items(0)->Name(), "kept");
    }
}

TEST_F(BehavioursTest, CollectionsAcceptTheirOwnKindOnly)
{
    TGLSceneObject o(nullptr);
    // Both kinds of item can be passed to Add as far as the compiler is concerned, so the kind is
    // checked at run time and the message names both classes.
    ExpectRaises<EFilerException>([&] { o.Behaviours()->Add(std::make_unique<TTestEffect>()); },
                                  "TGLBehaviours does not accept TTestEffect");
    ExpectRaises<EFilerException>([&] { o.Effects()->Add(std::make_unique<TTestBehaviour>()); },
                                  "TGLObjectEffects does not accept TTestBehaviour");
    // A collection for anything but a scene object cannot be made at all.
    static_assert(!std::is_constructible_v<TGLBehaviours, TPersistent*>);
    static_assert(!std::is_constructible_v<TGLObjectEffects, TPersistent*>);
}

// Copying.

TEST_F(SceneFixture, AssignCopiesSettingsAndSubtree)
{
    auto* source = AddObject(nullptr, "source");
    source->Position()->AssignPoint(1, 2, 3);
    source->SetPitchAngle(30);
    source->SetShowAxes(true);
    source->SetObjectsSorting(osNone);
    source->SetTagFloat(2.5f);
    source->Material()->SetBlendingMode(bmAdditive);
    AddObject(source, "kid")->Position()->AssignPoint(0, 1, 0);

    auto* copy = AddObject(nullptr, "copy");
    // A child the target already has. Assigning replaces the subtree instead of adding to it, so
    // one child, the counterpart of kid, must remain afterwards.
    AddObject(copy, "old");
    copy->Assign(source);
    EXPECT_TRUE(MatricesNear(copy->LocalMatrix(), source->LocalMatrix()));
    EXPECT_EQ(copy->PitchAngle(), 30);
    EXPECT_TRUE(copy->ShowAxes());
    EXPECT_EQ(copy->ObjectsSorting(), osNone);
    EXPECT_EQ(copy->TagFloat(), 2.5f);
    EXPECT_EQ(copy->Material()->BlendingMode(), bmAdditive);
    ASSERT_EQ(copy->Count(), 1);
    ExpectNear(copy->Children(0)->Position()->Vec4(), TVector{0, 1, 0, 1}, 0);
    // The copied child is a new object under the copy and must be attached to the copy's scene
    // like one that was added directly.
    EXPECT_EQ(copy->Children(0)->Scene(), scene.get());

    // A child whose class cannot be recreated is refused.
    source->AddNewChild<TTestQuad>();
    // Copying a subtree recreates each child through its registered class. A child whose class is
    // unknown makes the whole assignment fail with an error instead of being dropped silently.
    ExpectRaises<EConvertAssign>([&] { copy->Assign(source); },
                                 "Cannot copy a TTestQuad: its class is not registered");
    ExpectRaises<EConvertAssign>([&] { copy->Assign(scene.get()); },
                                 "Cannot assign a TGLScene to a TGLSceneObject");
}

} // namespace
