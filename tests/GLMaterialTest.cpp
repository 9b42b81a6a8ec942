/*
 * Checks colours, face properties, materials, library materials and shaders mainly by counting the
 * change signals that reach an owner. A change travels from a colour to its face properties, then
 * to the material and on to the scene object, while library materials pass theirs to registered
 * users. The tests build these chains from probe owners and the small in-memory library and shader
 * below. Owners and libraries are declared before the objects that refer to them, so they are
 * destroyed last, except where a test ends one early on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "GLMaterial.h"
#include "GLScene.h"
#include "GLTexture.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/SignalProbe.h"

using namespace vornek;

namespace {

// Counts how often a material hands its apply and unapply over to the library material. Unapply
// returns false, and a test expects that same result back from the material that refers to it.
class TTestLibMaterial : public TGLAbstractLibMaterial {
public:
    void Apply(TRenderContextInfo&) override { ++applied; }
    bool Unapply(TRenderContextInfo&) override
    {
        ++unapplied;
        return false;
    }
    int applied = 0;
    int unapplied = 0;
};

// The map owns the library materials through unique_ptr, so erasing an entry destroys that
// material at once. Tests rely on this to watch how the remaining users are detached.
class TTestLibrary : public TGLAbstractMaterialLibrary {
public:
    TTestLibrary() : TGLAbstractMaterialLibrary(nullptr) {}
    // The returned pointer stays owned by the map and is valid until the entry is erased or
    // replaced. Adding a name a second time destroys the material stored under it before.
    TTestLibMaterial* Add(const std::string& name)
    {
        auto& slot = materials[name];
        slot = std::make_unique<TTestLibMaterial>();
        return slot.get();
    }
    TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const override
    {
        auto it = materials.find(name);
        // An unknown name gives nullptr instead of an error, which is how a material ends up with
        // a stored name but no library material.
        return it == materials.end() ? nullptr : it->second.get();
    }
    std::map<std::string, std::unique_ptr<TTestLibMaterial>> materials;
};

// A shader whose passes are scripted; it needs no OpenGL while disabled.
class TCountingShader : public TGLShader {
public:
    TCountingShader() : TGLShader(nullptr) {}
    int applies = 0;
    int unapplies = 0;

protected:
    void ApplyShading(TRenderContextInfo&, TGLAbstractLibMaterial*) override { ++applies; }
    bool UnapplyShading(TRenderContextInfo&) override
    {
        ++unapplies;
        return false;
    }
};

} // namespace

TEST(GLColor, ColorPropertyIsSixteenLittleEndianBytesAndReadsBackSilently)
{
    TSignalProbe owner;
    TGLColor color(&owner);
    color.SetColor(0.25f, -2.0f, 1.0f, 0.5f);
    const TPropertyBlobs blobs = color.WriteBinaryProperties();
    ASSERT_EQ(blobs.count("Color"), 1u);
    // Each float is stored with its lowest byte first: 0.25 is 0x3E800000 and becomes 00 00 80 3E,
    // -2 is 0xC0000000 and becomes 00 00 00 C0. The negative value also shows that components are
    // not clamped to 0..1.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0xC0,
                                           0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(blobs.at("Color"), expected);

    // A separate owner is used for reading, so that a signal sent by the read could not be
    // mistaken for the one SetColor sent above.
    TSignalProbe otherOwner;
    TGLColor copy(&otherOwner);
    copy.ReadBinaryProperties(blobs);
    EXPECT_EQ(copy.Color(), (TVector{0.25f, -2.0f, 1.0f, 0.5f}));
    EXPECT_EQ(otherOwner.signals, 0);
}

TEST(GLColor, ColorPropertyOfAnyOtherLengthIsRejected)
{
    // The lengths include both neighbours of the valid 16, the empty blob, a single float and
    // twice the valid size, so neither a short nor an over-long blob may pass.
    for (size_t length : {0u, 4u, 15u, 17u, 32u}) {
        TGLColor color(nullptr, TVector{0.1f, 0.2f, 0.3f, 0.4f});
        const TPropertyBlobs blobs = {{"Color", std::vector<uint8_t>(length, 0x3F)}};
        try {
            color.ReadBinaryProperties(blobs);
            ADD_FAILURE() << length << " bytes were accepted";
        } catch (const EReadError& e) {
            // The message has to name the property and the length actually found, for example "15
            // bytes", so that a broken stream can be traced.
            EXPECT_NE(e.Message().find("\"Color\""), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(std::to_string(length) + " bytes"), std::string::npos) << e.Message();
        }
        // A rejected blob must leave the old colour whole. The filler bytes 0x3F would read as
        // about 0.747 per component, so even a partly stored colour would show here.
        EXPECT_EQ(color.Color(), (TVector{0.1f, 0.2f, 0.3f, 0.4f})) << length;
    }
}

TEST(GLColor, WinColorToVectorSplitsBytesAndLooksUpSystemColours)
{
    // The two system colours are fetched at run time because they depend on the system, so the
    // table compares against whatever values are current.
    const TColor face = GetSysColor(15);
    const TColor text = GetSysColor(8);
    struct Case {
        TColor color;
        float alpha;
        // The value the colour should resolve to, with red in the low byte. 0x804020 therefore
        // means red 0x20, green 0x40 and blue 0x80, giving 32/255, 64/255 and 128/255.
        TColor rgb;
    } cases[] = {
        {clBlack, 1, 0x000000},
        {clWhite, 0.5f, 0xFFFFFF},
        {clRed, 1, 0x0000FF},
        {0x804020, 0.25f, 0x804020},
        {clBtnFace, 1, face},
        {clWindowText, 0, text},
        // Only the low byte names the system colour.
        {static_cast<TColor>(0xFF00010F), 1, face},
    };
    for (const Case& c : cases) {
        const TVector v = WinColorToVector(c.color, c.alpha);
        EXPECT_FLOAT_EQ(v[0], (c.rgb & 0xFF) / 255.0f) << std::hex << c.color;
        EXPECT_FLOAT_EQ(v[1], ((c.rgb >> 8) & 0xFF) / 255.0f) << std::hex << c.color;
        EXPECT_FLOAT_EQ(v[2], ((c.rgb >> 16) & 0xFF) / 255.0f) << std::hex << c.color;
        // Alpha is handed through untouched, so it is compared exactly, including the 0 given with
        // the window text colour.
        EXPECT_EQ(v[3], c.alpha);
    }
    EXPECT_NE(face, clBlack) << "the button face is a light grey";
}

TEST(GLColor, ComponentSettersSignalOnlyOnChangeWholeColourAlways)
{
    TSignalProbe owner;
    TGLColor color(&owner);
    // A new colour already has red 0 and alpha 1, so writing those values again changes nothing
    // and must stay silent.
    color.SetRed(0);
    color.SetAlpha(1);
    EXPECT_EQ(owner.signals, 0) << "unchanged components are not signalled";
    color.SetGreen(0.5f);
    EXPECT_EQ(owner.signals, 1);
    EXPECT_EQ(owner.lastSender, &color);
    color.SetColor(color.Color());
    EXPECT_EQ(owner.signals, 2) << "a whole colour is stored without comparing";

    TSignalProbe other;
    // The source has an owner of its own, so the third signal counted below can only come from the
    // colour that was assigned to.
    TGLColor source(&other, TVector{1, 2, 3, 4});
    color.Assign(&source);
    EXPECT_EQ(color.Color(), (TVector{1, 2, 3, 4}));
    EXPECT_EQ(owner.signals, 3);
    // A class that is not a colour is refused, and the message names both the source class and the
    // target class.
    TGLFaceProperties notAColor(nullptr);
    ExpectRaises<EConvertAssign>([&] { color.Assign(&notAColor); },
                                 "Cannot assign a TGLFaceProperties to a TGLColor");
}

TEST(GLColor, SceneObjectOwnerIsStructureChangedFacePropertiesOwnerOnlySignalled)
{
    // When a scene object owns the colour directly, each write gives both a structure change and a
    // signal. SetBlue and SetColor make two writes, hence two of each.
    TProbeObject object;
    TGLColor owned(&object);
    owned.SetBlue(1);
    owned.SetColor(0, 0, 0, 1);
    EXPECT_EQ(object.structureChanges, 2);
    EXPECT_EQ(object.signals, 2);

    TProbeObject holder;
    // Here the colour belongs to the front face properties, so its change climbs through them and
    // the material to the holder. The sender is replaced on the way: the holder sees the material,
    // not the colour.
    TGLMaterial material(&holder);
    material.FrontProperties()->Diffuse()->SetRed(0.1f);
    EXPECT_EQ(holder.structureChanges, 0) << "a colour of face properties only signals upward";
    EXPECT_EQ(holder.signals, 1);
    EXPECT_EQ(holder.lastSender, &material);
}

TEST(GLFaceProperties, DefaultsAndAssignCopyEverythingWithOneSignal)
{
    TSignalProbe owner;
    TGLFaceProperties props(&owner);
    EXPECT_EQ(props.Ambient()->Color(), (TVector{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(props.Diffuse()->Color(), (TVector{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(props.Emission()->Color(), (TVector{0, 0, 0, 1}));
    EXPECT_EQ(props.Specular()->Color(), (TVector{0, 0, 0, 1}));
    EXPECT_EQ(props.Shininess(), 0);
    EXPECT_EQ(props.PolygonMode(), pmFill);

    TGLFaceProperties source(nullptr);
    // The source gets values that differ from the defaults in every property, so a property left
    // out of Assign would fail its comparison.
    source.Ambient()->SetDirectColor({0.1f, 0.2f, 0.3f, 0.4f});
    source.Diffuse()->SetDirectColor({0.5f, 0.6f, 0.7f, 0.8f});
    source.Emission()->SetDirectColor({0.9f, 0.1f, 0.2f, 0.3f});
    source.Specular()->SetDirectColor({0.4f, 0.5f, 0.6f, 0.7f});
    source.SetShininess(64);
    source.SetPolygonMode(pmLines);
    props.Assign(&source);
    // Four colours, the shininess and the polygon mode are replaced, yet the owner hears a single
    // signal. Signalling from each part would raise this count.
    EXPECT_EQ(owner.signals, 1);
    EXPECT_EQ(props.Ambient()->Color(), source.Ambient()->Color());
    EXPECT_EQ(props.Diffuse()->Color(), source.Diffuse()->Color());
    EXPECT_EQ(props.Emission()->Color(), source.Emission()->Color());
    EXPECT_EQ(props.Specular()->Color(), source.Specular()->Color());
    EXPECT_EQ(props.Shininess(), 64);
    EXPECT_EQ(props.PolygonMode(), pmLines);

    // The setter copies the values into the specular colour that already exists; the source's
    // ambient colour is only read.
    props.SetSpecular(source.Ambient());
    EXPECT_EQ(props.Specular()->Color(), source.Ambient()->Color());
    EXPECT_EQ(owner.signals, 2) << "copying a colour in signals the face properties once";
    // Both values are already in place after Assign, so neither call may signal and the count
    // stays at 2.
    props.SetShininess(64);
    props.SetPolygonMode(pmLines);
    EXPECT_EQ(owner.signals, 2);
    // Shininess is limited to 128, so 500 is stored as 128 without an error.
    props.SetShininess(500);
    EXPECT_EQ(props.Shininess(), 128);
}

TEST(GLMaterial, BlendedModesAreDrawnLast)
{
    // The alpha-test modes count as not blended, like bmOpaque; only transparency, additive and
    // modulate make IsBlended true.
    const struct {
        TBlendingMode mode;
        bool blended;
    } cases[] = {{bmOpaque, false},      {bmTransparency, true},  {bmAdditive, true},
                 {bmAlphaTest50, false}, {bmAlphaTest100, false}, {bmModulate, true}};
    for (const auto& c : cases) {
        TGLMaterial material(nullptr);
        material.SetBlendingMode(c.mode);
        EXPECT_EQ(material.IsBlended(), c.blended) << int(c.mode);
    }
}

TEST(GLMaterial, SettingsSignalTheSceneObjectOwnerOnChangeOnly)
{
    TProbeObject object;
    TGLMaterial material(&object);
    // These three values are the defaults of a new material, so setting them is no change and
    // gives no signal.
    material.SetBlendingMode(bmOpaque);
    material.SetFaceCulling(fcBufferDefault);
    material.SetMaterialOptions({});
    EXPECT_EQ(object.signals, 0);
    material.SetBlendingMode(bmAdditive);
    material.SetFaceCulling(fcNoCull);
    material.SetMaterialOptions({moNoLighting});
    EXPECT_EQ(object.signals, 3);
    EXPECT_EQ(object.lastSender, &material);
    // The option set is a bit mask, and an element with ordinal 1 contributes 1 << 1 = 2. The
    // check pins the ordinal, so reordering the options would fail here.
    EXPECT_EQ(material.MaterialOptions().Mask(), 2) << "moNoLighting is bit 1";

    // Switching the texture on is a texture-mapping change: structure, not a plain signal.
    material.Texture()->SetDisabled(false);
    // The count of one also shows that the blending, culling and option changes above were plain
    // signals and did not touch the structure.
    EXPECT_EQ(object.structureChanges, 1);
}

TEST(GLMaterial, AssignCopiesSettingsAndFreesWhatTheSourceLacks)
{
    TGLMaterial source(nullptr);
    source.FrontProperties()->Diffuse()->SetDirectColor({0.1f, 0.2f, 0.3f, 1});
    // Asking for the back properties, and for the texture further down, is what makes the source
    // have them. The plain material later never asks and so has neither.
    source.BackProperties()->SetShininess(7);
    source.SetBlendingMode(bmModulate);
    source.SetMaterialOptions({moIgnoreFog});
    source.SetFaceCulling(fcCull);
    source.Texture()->SetTextureMode(tmReplace);
    source.Texture()->SetDisabled(false);

    TSignalProbe owner;
    TGLMaterial copy(&owner);
    copy.Assign(&source);
    EXPECT_EQ(copy.FrontProperties()->Diffuse()->Color(), (TVector{0.1f, 0.2f, 0.3f, 1}));
    // Asserted before the back properties are used, so that the shininess check below reads what
    // Assign copied.
    ASSERT_TRUE(copy.HasBackProperties());
    EXPECT_EQ(copy.BackProperties()->Shininess(), 7);
    EXPECT_EQ(copy.BlendingMode(), bmModulate);
    EXPECT_EQ(copy.MaterialOptions(), TMaterialOptions({moIgnoreFog}));
    EXPECT_EQ(copy.FaceCulling(), fcCull);
    ASSERT_TRUE(copy.HasTexture());
    EXPECT_EQ(copy.Texture()->TextureMode(), tmReplace);
    EXPECT_FALSE(copy.Texture()->Disabled());
    copy.Texture()->Assign(nullptr);
    EXPECT_TRUE(copy.Texture()->Disabled()) << "assigning none disables the texture";

    // Assigning from a material without back properties or texture must remove those the copy
    // already holds, not leave the old ones in place.
    TGLMaterial plain(nullptr);
    copy.Assign(&plain);
    EXPECT_FALSE(copy.HasBackProperties());
    EXPECT_FALSE(copy.HasTexture());
    EXPECT_EQ(copy.BlendingMode(), bmOpaque);
}

TEST(GLMaterial, LibraryIndirectionFollowsNameAndLibrary)
{
    TTestLibrary library;
    TTestLibMaterial* shared = library.Add("shared");
    shared->Material()->SetBlendingMode(bmTransparency);

    TProbeObject object;
    TGLMaterial material(&object);
    // The name is set before the library on purpose. It is only stored for now: nothing resolves,
    // and the owner is told nothing.
    material.SetLibMaterialName("shared");
    EXPECT_EQ(material.LibMaterial(), nullptr) << "no library yet";
    EXPECT_EQ(object.structureChanges, 0);

    // Setting the library resolves the stored name. The material registers itself as a user of the
    // library material, and the owner hears one structure change.
    material.SetMaterialLibrary(&library);
    EXPECT_EQ(material.LibMaterial(), shared);
    EXPECT_EQ(shared->Users(), std::vector<ILibMaterialUser*>{&material});
    EXPECT_EQ(object.structureChanges, 1);
    // The material's own mode is still bmOpaque; while a library material is linked, the answer
    // comes from that one.
    EXPECT_TRUE(material.IsBlended()) << "the library material decides";

    TRenderContextInfo rci;
    // Both calls go to the library material, whose counters each rise by one, and its result false
    // is returned to the caller.
    material.Apply(rci);
    EXPECT_FALSE(material.Unapply(rci));
    EXPECT_EQ(shared->applied, 1);
    EXPECT_EQ(shared->unapplied, 1);

    // A name the library does not know drops the old link: the material leaves the user list and
    // falls back to its own settings. The unresolved name is kept, so it can still be read.
    material.SetLibMaterialName("missing");
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_TRUE(shared->Users().empty());
    EXPECT_EQ(object.structureChanges, 2);
    EXPECT_FALSE(material.IsBlended()) << "its own settings apply again";
    EXPECT_EQ(material.LibMaterialName(), "missing");
}

TEST(GLMaterial, LibraryMaterialDestructionDetachesItsMaterials)
{
    TTestLibrary library;
    library.Add("a");
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("a");
    ASSERT_NE(material.LibMaterial(), nullptr);
    // Erasing destroys the library material while the library lives on. The user clears its link,
    // its library and its name together, so it holds no pointer to the destroyed object.
    library.materials.erase("a");
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "");
}

TEST(GLMaterial, LibraryDestructionClearsTheReference)
{
    auto library = std::make_unique<TTestLibrary>();
    // This material has a library but no library material, so it is in no user list. The library's
    // end has to reach it by another way than the resolved one below.
    TGLMaterial unresolved(nullptr);
    unresolved.SetMaterialLibrary(library.get());
    unresolved.SetLibMaterialName("nothing");
    TGLMaterial resolved(nullptr);
    library->Add("x");
    resolved.SetMaterialLibrary(library.get());
    resolved.SetLibMaterialName("x");
    library.reset();
    EXPECT_EQ(unresolved.MaterialLibrary(), nullptr);
    EXPECT_EQ(resolved.MaterialLibrary(), nullptr);
    EXPECT_EQ(resolved.LibMaterial(), nullptr);
    // Still usable afterwards.
    resolved.SetLibMaterialName("x");
    // Without a library the name finds nothing, but setting it must not touch the library that is
    // gone.
    EXPECT_EQ(resolved.LibMaterial(), nullptr);
}

TEST(GLMaterial, CyclicLibraryReferencesFailAnAssertion)
{
    TTestLibrary library;
    TTestLibMaterial* a = library.Add("a");
    TTestLibMaterial* b = library.Add("b");
    // Links a to b first, which is a valid chain. Only the second link, from b back to a, would
    // close the circle.
    a->Material()->SetMaterialLibrary(&library);
    a->Material()->SetLibMaterialName("b");
    ASSERT_EQ(a->Material()->LibMaterial(), b);

    const std::string cyclic = "Error: Cyclic material reference detected!";
    ExpectRaises<EAssertionFailed>([&] {
        b->Material()->SetMaterialLibrary(&library);
        b->Material()->SetLibMaterialName("a");
    }, cyclic);
    // The cycle is found before anything is stored, so the failed call leaves b unlinked and
    // without a name.
    EXPECT_EQ(b->Material()->LibMaterial(), nullptr);
    EXPECT_EQ(b->Material()->LibMaterialName(), "") << "the name is not stored";

    // A material that names itself is the shortest possible cycle and has to be refused in the
    // same way.
    TTestLibMaterial* self = library.Add("self");
    self->Material()->SetMaterialLibrary(&library);
    ExpectRaises<EAssertionFailed>([&] { self->Material()->SetLibMaterialName("self"); }, cyclic);
}

TEST(GLMaterial, LibraryChainsEndWithinSixteenSteps)
{
    // Sixteen library materials in a row are accepted and seventeen are not, although neither
    // chain has a cycle. The limit on steps is what ends the search, so the longer chain fails
    // with the cycle message.
    for (int length : {16, 17}) {
        TTestLibrary library;
        std::vector<TTestLibMaterial*> chain;
        for (int i = 0; i < length; ++i)
            chain.push_back(library.Add("m" + std::to_string(i)));
        // Links are made from the tail forward, so m0 gets its link last. With 17 materials, m0
        // then heads a chain of 16 further ones, which is still allowed; only the extra material
        // in front goes over the limit.
        for (int i = length - 2; i >= 0; --i) {
            chain[size_t(i)]->Material()->SetMaterialLibrary(&library);
            chain[size_t(i)]->Material()->SetLibMaterialName("m" + std::to_string(i + 1));
        }
        TGLMaterial material(nullptr);
        material.SetMaterialLibrary(&library);
        if (length == 16) {
            material.SetLibMaterialName("m0");
            EXPECT_EQ(material.LibMaterial(), chain[0]);
        } else {
            ExpectRaises<EAssertionFailed>([&] { material.SetLibMaterialName("m0"); },
                                           "Error: Cyclic material reference detected!");
        }
    }
}

TEST(GLLibMaterial, UsersAreSignalledOnceEvenWhenTheyFormACycle)
{
    TSignalProbe probe;
    TTestLibMaterial a;
    TTestLibMaterial b;
    // a lists b, and b lists a and the probe. Signalling a reaches b, which tells the probe and
    // calls back into a; the guard stops the round there, so the probe hears once, from b.
    a.AddUser(&b);
    b.AddUser(&a);
    b.AddUser(&probe);
    a.SignalUsers();
    EXPECT_EQ(probe.signals, 1);
    EXPECT_EQ(probe.lastSender, &b);

    // Registering the same user twice is an assertion failure, so a user cannot be told twice for
    // one change.
    ExpectRaises<EAssertionFailed>([&] { a.AddUser(&b); }, "Assertion failure");

    // Only an object that implements the user interface can be registered at all.
    static_assert(!std::is_invocable_v<decltype(&TGLAbstractLibMaterial::AddUser), TGLAbstractLibMaterial&, TCollection*>);
    // A user that raises leaves the guard down again afterwards.
    struct TRaisingUser : ILibMaterialUser {
        void LibMaterialChanged(TGLAbstractLibMaterial*) override { throw Exception("user failed"); }
    } raising;
    // The raising user is added after the probe, so the probe has already heard when the exception
    // leaves SignalUsers. If the guard stayed up, the next SignalUsers would be silent and the
    // count would stop at 2.
    b.AddUser(&raising);
    ExpectRaises<Exception>([&] { b.SignalUsers(); }, "user failed");
    b.RemoveUser(&raising);
    b.SignalUsers();
    EXPECT_EQ(probe.signals, 3) << "signalled before the failure and once more after it";
    // a and b are still users of each other, so both links are undone before either is destroyed.
    a.RemoveUser(&b);
    b.RemoveUser(&a);
}

// Any object that implements the user interface may depend on a library material: it hears
// changes, texture-mapping changes (as plain changes unless it says otherwise) and the end.
TEST(GLLibMaterial, AnyUserHearsChangesAndTheEndThroughTheInterface)
{
    struct TRecordingUser : ILibMaterialUser {
        // Each event adds one letter, so the string records order and number together; a question
        // mark would mean a wrong sender.
        void LibMaterialChanged(TGLAbstractLibMaterial* sender) override { heard += sender == expected ? 'c' : '?'; }
        void LibMaterialDestroyed(TGLAbstractLibMaterial* sender) override
        {
            heard += sender == expected ? 'd' : '?';
            // Looks the user up in the sender's list at the very moment it is told of the end,
            // which shows that removal comes before the call.
            stillListed = std::find(sender->Users().begin(), sender->Users().end(), this) != sender->Users().end();
        }
        TGLAbstractLibMaterial* expected = nullptr;
        std::string heard;
        bool stillListed = true;
    } user;
    {
        // The library material lives in an inner block and the user outside it, so the end of the
        // block sends the final 'd' to a user that still exists.
        TTestLibMaterial lib;
        user.expected = &lib;
        lib.AddUser(&user);
        lib.Material()->SetBlendingMode(bmAdditive);
        lib.SignalUsersTexMapChange();
        EXPECT_EQ(user.heard, "cc") << "a texture-mapping change is a plain change by default";
    }
    EXPECT_EQ(user.heard, "ccd");
    EXPECT_FALSE(user.stillListed) << "the user is no longer listed when it hears of the end";
}

TEST(GLLibMaterial, TexMapChangeReachesMaterialsOfUsers)
{
    TSignalProbe probe;
    TTestLibMaterial lib;
    TProbeObject object;
    TGLMaterial material(&object);
    // Registers the material directly, without a library or a name. A material answers a
    // texture-mapping change with a structure change of its owner.
    lib.AddUser(&material);
    lib.SignalUsersTexMapChange();
    EXPECT_EQ(object.structureChanges, 1);
    lib.RemoveUser(&material);

    // A change of the owned material reaches the users as a plain change.
    lib.AddUser(&probe);
    lib.Material()->SetBlendingMode(bmAdditive);
    EXPECT_EQ(probe.signals, 1);
    EXPECT_EQ(probe.lastSender, &lib);
}

TEST(GLShader, ProtocolAssertionsAndDisabledShaderSkipsShading)
{
    TCountingShader shader;
    // Disabling keeps Apply and Unapply away from the shading hooks, while the pairing of the two
    // calls is still tracked.
    shader.SetEnabled(false);
    TRenderContextInfo rci;
    const std::string unbalanced = "Unbalanced shader application.";
    // Unapply without a preceding Apply is refused, and so is a second Apply below before the
    // first has been undone.
    ExpectRaises<EAssertionFailed>([&] { shader.Unapply(rci); }, unbalanced);

    shader.Apply(rci, nullptr);
    EXPECT_TRUE(shader.Active());
    ExpectRaises<EAssertionFailed>([&] { shader.Apply(rci, nullptr); }, unbalanced);
    // The enabled state may not change between Apply and Unapply, since Unapply has to undo what
    // Apply did under the same setting.
    ExpectRaises<EAssertionFailed>([&] { shader.SetEnabled(true); }, "Shader is active.");
    EXPECT_FALSE(shader.Unapply(rci));
    EXPECT_FALSE(shader.Active());
    EXPECT_EQ(shader.applies, 0);
    EXPECT_EQ(shader.unapplies, 0);
    // A shader that was only applied while disabled has never been initialized.
    EXPECT_FALSE(shader.Initialized());
}

TEST(GLShader, ChangesReachUsersLastFirstAndDestructionClearsTheirShader)
{
    struct TOrderProbe : TGLUpdateAbleObject, ILibMaterialUser {
        explicit TOrderProbe(int& t) : TGLUpdateAbleObject(nullptr), tick(t) {}
        void LibMaterialChanged(TGLAbstractLibMaterial* sender) override { SignalChange(sender); }
        void SignalChange(TObject*) override
        {
            // Takes the next value of the counter shared by both probes, so comparing the two
            // stored numbers shows who was told first.
            at = ++tick;
            ++signals;
        }
        int& tick;
        int at = 0;
        int signals = 0;
    };
    int tick = 0;
    // Users outlive the library materials that list them.
    TOrderProbe firstUser(tick);
    TOrderProbe secondUser(tick);
    TTestLibMaterial first;
    TTestLibMaterial second;
    // Held by pointer so that the shader can be destroyed while both library materials still refer
    // to it.
    auto shader = std::make_unique<TCountingShader>();
    first.AddUser(&firstUser);
    second.AddUser(&secondUser);
    first.SetShader(shader.get());
    EXPECT_EQ(firstUser.signals, 1) << "setting a shader signals the users";
    second.SetShader(shader.get());
    EXPECT_EQ(shader->Users(), (std::vector<TGLAbstractLibMaterial*>{&first, &second}));

    // Setting the shaders has already moved the counter, so it starts again from zero before the
    // order is measured.
    tick = 0;
    shader->SetEnabled(false);
    EXPECT_EQ(secondUser.at, 1) << "the last registered user is told first";
    EXPECT_EQ(firstUser.at, 2);

    shader.reset();
    // The shader empties the reference in each library material that uses it, so none of them
    // keeps a pointer to a destroyed shader.
    EXPECT_EQ(first.Shader(), nullptr);
    EXPECT_EQ(second.Shader(), nullptr);
}
