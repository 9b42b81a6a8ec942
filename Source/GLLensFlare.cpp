/*
 * Draws a lens flare in view pixels around the light's projected position and keeps the list of
 * callbacks that a render point runs during the frame. Progress steps add up time; drawing turns
 * that time into a growing or shrinking size, tests whether the light is covered, and then adds
 * glow, streaks, rays, ring and secondaries to the picture. The visibility verdict is shared
 * state: one pass writes it and a later pass sizes the flare by it. The rays come from a texture
 * once the render point has had it made, and are drawn as lines until then.
 */
#include "GLLensFlare.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Base/RandomGenerator.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "GLUtils.h"

namespace vornek {

namespace {

constexpr float Pi = 3.14159265358979f;

// The lambda runs for its side effect during static initialisation; the value only gives the
// initialiser something to fill.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLLensFlare>("TGLLensFlare");
    RegisterSceneObjectClass<TGLRenderPoint>("TGLRenderPoint");
    return true;
}();

// Additive drawing over the scene. Direct switches inside the pushed enables, which the pop
// gives back to OpenGL and to the cache; the blend function outlives the pop, so the cache
// sends it and knows it; line width and colour stay as set.
void FlareStateOn(TGLStateCache& cache)
{
    cache.PushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    // The depth mask is not part of the enable group pushed above, so FlareStateOff has to set it
    // back by hand.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Each colour is scaled by its alpha and added to what is there. The default glow centre (1,
    // 1, 0.8, 0.3) adds (0.3, 0.3, 0.24); its rim has alpha 0 and adds nothing, which gives the
    // soft edge.
    cache.SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void FlareStateOff(TGLStateCache& cache)
{
    glDepthMask(GL_TRUE);
    cache.PopAttrib();
}

void Color(const TGLColor* color) { glColor4fv(color->AsAddress()); }

void FillSinCos(std::vector<float>& sines, std::vector<float>& cosines, int count)
{
    // Both tables get their size first, since SinCosTable writes through raw pointers. The drawing
    // loops use the entries as they are and never join the last to the first, so a closed circle
    // depends on the angles this call spreads from 0 to 360.
    sines.assign(static_cast<size_t>(count), 0);
    cosines.assign(static_cast<size_t>(count), 0);
    SinCosTable(sines.data(), cosines.data(), count, 0, 360);
}

// Identity with x and y scaled so that one unit is one pixel from the view's centre.
TMatrix PixelProjection(int viewportWidth, int viewportHeight)
{
    TMatrix p = IdentityMatrix;
    // In a view 800 pixels wide x = 400 becomes 1, the right edge, and x = -400 becomes -1. Depth
    // is not scaled, which the occlusion probe relies on when it draws at z = 1.
    p[0][0] = 2.0f / static_cast<float>(viewportWidth);
    p[1][1] = 2.0f / static_cast<float>(viewportHeight);
    return p;
}

} // namespace

// TGLFlareGradient

TGLFlareGradient::TGLFlareGradient(TPersistent* owner)
    : TGLUpdateAbleObject(owner), fromColor_(std::make_unique<TGLColor>(this)),
      toColor_(std::make_unique<TGLColor>(this))
{
}

TGLFlareGradient::TGLFlareGradient(TPersistent* owner, const TVector& fromColor, const TVector& toColor)
    : TGLUpdateAbleObject(owner), fromColor_(std::make_unique<TGLColor>(this, fromColor)),
      toColor_(std::make_unique<TGLColor>(this, toColor))
{
}

TGLFlareGradient::~TGLFlareGradient() = default;

// Copies into the existing colour object, so a pointer taken from FromColor stays valid for the
// gradient's whole life.
void TGLFlareGradient::SetFromColor(const TGLColor* value) { fromColor_->Assign(value); }

void TGLFlareGradient::SetToColor(const TGLColor* value) { toColor_->Assign(value); }

void TGLFlareGradient::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLFlareGradient*>(source)) {
        fromColor_->Assign(src->fromColor_.get());
        toColor_->Assign(src->toColor_.get());
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

// TGLRenderPoint

TGLRenderPoint::TGLRenderPoint(TComponent* owner) : TGLImmaterialSceneObject(owner)
{
    SetStyleFlag(sfDrawDirect, true);
    SetStyleFlag(sfResetStates, true);
}

TGLRenderPoint::~TGLRenderPoint()
{
    // Each entry leaves the list before its release callback runs, so a callback that unregisters
    // its own target finds that entry gone already. The function is moved out first because
    // pop_back destroys the stored one.
    while (!callbacks_.empty()) {
        TNotifyEvent release = std::move(callbacks_.back().Release);
        callbacks_.pop_back();
        if (release)
            release(this);
    }
}

void TGLRenderPoint::RegisterCallback(const void* target, TDirectRenderEvent renderEvent, TNotifyEvent releaseEvent)
{
    // Duplicates are not looked for: a target registered twice is called twice, and needs two
    // calls of UnregisterCallback.
    callbacks_.push_back({target, std::move(renderEvent), std::move(releaseEvent)});
}

// An unknown target changes nothing. The release callback is not called here, only when the point
// is destroyed.
void TGLRenderPoint::UnregisterCallback(const void* target)
{
    auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                           [target](const TCallback& c) { return c.Target == target; });
    if (it != callbacks_.end())
        callbacks_.erase(it);
}

