// Contexts and handles on real off-screen OpenGL contexts: names following their context
// on release and discard, error checks, off-screen rendering and the extension flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "GLContext.h"
#include "GLExtensions.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

// Looks for the address of the handle object, not for its name, so a moved-from handle and its
// successor are told apart.
bool Owns(const TGLContext& context, const TGLContextHandle& handle)
{
    const auto& owned = context.OwnedHandles();
    return std::find(owned.begin(), owned.end(), &handle) != owned.end();
}

// Marks a context's own state so a test can tell which context is current.
void SetMarker(float value) { glClearColor(value, 0, 0, 0); }
// The query writes four components; the marker is in the red one.
float Marker()
{
    std::array<float, 4> color{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color.data());
    return color[0];
}

// A display list that exists: names from glGenLists become lists only once compiled.
void CompileEmptyList(GLuint name)
{
    glNewList(name, GL_COMPILE);
    glEndList();
}

} // namespace

TEST(ContextRelease, ListsAndTexturesMoveToASharingContextQueriesAreDeleted)
{
    // Both contexts must exist before they are joined, and the heir must outlive the release to
    // take the names over.
    auto released = NewOffscreenContext();
    auto heir = NewOffscreenContext();
    released->ShareListsWith(heir.get());

    TGLListHandle list;
    TGLTextureHandle texture;
    TGLOcclusionQueryHandle query;
    released->Activate();
    list.Allocate();
    texture.Allocate();
    query.Allocate();
    CompileEmptyList(list.Handle());
    // A generated texture name becomes a texture only when it is first bound; before that
    // glIsTexture would answer false.
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    // In the same way the query comes into being with its first use.
    query.BeginQuery();
    query.EndQuery();
    EXPECT_NO_GL_ERROR();
    released->Deactivate();
    // The names are copied now because the release may empty the handles, and the checks below ask
    // the driver about the old numbers.
    const GLuint listName = list.Handle();
    const GLuint textureName = texture.Handle();
    const GLuint queryName = query.Handle();
    ASSERT_NE(listName, 0u);
    ASSERT_NE(textureName, 0u);
    ASSERT_NE(queryName, 0u);

    released->Release();
    EXPECT_FALSE(released->IsCreated());
    EXPECT_TRUE(released->OwnedHandles().empty());
    EXPECT_TRUE(released->ShareGroup().empty());
    EXPECT_EQ(released->Acceleration(), accUnknown);
    // The released context has left the group on both sides, so the heir shares only with itself.
    EXPECT_EQ(heir->ShareGroup(), std::vector<TGLContext*>{heir.get()});
    EXPECT_EQ(CurrentContext(), nullptr);

    // OpenGL shares lists and textures between contexts, so these handles change context and keep
    // their number. Query objects are not shared, so that handle is emptied.
    EXPECT_EQ(list.RenderingContext(), heir.get());
    EXPECT_EQ(list.Handle(), listName);
    EXPECT_TRUE(Owns(*heir, list));
    EXPECT_EQ(texture.RenderingContext(), heir.get());
    EXPECT_EQ(texture.Handle(), textureName);
    EXPECT_TRUE(Owns(*heir, texture));
    EXPECT_EQ(query.RenderingContext(), nullptr);
    EXPECT_EQ(query.Handle(), 0u);

    heir->Activate();
    EXPECT_TRUE(glIsList(listName));
    EXPECT_TRUE(glIsTexture(textureName));
    EXPECT_FALSE(glIsQuery(queryName));
    EXPECT_NO_GL_ERROR();
    heir->Deactivate();

    // Emptied handles are allocated again in the next context.
    heir->Activate();
    query.Allocate();
    EXPECT_EQ(query.RenderingContext(), heir.get());
    heir->Deactivate();
}

