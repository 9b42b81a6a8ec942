/*
 * Checks basics of the framework: ownership and removal notices between components, reading past a
 * stream's end, and the text of a failed assertion.
 */
#include <gtest/gtest.h>

#include "Framework/Classes.h"
#include "support/Expectations.h"

using namespace vornek;

namespace {

// Remembers the last component reported as removed, so a test can see the notice from outside.
class TProbe : public TComponent {
public:
    using TComponent::TComponent;
    TComponent* removed = nullptr;
    void Notification(TComponent* c, TOperation op) override
    {
        if (op == opRemove)
            removed = c;
    }
};

} // namespace

TEST(Component, OwnerFreesChildrenAndFreeNotificationClearsReferences)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* child = new TComponent(owner.get());
    TProbe watcher(nullptr);
    watcher.FreeNotification(child);
    ASSERT_EQ(owner->ComponentCount(), 1);
    owner.reset();
    // The child is already freed here, so its pointer is only compared, not followed.
    EXPECT_EQ(watcher.removed, child);
}

TEST(Stream, ReadBufferPastEndRaisesReadError)
{
    TMemoryStream s;
    const int v = 42;
    s.WriteBuffer(&v, sizeof v);
    s.SetPosition(0);
    int got = 0;
    s.ReadBuffer(&got, sizeof got);
    EXPECT_EQ(got, 42);
    // The first read used up all the bytes, so none are left.
    ExpectRaises<EReadError>([&] { s.ReadBuffer(&got, sizeof got); }, "Stream read error");
}

TEST(Assertion, MessageNamesTextFileAndLine)
{
    try {
        VORNEK_ASSERT_MSG(false, "Unbalanced thing");
        FAIL();
    } catch (const EAssertionFailed& e) {
        // The file name must come without its folder.
        EXPECT_NE(e.Message().find("Unbalanced thing (ClassesTest.cpp, line"), std::string::npos) << e.Message();
    }
}