void TGLRenderPoint::BuildGeometry(TRenderContextInfo& rci)
{
    // A pass without materials (a shadow, a selection) is no place to render into textures.
    if (rci.IgnoreMaterials)
        return;
    // A callback may unregister itself; indices keep the walk safe.
    for (size_t i = 0; i < callbacks_.size(); ++i)
        if (callbacks_[i].Render)
            callbacks_[i].Render(this, rci);
}

// TGLLensFlare

TGLLensFlare::TGLLensFlare(TComponent* owner)
    : TGLBaseSceneObject(owner), raysTexture_(std::make_unique<TGLTextureHandle>()),
      glowGradient_(std::make_unique<TGLFlareGradient>(this, TVector{1, 1, 0.8f, 0.3f}, TVector{1, 0.2f, 0, 0})),
      ringGradient_(std::make_unique<TGLFlareGradient>(this, TVector{0.5f, 0.2f, 0, 0.1f}, TVector{0.5f, 0.4f, 0, 0.1f})),
      streaksGradient_(std::make_unique<TGLFlareGradient>(this, TVector{1, 1, 1, 0.2f}, TVector{0.2f, 0, 1, 0})),
      raysGradient_(std::make_unique<TGLFlareGradient>(this, TVector{1, 0.8f, 0.5f, 0.05f}, TVector{0.5f, 0.2f, 0, 0})),
      secondariesGradient_(
          std::make_unique<TGLFlareGradient>(this, TVector{0, 0.2f, 1, 0}, TVector{0, 0.8f, 0.2f, 0.15f}))
{
    SetStyleFlag(sfDrawDirect, true);
    SetStyleFlag(sfNeverCull, true);
    // The field starts at 0, so this counts as a change and fills the tables: 64 circle entries
    // and 20 * 64 = 1280 ray entries. Giving the field 64 as its initial value would skip that and
    // leave the tables empty.
    SetResolution(64);
}

// The render point's callbacks hold a pointer to this flare, so they must be unregistered before
// it goes.
TGLLensFlare::~TGLLensFlare() { SetPreRenderPoint(nullptr); }

template <class T>
void TGLLensFlare::StoreAndSignal(T& field, T value)
{
    field = value;
    SignalStructureChange();
}

void TGLLensFlare::SetSize(int value) { StoreAndSignal(size_, value); }
void TGLLensFlare::SetSeed(int value) { StoreAndSignal(seed_, value); }
void TGLLensFlare::SetSqueeze(float value) { StoreAndSignal(squeeze_, value); }
// There is no clamping: zero or a negative count just means that the drawing loop never runs. The
// same holds for SetNumSecs.
void TGLLensFlare::SetNumStreaks(int value) { StoreAndSignal(numStreaks_, value); }
void TGLLensFlare::SetStreakWidth(float value) { StoreAndSignal(streakWidth_, value); }
void TGLLensFlare::SetStreakAngle(float value) { StoreAndSignal(streakAngle_, value); }
void TGLLensFlare::SetNumSecs(int value) { StoreAndSignal(numSecs_, value); }