TEST(HandleMove, TheNameAndItsContextGoToTheNewHandle)
{
    auto context = NewOffscreenContext();
    context->Activate();
    TGLListHandle first;
    first.Allocate();
    CompileEmptyList(first.Handle());
    const GLuint name = first.Handle();

    TGLListHandle moved(std::move(first));
    // The number is unchanged: a move passes the name on and generates nothing new.
    EXPECT_EQ(moved.Handle(), name);
    EXPECT_EQ(moved.RenderingContext(), context.get());
    EXPECT_EQ(first.Handle(), 0u);
    EXPECT_EQ(first.RenderingContext(), nullptr);
    EXPECT_TRUE(Owns(*context, moved));
    // The context's list must follow the move. An entry left for the emptied handle would point to
    // an object that may soon be gone.
    EXPECT_FALSE(Owns(*context, first));

    // Assigning over a handle that holds a name deletes that name first.
    TGLListHandle target;
    target.Allocate();
    CompileEmptyList(target.Handle());
    // Kept because the assignment overwrites the handle, and the old list must then be shown to be
    // deleted.
    const GLuint replaced = target.Handle();
    target = std::move(moved);
    EXPECT_EQ(target.Handle(), name);
    EXPECT_FALSE(glIsList(replaced));
    EXPECT_TRUE(glIsList(name));
    // Two names were allocated and one was replaced, so one registered handle is left.
    EXPECT_EQ(context->OwnedHandles().size(), 1u);
    context->Deactivate();

    // The context's release reaches the handle the name moved to.
    context->Release();
    // No other context shares with this one, so the name is deleted and not handed on.
    EXPECT_EQ(target.Handle(), 0u);
    EXPECT_NO_GL_ERROR();
}

// Every handle class moves without throwing and never copies.
template <class Handle>
constexpr bool MovesButDoesNotCopy = std::is_nothrow_move_constructible_v<Handle> &&
                                     std::is_nothrow_move_assignable_v<Handle> &&
                                     !std::is_copy_constructible_v<Handle> && !std::is_copy_assignable_v<Handle>;
// A copy would leave two handles that each delete the same name.
static_assert(MovesButDoesNotCopy<TGLListHandle>);
static_assert(MovesButDoesNotCopy<TGLTextureHandle>);
static_assert(MovesButDoesNotCopy<TGLOcclusionQueryHandle>);
static_assert(MovesButDoesNotCopy<TGLVirtualHandle>);

TEST(HandleMove, AVirtualHandleTakesItsEventsAlongAndDeletesTheNameOnce)
{
    auto context = NewOffscreenContext();
    context->Activate();
    int deletes = 0;
    GLuint deleted = 0;
    TGLVirtualHandle first;
    // The event supplies a fixed number without calling OpenGL, so the test can recognise it when
    // it is deleted.
    first.OnGenerate = [](TObject*, GLuint& name) { name = 7; };
    first.OnDelete = [&](TObject*, GLuint& name) {
        ++deletes;
        deleted = name;
    };
    first.Allocate();
    {
        // The inner scope ends this handle's life, and its destructor must call the delete event
        // that came along with the move.
        TGLVirtualHandle moved(std::move(first));
        EXPECT_EQ(moved.Handle(), 7u);
        EXPECT_EQ(first.Handle(), 0u);
        EXPECT_TRUE(Owns(*context, moved));
        EXPECT_FALSE(Owns(*context, first));
        first.Discard();
        EXPECT_EQ(deletes, 0) << "the emptied handle has nothing to delete";
    }
    EXPECT_EQ(deletes, 1) << "the new handle deletes the name the way it was made";
    EXPECT_EQ(deleted, 7u);
    EXPECT_TRUE(context->OwnedHandles().empty());
    context->Deactivate();
}

