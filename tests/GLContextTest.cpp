// Activation, settings, sharing and registration rules of the context base, on a fake
// context class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "GLContext.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

// Both vectors arrive by value, so sorting by address leaves the caller's lists alone. The result
// ignores order but not duplicates: {a, a, b} differs from {a, b}.
bool SameMembers(std::vector<TGLContext*> a, std::vector<TGLContext*> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

TEST(ContextActivation, NestedActivationReachesThePlatformOnceEachWay)
{
    auto context = NewCreatedFake();
    // Activation is counted: three calls take the count from 0 to 3, and the platform hook runs
    // just on the step from 0 to 1.
    for (int i = 0; i < 3; ++i)
        context->Activate();
    EXPECT_EQ(context->activations, 1);
    EXPECT_EQ(context->ActivationCount(), 3);
    EXPECT_EQ(CurrentContext(), context.get());

    // These two calls lower the count from 3 to 1, so the context stays current. The third reaches
    // 0, which is what triggers the platform call and clears the current context.
    context->Deactivate();
    context->Deactivate();
    EXPECT_EQ(context->deactivations, 0);
    EXPECT_EQ(CurrentContext(), context.get());
    context->Deactivate();
    EXPECT_EQ(context->deactivations, 1);
    EXPECT_EQ(CurrentContext(), nullptr);

    // Unlike Activate, SetActive(true) does not nest: repeating it on an active context leaves the
    // count at 1.
    context->SetActive(true);
    context->SetActive(true);
    EXPECT_EQ(context->ActivationCount(), 1);
    // The count is now 2. SetActive(false) drops both levels at once with a single platform call,
    // so deactivations goes from 1 to 2, not to 3.
    context->Activate();
    context->SetActive(false);
    EXPECT_EQ(context->ActivationCount(), 0);
    EXPECT_EQ(context->deactivations, 2);
}

TEST(ContextActivation, MisuseIsRefused)
{
    auto created = NewCreatedFake();
    TFakeContext notCreated;

    ExpectRaises<EGLContext>([&] { notCreated.Activate(); }, "Context not created");
    // The receiver is what gets checked here: the argument is a created context, yet the call is
    // refused.
    ExpectRaises<EGLContext>([&] { notCreated.ShareListsWith(created.get()); }, "Context not created");
    ExpectRaises<EGLContext>([&] { created->CreateOffscreen(1, 1); }, "Context already created");
    // Nothing is active yet, so even a properly created context has no activation to undo.
    ExpectRaises<EAssertionFailed>([&] { created->Deactivate(); }, "Context is not the current one");

    auto other = NewCreatedFake();
    // With one context current, a second can neither take over nor be deactivated. The refused
    // calls must also leave the current context and the other's count as they were.
    created->Activate();
    ExpectRaises<EAssertionFailed>([&] { other->Activate(); }, "Another context is active");
    ExpectRaises<EAssertionFailed>([&] { other->Deactivate(); }, "Context is not the current one");
    EXPECT_EQ(CurrentContext(), created.get());
    EXPECT_EQ(other->ActivationCount(), 0);
    // The current context is not local to this test, so the activation is undone before the
    // contexts are destroyed.
    created->Deactivate();
}

TEST(ContextActivation, FailedPlatformActivationLeavesNothingActive)
{
    auto context = NewCreatedFake();
    // The fake now raises from its platform hook. A count left at 1 would make the next Activate
    // look like a nested call and skip the platform.
    context->failActivation = true;
    ExpectRaises<EGLContext>([&] { context->Activate(); }, "platform refused");
    EXPECT_EQ(context->ActivationCount(), 0);
    EXPECT_EQ(CurrentContext(), nullptr);

    // The same object is tried again, to show that the failure left no state that blocks a later
    // activation.
    context->failActivation = false;
    context->Activate();
    EXPECT_EQ(CurrentContext(), context.get());
    context->Deactivate();
}

TEST(ContextSettings, ChangesAreRefusedOnlyWhileActive)
{
    // A row pairs a setter call with a test of the matching getter. The value set must differ from
    // the default, otherwise the check after the refused change would report it as already
    // changed.
    struct TSetting {
        const char* name;
        std::function<void(TGLContext&)> change;
        std::function<bool(const TGLContext&)> changed;
    };
    const TSetting settings[] = {
        {"ColorBitCount", [](TGLContext& c) { c.SetColorBitCount(16); }, [](const TGLContext& c) { return c.ColorBitCount() == 16; }},
        {"AlphaBitCount", [](TGLContext& c) { c.SetAlphaBitCount(8); }, [](const TGLContext& c) { return c.AlphaBitCount() == 8; }},
        {"DepthBitCount", [](TGLContext& c) { c.SetDepthBitCount(24); }, [](const TGLContext& c) { return c.DepthBitCount() == 24; }},
        {"StencilBitCount", [](TGLContext& c) { c.SetStencilBitCount(8); }, [](const TGLContext& c) { return c.StencilBitCount() == 8; }},
        {"AccumBitCount", [](TGLContext& c) { c.SetAccumBitCount(32); }, [](const TGLContext& c) { return c.AccumBitCount() == 32; }},
        {"AuxBufferCount", [](TGLContext& c) { c.SetAuxBufferCount(2); }, [](const TGLContext& c) { return c.AuxBufferCount() == 2; }},
        {"AntiAliasing", [](TGLContext& c) { c.SetAntiAliasing(aa4x); }, [](const TGLContext& c) { return c.AntiAliasing() == aa4x; }},
        {"ContextFlags", [](TGLContext& c) { c.SetContextFlags(cfDoubleBuffered | cfStereo); },
         [](const TGLContext& c) { return c.ContextFlags() == (cfDoubleBuffered | cfStereo); }},
    };
    for (const TSetting& s : settings) {
        SCOPED_TRACE(s.name);
        // A new context per row keeps one setting's change from influencing the next row.
        auto context = NewCreatedFake();
        context->Activate();
        ExpectRaises<EGLContext>([&] { s.change(*context); }, "Cannot alter an active context");
        // Raising is not enough: the old value must survive, so the check has to come before the
        // assignment.
        EXPECT_FALSE(s.changed(*context));
        context->Deactivate();
        // The context is still created at this point, just not active, and that is enough for the
        // change to be accepted.
        s.change(*context);
        EXPECT_TRUE(s.changed(*context));
    }
}

TEST(ContextSharing, GroupsMergeAndEveryMemberHoldsTheSameList)
{
    auto a = NewCreatedFake();
    auto b = NewCreatedFake();
    auto c = NewCreatedFake();
    auto d = NewCreatedFake();
    // A context that has not shared with another forms a group of one, itself.
    EXPECT_EQ(a->ShareGroup(), std::vector<TGLContext*>{a.get()});

    a->ShareListsWith(b.get());
    c->ShareListsWith(d.get());
    // Joining two groups of two: all four end up in one group.
    a->ShareListsWith(c.get());
    const std::vector<TGLContext*> all{a.get(), b.get(), c.get(), d.get()};
    for (const auto* member : {a.get(), b.get(), c.get(), d.get()}) {
        EXPECT_TRUE(SameMembers(member->ShareGroup(), all));
        // This comparison is unsorted, so the members must agree on the order of the list as well
        // as on its contents.
        EXPECT_EQ(member->ShareGroup(), a->ShareGroup());
    }
    // The two are a with b and a with c. The call joining c and d is counted on c, and d enters
    // a's group through the merge without a platform call from a.
    EXPECT_EQ(a->shares, 2);

    // Already in the group: the platform is not asked again.
    a->ShareListsWith(d.get());
    d->ShareListsWith(a.get());
    // a already stood at 2, so a sum of 2 means that neither direction of the repeated request
    // reached the platform.
    EXPECT_EQ(a->shares + d->shares, 2);
    EXPECT_EQ(a->ShareGroup().size(), 4u);
}

TEST(ContextSharing, ReleaseLeavesTheGroupOfTheOthersIntact)
{
    auto a = NewCreatedFake();
    auto b = NewCreatedFake();
    auto c = NewCreatedFake();
    a->ShareListsWith(b.get());
    a->ShareListsWith(c.get());

    b->Release();
    // A released context is not even in its own group, whereas a newly created one lists itself.
    EXPECT_TRUE(b->ShareGroup().empty());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(b->releases, 1);
    EXPECT_EQ(CurrentContext(), nullptr);
    for (const auto* member : {a.get(), c.get()})
        EXPECT_TRUE(SameMembers(member->ShareGroup(), {a.get(), c.get()}));
}

TEST(ContextSharing, ReleaseWhileAnotherContextIsActiveRestoresItsNesting)
{
    auto released = NewCreatedFake();
    auto active = NewCreatedFake();
    active->Activate();
    // Two levels are needed: a restore that merely activated the context once would end at 1 and
    // fail the count check below.
    active->Activate();

    released->Release();
    EXPECT_EQ(CurrentContext(), active.get());
    EXPECT_EQ(active->ActivationCount(), 2);
    EXPECT_EQ(released->ActivationCount(), 0);
    // One call removes both levels, leaving nothing active when the contexts go out of scope.
    active->SetActive(false);
}

TEST(ContextManager, RegistrationIsCheckedAndNewContextSetsTheManager)
{
    TGLContextManager* manager = ContextManager();
    ASSERT_NE(manager, nullptr);

    std::unique_ptr<TGLContext> context = manager->NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(dynamic_cast<TGLSDLContext*>(context.get()), nullptr);
    EXPECT_EQ(context->Manager(), manager);
    const auto listed = manager->Contexts();
    // Counting, rather than finding, also rules out a second entry for the same context.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), context.get()), 1);

    ExpectRaises<EGLContext>([&] { manager->RegisterContext(context.get()); }, "Invalid context registration");
    // The first removal succeeds and the second is refused, since the context is no longer listed.
    manager->UnregisterContext(context.get());
    ExpectRaises<EGLContext>([&] { manager->UnregisterContext(context.get()); }, "Invalid context registration");
    // Registering again puts the context back in the list, so that its disappearance after the
    // reset below is due to its destruction.
    manager->RegisterContext(context.get());

    // The address is kept for comparison alone; after the reset it must not be dereferenced.
    TGLContext* raw = context.get();
    context.reset();
    const auto after = manager->Contexts();
    EXPECT_EQ(std::find(after.begin(), after.end(), raw), after.end());
}