void TGLLensFlare::SetResolution(int value)
{
    // The tables need at least one entry.
    value = std::max(value, 1);
    if (!StoreChanged(resolution_, value))
        return;
    SignalStructureChange();
    // DrawRays walks 20 * resolution_ entries, so the factor must be the same in both places.
    FillSinCos(rSin_, rCos_, 20 * value);
    FillSinCos(cSin_, cCos_, value);
}

void TGLLensFlare::SetAutoZTest(bool value)
{
    if (autoZTest_ != value)
        StoreAndSignal(autoZTest_, value);
}

void TGLLensFlare::SetElements(TFlareElements value)
{
    if (elements_ != value)
        StoreAndSignal(elements_, value);
}

void TGLLensFlare::SetGlowGradient(const TGLFlareGradient* value)
{
    glowGradient_->Assign(value);
    SignalStructureChange();
}

void TGLLensFlare::SetPreRenderPoint(TGLRenderPoint* value)
{
    // Without this test, setting the same point again would drop the registration and make it
    // anew, which moves the flare to the end of the point's callback order.
    if (preRenderPoint_ == value)
        return;
    if (preRenderPoint_) {
        preRenderPoint_->UnregisterCallback(this);
        preRenderPoint_->RemoveFreeNotification(this);
    }
    preRenderPoint_ = value;
    if (preRenderPoint_) {
        preRenderPoint_->FreeNotification(this);
        // The flare is both the key for UnregisterCallback and the captured pointer. The release
        // callback clears preRenderPoint_, so that a flare outliving its point does not reach for
        // it later.
        preRenderPoint_->RegisterCallback(
            this,
            [this](TObject*, TRenderContextInfo& rci) {
                PreRender(rci.Scene ? rci.Scene->CurrentBuffer() : rci.Buffer);
            },
            [this](TObject*) { ForgetPreRenderPoint(); });
    }
}

// Reached from the point's release callback and from Notification. Whichever comes first clears
// the pointer, and the other finds nothing to do.
void TGLLensFlare::ForgetPreRenderPoint()
{
    if (!preRenderPoint_)
        return;
    preRenderPoint_->RemoveFreeNotification(this);
    preRenderPoint_ = nullptr;
}

void TGLLensFlare::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component == preRenderPoint_)
        ForgetPreRenderPoint();
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLLensFlare::ProgressStep(const TProgressInfo& info)
{
    TGLBaseSceneObject::ProgressStep(info);
    // Several progress steps may fall between two drawn frames; their times add up here until
    // StepSize applies and clears them.
    deltaTime_ += static_cast<float>(info.deltaTime);
}

void TGLLensFlare::DestroyHandle()
{
    TGLBaseSceneObject::DestroyHandle();
    // PreRender and BeginOcclusionQuery both take a handle of 0 as the sign to create the object
    // again. The query object may not exist yet, as it is made at the first test that wants one.
    raysTexture_->Discard();
    if (occlusionQuery_)
        occlusionQuery_->Discard();
}

void TGLLensFlare::Assign(const TPersistent* source)
{
    // Most fields are copied without signalling. Resolution and render point go through their
    // setters, because the tables must be refilled and this flare needs callbacks of its own.
    // Current size, pending time, rays texture and query are not copied.
    if (const auto* src = dynamic_cast<const TGLLensFlare*>(source)) {
        size_ = src->size_;
        seed_ = src->seed_;
        squeeze_ = src->squeeze_;
        numStreaks_ = src->numStreaks_;
        streakWidth_ = src->streakWidth_;
        streakAngle_ = src->streakAngle_;
        numSecs_ = src->numSecs_;
        SetResolution(src->resolution_);
        autoZTest_ = src->autoZTest_;
        elements_ = src->elements_;
        flareIsNotOccluded_ = src->flareIsNotOccluded_;
        dynamic_ = src->dynamic_;
        glowGradient_->Assign(src->glowGradient_.get());
        ringGradient_->Assign(src->ringGradient_.get());
        streaksGradient_->Assign(src->streaksGradient_.get());
        raysGradient_->Assign(src->raysGradient_.get());
        secondariesGradient_->Assign(src->secondariesGradient_.get());
        SetPreRenderPoint(src->preRenderPoint_);
    }
    TGLBaseSceneObject::Assign(source);
}