TEST(ContextRelease, WithoutASharingContextEveryNameIsDeleted)
{
    auto context = NewOffscreenContext();
    // Never joined with ShareListsWith, so the release finds no context to hand the names to.
    auto witness = NewOffscreenContext();
    TGLListHandle list;
    TGLTextureHandle texture;
    context->Activate();
    list.Allocate();
    texture.Allocate();
    CompileEmptyList(list.Handle());
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    context->Deactivate();
    const GLuint listName = list.Handle();
    const GLuint textureName = texture.Handle();

    context->Release();
    EXPECT_EQ(list.Handle(), 0u);
    EXPECT_EQ(texture.Handle(), 0u);
    EXPECT_EQ(list.RenderingContext(), nullptr);
    // All contexts of the process see the same names, so the deletion shows in another.
    witness->Activate();
    EXPECT_FALSE(glIsList(listName));
    EXPECT_FALSE(glIsTexture(textureName));
    EXPECT_NO_GL_ERROR();
    witness->Deactivate();
}

TEST(ContextRelease, AnotherCurrentContextStaysCurrentWithItsNesting)
{
    auto released = NewOffscreenContext();
    auto current = NewOffscreenContext();
    TGLListHandle list;
    released->Activate();
    list.Allocate();
    SetMarker(0.25f);
    released->Deactivate();

    // Activated twice, so that a release which put the context back with a count of 1 would be
    // noticed.
    current->Activate();
    current->Activate();
    SetMarker(0.75f);
    // The list must be deleted in its own context, so the release has to switch contexts for a
    // moment and then switch back.
    released->Release();
    EXPECT_EQ(CurrentContext(), current.get());
    EXPECT_EQ(current->ActivationCount(), 2);
    // The clear colour is read from the driver, so this shows which context is really current and
    // not only which one is recorded as current.
    EXPECT_FLOAT_EQ(Marker(), 0.75f);
    EXPECT_EQ(list.Handle(), 0u);
    EXPECT_NO_GL_ERROR();
    // Ends both activations with one call.
    current->SetActive(false);
}

TEST(HandleDiscard, NameOfANonSharingContextIsDeletedInItsOwnContext)
{
    // This context has to keep its names to itself, so that one number can stand for different
    // lists here and in the other context.
    auto own = NewOffscreenContext(8, 8, true);
    auto current = NewOffscreenContext();
    TGLListHandle list;
    own->Activate();
    list.Allocate();
    CompileEmptyList(list.Handle());
    own->Deactivate();
    const GLuint name = list.Handle();

    // The current context has a list of the same name, which must survive.
    current->Activate();
    current->Activate();
    // glNewList accepts any unused number, so the list can be made under the name the other
    // context generated.
    CompileEmptyList(name);
    SetMarker(0.5f);
    list.Discard();
    EXPECT_EQ(list.Handle(), 0u);
    EXPECT_EQ(list.RenderingContext(), nullptr);
    EXPECT_TRUE(own->OwnedHandles().empty());
    EXPECT_EQ(CurrentContext(), current.get());
    EXPECT_EQ(current->ActivationCount(), 2);
    EXPECT_FLOAT_EQ(Marker(), 0.5f);
    // If the deletion had run in the current context, it would have hit this list instead.
    EXPECT_TRUE(glIsList(name));
    EXPECT_NO_GL_ERROR();
    current->SetActive(false);

    own->Activate();
    EXPECT_FALSE(glIsList(name));
    // A count of 1 after a single activation shows that Discard left none of its own behind.
    EXPECT_EQ(own->ActivationCount(), 1);
    own->Deactivate();
}

