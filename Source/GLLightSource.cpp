/*
 * Turns one light's stored settings into calls on the fixed-function light whose slot the scene
 * assigned. Setters store a value and signal the change; nothing reaches OpenGL until SetupLight,
 * which needs a slot and the camera's view in the model-view. OpenGL transforms position and
 * direction by the matrix current at the call, so the matrix work there comes first. As a scene
 * object the light draws nothing itself and only passes rendering on to its children.
 */
#include "GLLightSource.h"

#include "GLState.h"

#include <GL/gl.h>

#include "Base/StoreChanged.h"
#include "GLMaterial.h"

namespace vornek {

namespace {

// Exists for the side effect of its initialiser, which registers the class by name; the bool is
// never read.
const bool classRegistered = [] {
    RegisterSceneObjectClass<TGLLightSource>("TGLLightSource");
    return true;
}();

} // namespace

TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      spotDirection_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, -1, 0}, ckVector)),
      ambient_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 1})),
      diffuse_(std::make_unique<TGLColor>(this, TVector{1, 1, 1, 1})),
      specular_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 1}))
{
}

TGLLightSource::~TGLLightSource()
{
    // The base class can no longer recognise this object as a light.
    if (Scene())
        Scene()->RemoveLight(this);
}

void TGLLightSource::SetSpotDirection(const TGLCoordinates* value)
{
    spotDirection_->RawSet(value->Vec4());
    spotDirection_->SetComponent(3, 0);
    SignalChange(this);
}

void TGLLightSource::SetSpotExponent(float value)
{
    if (StoreChanged(spotExponent_, value))
        SignalChange(this);
}

void TGLLightSource::SetSpotCutOff(float value)
{
    if (spotCutOff_ == value)
        return;
    // NaN fails these comparisons too, so like 91 it leaves the old angle in place and sends no
    // signal.
    if ((value >= 0 && value <= 90) || value == 180) {
        spotCutOff_ = value;
        SignalChange(this);
    }
}

void TGLLightSource::SetConstAttenuation(float value)
{
    if (StoreChanged(constAttenuation_, value))
        SignalChange(this);
}

void TGLLightSource::SetLinearAttenuation(float value)
{
    if (StoreChanged(linearAttenuation_, value))
        SignalChange(this);
}

void TGLLightSource::SetQuadraticAttenuation(float value)
{
    if (StoreChanged(quadraticAttenuation_, value))
        SignalChange(this);
}

void TGLLightSource::SetShining(bool value)
{
    if (StoreChanged(shining_, value))
        SignalChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle value)
{
    if (StoreChanged(lightStyle_, value))
        SignalChange(this);
}

// Signals even when the colour stays the same, unlike the scalar setters; SetDiffuse and
// SetSpecular do likewise.
void TGLLightSource::SetAmbient(const TGLColor* value)
{
    ambient_->Assign(value);
    SignalChange(this);
}

void TGLLightSource::SetDiffuse(const TGLColor* value)
{
    diffuse_->Assign(value);
    SignalChange(this);
}

void TGLLightSource::SetSpecular(const TGLColor* value)
{
    specular_->Assign(value);
    SignalChange(this);
}

void TGLLightSource::SetupLight(TGLStateCache& cache) const
{
    // Needs an assigned slot: GL_LIGHT0 + 2 enables light state 2, while an id of 0 gives no valid
    // index.
    const GLenum id = lightID_;
    cache.Enable(GLLightState(static_cast<int>(id - GL_LIGHT0)));
    LocalMatrix();
    TVector position;
    if (lightStyle_ == lsParallel) {
        glMultMatrixf(AbsoluteMatrix()[0].data());
        // With w at 0 OpenGL takes this as a direction, so the object's rotation turns it while
        // its translation has no effect.
        position = spotDirection_->Vec4();
        position[3] = 0;
    } else {
        // Position is relative to the parent, so only the parent's matrix is applied; the light's
        // own would count the position twice. The spot direction below goes through the same
        // matrix.
        if (Parent())
            glMultMatrixf(Parent()->AbsoluteMatrix()[0].data());
        position = Position()->Vec4();
        position[3] = 1;
    }
    glLightfv(id, GL_POSITION, position.data());
    glLightfv(id, GL_AMBIENT, ambient_->AsAddress());
    glLightfv(id, GL_DIFFUSE, diffuse_->AsAddress());
    glLightfv(id, GL_SPECULAR, specular_->AsAddress());
    if (lightStyle_ == lsSpot) {
        // At 180 OpenGL spreads the light evenly and uses neither direction nor exponent.
        if (spotCutOff_ != 180) {
            glLightfv(id, GL_SPOT_DIRECTION, spotDirection_->DataAddress());
            glLightfv(id, GL_SPOT_EXPONENT, &spotExponent_);
        }
        glLightfv(id, GL_SPOT_CUTOFF, &spotCutOff_);
    } else {
        // The slot may still hold the cone of a spot loaded earlier, which would narrow this
        // light.
        glLightf(id, GL_SPOT_CUTOFF, 180);
    }
    glLightfv(id, GL_CONSTANT_ATTENUATION, &constAttenuation_);
    glLightfv(id, GL_LINEAR_ATTENUATION, &linearAttenuation_);
    glLightfv(id, GL_QUADRATIC_ATTENUATION, &quadraticAttenuation_);
}

void TGLLightSource::CoordsModified(TGLCoordinates* Sender)
{
    TGLBaseSceneObject::CoordsModified(Sender);
    // A new direction moves no coordinates of the object, yet it changes where the light points,
    // so it counts as a transformation change.
    if (Sender == spotDirection_.get())
        TransformationChanged();
}

uint32_t TGLLightSource::EnsureDisplayList(TRenderContextInfo& rci)
{
    (void)rci;
    return 0;
}

void TGLLightSource::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    (void)drawSelf;
    // Without children the last index would be -1, so the range is not asked for.
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

// The output vectors stay untouched, so a caller must not read them.
bool TGLLightSource::RayHit(const TVector&, const TVector&, TVector*, TVector*) { return false; }

void TGLLightSource::Assign(const TPersistent* source)
{
    // The light slot is not copied, since two lights must not share one. Writing the fields
    // directly skips the range check, which the source's cut-off has already passed.
    if (const auto* src = dynamic_cast<const TGLLightSource*>(source)) {
        spotDirection_->RawSet(src->spotDirection_->Vec4());
        spotExponent_ = src->spotExponent_;
        spotCutOff_ = src->spotCutOff_;
        constAttenuation_ = src->constAttenuation_;
        linearAttenuation_ = src->linearAttenuation_;
        quadraticAttenuation_ = src->quadraticAttenuation_;
        shining_ = src->shining_;
        lightStyle_ = src->lightStyle_;
        ambient_->SetDirectColor(src->ambient_->Color());
        diffuse_->SetDirectColor(src->diffuse_->Color());
        specular_->SetDirectColor(src->specular_->Color());
    }
    TGLBaseSceneObject::Assign(source);
}

} // namespace vornek