// Drawing.

void TGLLensFlare::BuildGeometry(TRenderContextInfo& rci)
{
    // A return at the checks below leaves the pending progress time untouched, so the next pass
    // that does draw applies it.
    TGLSceneBuffer* buffer = rci.Buffer;
    // Passes without materials draw no flare; among them the selection pass, which has no
    // samples for the occlusion query to count and nothing of a screen-space light to pick.
    if (!buffer || rci.IgnoreMaterials || rci.ViewportWidth <= 0 || rci.ViewportHeight <= 0)
        return;
    const float w = static_cast<float>(rci.ViewportWidth);
    const float h = static_cast<float>(rci.ViewportHeight);

    const TVector p = AbsolutePosition();
    const TVector d = V4Sub(p, rci.CameraPosition);
    // A light exactly in the camera's plane gives 0 and counts as behind, so it is not projected.
    const bool inFront = V3Dot(V3Make(rci.CameraDirection), V3Make(d)) > 0;
    TVector s{};
    bool inView = false;
    if (inFront) {
        s = buffer->WorldToScreen(p);
        inView = s[0] >= 0 && s[0] < w && s[1] >= 0 && s[1] < h;
    }

    // Placed before the return below so that a flare behind the camera still shrinks. It uses the
    // verdict of an earlier test, because this pass runs its own test further down.
    StepSize(inView && flareIsNotOccluded_);
    // Behind the camera there is no screen position to test or to draw at.
    if (!inFront)
        return;

    const TMatrix pixels = PixelProjection(rci.ViewportWidth, rci.ViewportHeight);
    // The first push acts on whatever matrix mode is current, while the last pop acts on the
    // modelview stack, so the method must be entered in modelview mode. Vertices go through the
    // base projection first and the pixel scale second.
    glPushMatrix();
    glLoadMatrixf(buffer->BaseProjectionMatrix()[0].data());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(pixels[0].data());
    // From the view's centre, y upwards: in a view of 800 x 600, s = (600, 450) gives c = (200,
    // 150).
    const TVector c{s[0] - w * 0.5f, s[1] - h * 0.5f, 0, 0};

    // Must come before FlareStateOn, which switches off the depth test that the probe depends on.
    // With AutoZTest off the flag keeps its last value, including one set by the application.
    if (autoZTest_)
        TestOcclusion(rci, c, s);

    const uint32_t savedState = RandomState;
    // The same seed every time gives the same rays and secondaries in each frame; without it they
    // would flicker.
    RandomState = static_cast<uint32_t>(seed_);
    FlareStateOn(*rci.StateCache);
    if (elements_.Contains(feGlow) || elements_.Contains(feRing) || elements_.Contains(feStreaks) ||
        elements_.Contains(feRays)) {
        // The projection matrix is still the current one, so this moves the origin to the light in
        // pixels for the four centred elements. The reload after them takes the shift away again,
        // since DrawSecondaries works from the view's centre.
        glTranslatef(c[0], c[1], c[2]);
        if (elements_.Contains(feGlow))
            DrawGlow();
        if (elements_.Contains(feStreaks))
            DrawStreaks();
        if (elements_.Contains(feRays)) {
            if (raysTexture_->Handle() != 0)
                DrawRaysTexture(rci);
            else
                DrawRays(currentSize_);
        }
        if (elements_.Contains(feRing))
            DrawRing();
        glLoadMatrixf(pixels[0].data());
    }
    // The secondaries go on from where the generator stands. Rays drawn as lines have used one
    // number each by then, 1280 at resolution 64, and rays from the texture none, so the two cases
    // lay the secondaries out differently.
    if (elements_.Contains(feSecondaries))
        DrawSecondaries(c);
    FlareStateOff(*rci.StateCache);
    RandomState = savedState;

    // The projection stack is still current, so it is popped first, then the modelview stack.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The flare's children are drawn by the generic rendering after this step.
}