TEST(HandleDiscard, NameOfASharingContextIsDeletedInTheCurrentOne)
{
    auto own = NewOffscreenContext();
    auto current = NewOffscreenContext();
    own->ShareListsWith(current.get());
    TGLTextureHandle texture;
    own->Activate();
    texture.Allocate();
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    own->Deactivate();
    const GLuint name = texture.Handle();

    current->Activate();
    texture.Discard();
    EXPECT_FALSE(glIsTexture(name));
    // With shared names the current context can delete the texture itself, so the owner need not
    // be activated.
    EXPECT_EQ(own->ActivationCount(), 0);
    EXPECT_EQ(CurrentContext(), current.get());
    EXPECT_NO_GL_ERROR();
    current->Deactivate();

    // The destructor discards: a handle going out of scope leaves no name behind.
    GLuint listName = 0;
    current->Activate();
    {
        // Allocated and compiled in an inner scope, so that the closing brace runs the destructor
        // while the context is still current.
        TGLListHandle list;
        list.Allocate();
        listName = list.Handle();
        CompileEmptyList(listName);
        EXPECT_TRUE(Owns(*current, list));
    }
    EXPECT_FALSE(glIsList(listName));
    EXPECT_TRUE(current->OwnedHandles().empty());
    current->Deactivate();
}

TEST(HandleAllocation, MisuseIsAnAssertionFailure)
{
    TGLListHandle list;
    // No context has been activated yet in this test. The refusal leaves the handle empty, and the
    // same one is allocated successfully below.
    ExpectRaises<EAssertionFailed>([&] { list.Allocate(); }, "No current context");

    auto context = NewOffscreenContext();
    context->Activate();
    list.Allocate();
    ExpectRaises<EAssertionFailed>([&] { list.Allocate(); }, "Handle already allocated");

    TGLOcclusionQueryHandle query;
    // The handle was never allocated. Each call is refused before it reaches OpenGL, so no driver
    // error is left at the end.
    ExpectRaises<EAssertionFailed>([&] { query.BeginQuery(); }, "Query has no name");
    ExpectRaises<EAssertionFailed>([&] { query.EndQuery(); }, "Query has no name");
    ExpectRaises<EAssertionFailed>([&] { query.PixelCount(); }, "Query has no name");
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
}

TEST(HandleAllocation, VirtualHandleNamesComeFromItsEvents)
{
    auto context = NewOffscreenContext();
    context->Activate();

    TGLVirtualHandle unset;
    // Without a generate event the name stays 0, and a handle without a name is not entered in the
    // context's list.
    unset.Allocate();
    EXPECT_EQ(unset.Handle(), 0u);
    EXPECT_TRUE(context->OwnedHandles().empty());

    GLuint deleted = 0;
    TObject* deleteSender = nullptr;
    {
        TGLVirtualHandle handle;
        handle.OnGenerate = [](TObject*, GLuint& name) { name = 42; };
        handle.OnDelete = [&](TObject* sender, GLuint& name) {
            deleteSender = sender;
            deleted = name;
        };
        handle.Allocate();
        EXPECT_EQ(handle.Handle(), 42u);
        EXPECT_TRUE(Owns(*context, handle));
        handle.Discard();
        EXPECT_EQ(deleted, 42u);
        EXPECT_EQ(deleteSender, &handle);
        EXPECT_EQ(handle.Handle(), 0u);
        // Cleared so that a second delete event, sent by the destructor at the closing brace,
        // would show up as 42.
        deleted = 0;
    }
    EXPECT_EQ(deleted, 0u);
    context->Deactivate();
}

TEST(OcclusionQuery, CountsTheSamplesOfWhatWasDrawn)
{
    auto context = NewOffscreenContext(8, 4);
    context->Activate();
    TGLOcclusionQueryHandle query;
    query.Allocate();
    query.BeginQuery();
    EXPECT_TRUE(query.Active());
    // With both matrices set to identity, coordinates from -1 to 1 span the whole buffer.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The left half of the 8 x 4 buffer.
    glRectf(-1, -1, 0, 1);
    query.EndQuery();
    EXPECT_FALSE(query.Active());
    // The rectangle covers 4 of the 8 columns over all 4 rows, with one sample per pixel: 4 * 4 =
    // 16.
    EXPECT_EQ(query.PixelCount(), 16u);
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
}