void TGLLensFlare::StepSize(bool shown)
{
    if (dynamic_) {
        // The full size takes a tenth of a unit of progress time: with Size 50 and 0.016 passed,
        // the step is 8 pixels. The clamps stop it at Size and at 0.
        const float step = deltaTime_ * 10 * static_cast<float>(size_);
        currentSize_ = shown ? std::min(currentSize_ + step, static_cast<float>(size_))
                             : std::max(currentSize_ - step, 0.0f);
    } else {
        currentSize_ = shown ? static_cast<float>(size_) : 0;
    }
    // Another pass in the same frame finds no time left, so a dynamic flare does not move twice.
    deltaTime_ = 0;
}

void TGLLensFlare::TestOcclusion(TRenderContextInfo& rci, const TVector& c, const TVector& s)
{
    // The samples-passed query stands in for the NV query where only the ARB or core form
    // is offered.
    const bool queries = CurrentGLExtensions().NV_occlusion_query || CurrentGLExtensions().ARB_occlusion_query;
    if (dynamic_ && (queries || CurrentGLExtensions().HP_occlusion_test)) {
        // Drawn again in the same pass: reading the count now would wait for the whole
        // pass to be rasterised, and a second query would only repeat the first.
        if (queries && QueryIssuedInPass(rci))
            return;
        // The verdict for a first frame, when no count exists; BeginOcclusionQuery overwrites it
        // once there is an earlier count to read.
        flareIsNotOccluded_ = true;
        const bool useQuery = queries && BeginOcclusionQuery();
        if (useQuery) {
            queryBuffer_ = rci.Buffer;
            queryPass_ = rci.Buffer->PassNumber();
        }
        // If the query could not begin and there is no HP test either, control falls through to
        // the depth read below.
        if (useQuery || CurrentGLExtensions().HP_occlusion_test) {
            DrawOcclusionProbe(c, useQuery);
            return;
        }
    }
    // Nothing drawn so far at the flare's pixel: the depth there is still the far plane's.
    const int x = static_cast<int>(std::floor(s[0]));
    // Turns the row around, as s counts upwards: with height 600, s[1] = 450.3 gives 600 - 1 - 450
    // = 149.
    const int y = rci.ViewportHeight - 1 - static_cast<int>(std::floor(s[1]));
    flareIsNotOccluded_ = rci.Buffer->PixelDepth(x, y) >= 1;
}

bool TGLLensFlare::BeginOcclusionQuery()
{
    if (!occlusionQuery_)
        occlusionQuery_ = std::make_unique<TGLOcclusionQueryHandle>();
    if (occlusionQuery_->Handle() == 0) {
        // First frame: there is no count yet.
        occlusionQuery_->Allocate();
        if (occlusionQuery_->Handle() == 0)
            return false;
    } else if (occlusionQuery_->RenderingContext() != CurrentContext()) {
        // A query lives in one context only.
        return false;
    } else {
        // The count of the previous frame's probe.
        flareIsNotOccluded_ = occlusionQuery_->PixelCount() != 0;
    }
    // Beginning the query again discards its old result, so the count has to be read before this.
    occlusionQuery_->BeginQuery();
    return true;
}

bool TGLLensFlare::QueryIssuedInPass(const TRenderContextInfo& rci) const
{
    // The buffer is compared as well as the number, since another buffer may be at the same pass
    // number.
    return occlusionQuery_ && occlusionQuery_->Handle() != 0 && queryBuffer_ == rci.Buffer &&
           queryPass_ == rci.Buffer->PassNumber();
}

void TGLLensFlare::DrawOcclusionProbe(const TVector& c, bool useQuery)
{
    // With colour and depth writes off the probe leaves no trace in the picture; only its samples
    // are counted.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    if (!useQuery)
        glEnable(GL_OCCLUSION_TEST_HP);
    // The probe lies at the far plane, at the same depth as untouched pixels. Under GL_LESS it
    // would fail even against an empty background.
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_QUADS);
    // A diamond reaching 2 pixels each way, about 8 pixels in area. One passing sample is enough,
    // so a partly covered light still counts as visible.
    glVertex3f(c[0] + 2, c[1], 1);
    glVertex3f(c[0], c[1] + 2, 1);
    glVertex3f(c[0] - 2, c[1], 1);
    glVertex3f(c[0], c[1] - 2, 1);
    glEnd();
    glDepthFunc(GL_LESS);
    if (useQuery) {
        // The count is left for the next frame's BeginOcclusionQuery, so this verdict arrives a
        // frame late. The HP branch reads its answer at once.
        occlusionQuery_->EndQuery();
    } else {
        glDisable(GL_OCCLUSION_TEST_HP);
        GLboolean result = GL_FALSE;
        glGetBooleanv(GL_OCCLUSION_TEST_RESULT_HP, &result);
        flareIsNotOccluded_ = result != GL_FALSE;
    }
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void TGLLensFlare::DrawGlow() const
{
    const float size = currentSize_;
    glBegin(GL_TRIANGLE_FAN);
    Color(glowGradient_->FromColor());
    glVertex2f(0, 0);
    Color(glowGradient_->ToColor());
    // Squeeze scales only y: size 50 with squeeze 0.5 gives an ellipse reaching 50 across and 25
    // up.
    for (int i = 0; i < resolution_; ++i)
        glVertex2f(size * cCos_[static_cast<size_t>(i)], squeeze_ * size * cSin_[static_cast<size_t>(i)]);
    glEnd();
}