TEST(OpenGLErrors, CheckRaisesTheFirstErrorAndDrainsTheRest)
{
    auto context = NewOffscreenContext();
    context->Activate();
    EXPECT_NO_THROW(CheckOpenGLError());

    // GL_FLOAT names a data type and is no capability, which gives an invalid enumerant. The
    // negative line width after it is an invalid value, so two different errors are raised in a
    // known order.
    glEnable(GL_FLOAT);
    glLineWidth(-1);
    ExpectRaises<EOpenGLError>([] { CheckOpenGLError(); }, "invalid enumerant");
    EXPECT_NO_GL_ERROR();

    // Raised alone this time, to show that the message follows the error and that nothing of the
    // earlier pair is left.
    glLineWidth(-1);
    ExpectRaises<EOpenGLError>([] { CheckOpenGLError(); }, "invalid value");

    glEnable(GL_FLOAT);
    ClearOpenGLError();
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
}

TEST(OffscreenContext, ClearedColourIsReadBackFromItsFramebuffer)
{
    auto context = NewOffscreenContext(16, 8);
    EXPECT_TRUE(context->IsOffscreen());
    EXPECT_NE(context->Acceleration(), accUnknown);
    context->Activate();
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // Activation has set the viewport to the size of the buffer.
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 16, 8}));
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_GE(depthBits, 24);
    EXPECT_GE(stencilBits, 8);

    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Reads the first and the last pixel of the 16 x 8 buffer, so a clear that covered only part
    // of it would show.
    std::array<GLubyte, 4> corner{}, far{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner.data());
    glReadPixels(15, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, far.data());
    // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, so the driver's rounding may differ by one.
    EXPECT_NEAR(corner[0], 64, 1);
    EXPECT_NEAR(corner[1], 128, 1);
    EXPECT_NEAR(corner[2], 191, 1);
    EXPECT_EQ(corner[3], 255);
    EXPECT_EQ(far, corner);
    EXPECT_NO_GL_ERROR();

    // Whatever was bound meanwhile, the next activation draws into the buffer again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The count has to fall to 0 first, so that the next Activate makes the context current anew
    // and binds its framebuffer.
    context->Deactivate();
    context->Activate();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), context->Framebuffer());
    // Without this check the comparison above would also pass if both sides were 0.
    EXPECT_NE(bound, 0);
    context->Deactivate();

    context->Release();
    EXPECT_FALSE(context->IsCreated());
    EXPECT_EQ(context->OutputDevice(), nullptr);
}

TEST(OffscreenContext, ABufferLargerThanTheImplementationAllowsIsRefused)
{
    auto context = std::make_unique<TGLSDLContext>();
    // 1 << 20 is a width of 1048576 pixels, far more than implementations offer for a buffer.
    ExpectRaises<Exception>([&] { context->CreateOffscreen(1 << 20, 1); }, "Unable to create off-screen buffer.");
    EXPECT_FALSE(context->IsCreated());
    EXPECT_TRUE(context->ShareGroup().empty());
    // The failure leaves nothing half made: the same object can still be created.
    context->CreateOffscreen(4, 4);
    context->Activate();
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
}

TEST(ExtensionFlags, ActivationReadsTheImplementation)
{
    auto context = NewOffscreenContext();
    // The extension flags are read for the context being made current, so they are looked at only
    // after this call.
    context->Activate();
    EXPECT_TRUE(CurrentGLExtensions().VERSION_1_1);
    EXPECT_GE(CurrentGLExtensions().MajorVersion, 1);
    // Mesa's extension string starts with this name, which is searched with a leading blank.
    EXPECT_TRUE(CurrentGLExtensions().ARB_multisample);
    EXPECT_TRUE(CurrentGLExtensions().ARB_multitexture);
    EXPECT_TRUE(CurrentGLExtensions().ARB_occlusion_query);
    EXPECT_TRUE(CurrentGLExtensions().PlatformPixelFormat);
    EXPECT_TRUE(CurrentGLExtensions().PlatformOffscreenBuffer);
    context->Deactivate();
}