void TGLLensFlare::DrawStreaks() const
{
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(streakWidth_);
    // Guards the division when there are no streaks. With 4 streaks and an angle of 30 degrees the
    // lines point to 30, 120, 210 and 300.
    const float step = numStreaks_ > 0 ? 2 * Pi / static_cast<float>(numStreaks_) : 0;
    const float length = 1.5f * currentSize_;
    glBegin(GL_LINES);
    for (int i = 0; i < numStreaks_; ++i) {
        const float a = streakAngle_ * Pi / 180 + static_cast<float>(i) * step;
        Color(streaksGradient_->FromColor());
        glVertex2f(0, 0);
        Color(streaksGradient_->ToColor());
        glVertex2f(length * std::cos(a), squeeze_ * length * std::sin(a));
    }
    glEnd();
    glDisable(GL_LINE_SMOOTH);
}

void TGLLensFlare::DrawRays(float radius) const
{
    // DrawStreaks leaves its own line width behind, and the pop of the enables does not restore
    // it.
    glLineWidth(1);
    glBegin(GL_LINES);
    const int count = 20 * resolution_;
    for (int i = 0; i < count; ++i) {
        // The draw comes first; odd rays reach half as far again.
        const float r = static_cast<float>(RandomReal()) * ((i & 1) ? 1.5f * radius : radius);
        Color(raysGradient_->FromColor());
        glVertex2f(0, 0);
        Color(raysGradient_->ToColor());
        glVertex2f(r * rCos_[static_cast<size_t>(i)], r * rSin_[static_cast<size_t>(i)] * squeeze_);
    }
    glEnd();
}

void TGLLensFlare::DrawRaysTexture(TRenderContextInfo& rci) const
{
    const float size = currentSize_;
    // Bound through the cache, so that later materials do not trust a stale binding.
    rci.StateCache->BindTexture(0, GL_TEXTURE_2D, raysTexture_->Handle());
    glEnable(GL_TEXTURE_2D);
    // The texture's colour and alpha are taken as they are; otherwise they would be tinted by the
    // last colour an earlier element set.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-size, -size);
    glTexCoord2f(1, 0);
    glVertex2f(size, -size);
    glTexCoord2f(1, 1);
    glVertex2f(size, size);
    glTexCoord2f(0, 1);
    glVertex2f(-size, size);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void TGLLensFlare::DrawRing() const
{
    const float size = currentSize_;
    // The radii end up at 0.6 of the size: for size 45, w is 3, and the ring runs from 25.2
    // through 27 to 28.8.
    const float w = size / 15;
    constexpr float radius = 0.6f;
    // The edge colour comes from the glow gradient, whose default rim has alpha 0, so the ring
    // fades out on both sides.
    const TGLColor* edge = glowGradient_->ToColor();
    const TGLColor* middle = ringGradient_->FromColor();
    auto vertex = [](const std::array<float, 2>& v, float r) { glVertex2f(v[0] * r, v[1] * r); };
    // Starts at angle 0. The first table entry is for the same angle, so the first quad has no
    // width and only hands its point on.
    std::array<float, 2> prev{radius, 0};
    glBegin(GL_QUADS);
    for (int i = 0; i < resolution_; ++i) {
        const std::array<float, 2> cur{radius * cCos_[static_cast<size_t>(i)],
                                       radius * cSin_[static_cast<size_t>(i)] * squeeze_};
        // Inner band.
        Color(edge);
        vertex(prev, size - w);
        Color(middle);
        vertex(prev, size);
        vertex(cur, size);
        Color(edge);
        vertex(cur, size - w);
        // Outer band.
        Color(middle);
        vertex(prev, size);
        vertex(cur, size);
        Color(edge);
        vertex(cur, size + w);
        vertex(prev, size + w);
        prev = cur;
    }
    glEnd();
}

void TGLLensFlare::DrawSecondaries(const TVector& c) const
{
    for (int n = 1; n <= numSecs_; ++n) {
        // Places the spot on the line through the light and the view's centre, negative v being
        // the far side. With c = (200, 150), a draw of 0.25 gives v = -0.5 and (-100, -75); a draw
        // of 0.75 gives 0.5, shortened to 0.4, and (80, 60).
        float v = static_cast<float>(RandomReal()) * 2 - 1;
        if (v >= 0)
            v *= 0.8f;
        const float qx = c[0] * v;
        const float qy = c[1] * v;
        // Every third spot takes the glow's colours: with 8 spots, the third and the sixth.
        const TGLFlareGradient* gradient = n % 3 == 0 ? glowGradient_.get() : secondariesGradient_.get();
        // The second draw of each round; swapping it with the position draw would change the
        // pattern that a seed gives. At size 50 a draw of 0.5 gives a radius of 7.5.
        const float radius = (static_cast<float>(RandomReal()) + 0.1f) * currentSize_ * 0.25f;
        glBegin(GL_TRIANGLE_FAN);
        Color(gradient->FromColor());
        glVertex2f(qx, qy);
        Color(gradient->ToColor());
        for (int j = 0; j < resolution_; ++j)
            glVertex2f(qx + cCos_[static_cast<size_t>(j)] * radius, qy + cSin_[static_cast<size_t>(j)] * radius);
        glEnd();
    }
}

void TGLLensFlare::PreRender(TGLSceneBuffer* buffer)
{
    // An existing texture is kept, so the work is done once until the handle is discarded.
    if (!buffer || raysTexture_->Handle() != 0)
        return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, buffer->ViewPort().Width, 0, buffer->ViewPort().Height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    FlareStateOn(*buffer->StateCache());

    int t = NextPowerOfTwo(size_);
    // Leaves room for rays of one and a half times the size: for size 50 the power is 64, 75 does
    // not fit, and t becomes 128. For size 40, 60 fits into 64.
    if (static_cast<float>(size_) * 1.5f > static_cast<float>(t))
        t *= 2;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    t = std::min(t, static_cast<int>(maxSize));
    const float tf = static_cast<float>(t);

    // Additive blending would leave the old pixels in place under a colour of zero; with blending
    // off the quad really clears them. It covers 2 pixels more than the texture on each side.
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(tf + 4, 0);
    glVertex2f(tf + 4, tf + 4);
    glVertex2f(0, tf + 4);
    glEnd();
    glEnable(GL_BLEND);

    // Not reseeded: these draws continue the program-wide sequence.
    glTranslatef(tf * 0.5f + 2, tf * 0.5f + 2, 0);
    // Half the texture stands for the flare's radius, which matches the quad from -size to size in
    // DrawRaysTexture. Squeeze, resolution and ray colours are fixed in the texture at this
    // moment.
    DrawRays(tf * 0.5f);

    raysTexture_->Allocate();
    buffer->StateCache()->BindTexture(0, GL_TEXTURE_2D, raysTexture_->Handle());
    const GLint wrap = CurrentGLExtensions().EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Only level 0 is uploaded, and OpenGL's default minifying filter needs mipmaps, without which
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(t) * static_cast<size_t>(t) * 4);
        // Starts at (2, 2) to skip the margin. Four bytes a pixel keep every row a multiple of 4,
        // as the default pack alignment wants; t = 128 takes 65536 bytes.
        glReadPixels(2, 2, t, t, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t, t, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    FlareStateOff(*buffer->StateCache());
    // The modelview stack is current and is popped first, then the projection; the mode is left at
    // modelview, as BuildGeometry needs it.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    CheckOpenGLError();
}

} // namespace vornek
