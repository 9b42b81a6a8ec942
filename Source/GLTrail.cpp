/*
 * Keeps a queue of sampled world positions, oldest in front, and draws it as one continuous strip.
 * ProgressStep appends at the back and Expire removes from the front, so times ascend through the
 * queue and trimming can stop at the first mark that stays. RenderContent cancels this object's
 * transform and sets the GL state that DrawLine and DrawRibbon rely on; both take their colours
 * from MarkColor. Changing the followed object empties the queue, while its destruction only ends
 * the sampling.
 */
#include "GLTrail.h"

#include <GL/gl.h>

#include <algorithm>

#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLState.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLTrail>("TGLTrail");
    return true;
}();

TAffineVector Affine(const TVector& v) { return {v[0], v[1], v[2]}; }

} // namespace

TGLTrail::TGLTrail(TComponent* owner) : TGLBaseSceneObject(owner)
{
    // The marks change every step: a display list would be rebuilt every frame.
    SetStyleFlag(sfDrawDirect, true);
    // The marks can lie anywhere, far from the trail's own frame.
    SetStyleFlag(sfNeverCull, true);
}

// The component base drops the watch in both directions.
TGLTrail::~TGLTrail() = default;

void TGLTrail::SetTrailObject(TGLBaseSceneObject* value)
{
    if (trailObject_ == value)
        return;
    if (trailObject_)
        trailObject_->RemoveFreeNotification(this);
    trailObject_ = value;
    if (trailObject_)
        trailObject_->FreeNotification(this);
    ClearMarks();
}

void TGLTrail::SetMaxCount(int value)
{
    if (StoreChanged(maxCount_, std::max(value, 0))) {
        // No clock is at hand here, so the newest mark's time serves as now and the limit acts at
        // once: with five marks, a count of 3 drops the two oldest.
        Expire(marks_.empty() ? 0 : marks_.back().time);
        SignalChange(this);
    }
}

void TGLTrail::SetLifespan(double value)
{
    if (StoreChanged(lifespan_, std::max(value, 0.0)))
        SignalChange(this);
}

void TGLTrail::SetMinDistance(float value)
{
    if (StoreChanged(minDistance_, std::max(value, 0.0f)))
        SignalChange(this);
}

void TGLTrail::SetTrailStyle(TGLTrailStyle value)
{
    if (StoreChanged(trailStyle_, value))
        SignalChange(this);
}

void TGLTrail::SetWidth(float value)
{
    if (StoreChanged(width_, value))
        SignalChange(this);
}

void TGLTrail::SetHeadColor(const TVector& value)
{
    if (StoreChanged(headColor_, value))
        SignalChange(this);
}

void TGLTrail::SetTailColor(const TVector& value)
{
    if (StoreChanged(tailColor_, value))
        SignalChange(this);
}

void TGLTrail::ClearMarks()
{
    marks_.clear();
    SignalChange(this);
}

void TGLTrail::Expire(double now)
{
    if (maxCount_ > 0)
        while (marks_.size() > static_cast<size_t>(maxCount_))
            marks_.pop_front();
    if (lifespan_ > 0)
        while (!marks_.empty() && now - marks_.front().time > lifespan_)
            marks_.pop_front();
}

void TGLTrail::ProgressStep(const TProgressInfo& info)
{
    TGLBaseSceneObject::ProgressStep(info);
    const size_t before = marks_.size();
    bool added = false;
    if (trailObject_) {
        const TAffineVector position = Affine(trailObject_->AbsolutePosition());
        // Measured from the last mark, not the last step, so slow motion adds up: moving straight
        // at 0.4 a step with a minimum of 1, every third step records.
        if (marks_.empty() || V3Distance(position, marks_.back().position) >= minDistance_) {
            marks_.push_back({position, info.newTime});
            added = true;
        }
    }
    Expire(info.newTime);
    // The flag is needed because one mark in and one out leaves the size unchanged, as in a full
    // queue of 100.
    if (added || marks_.size() != before)
        SignalChange(this);
}

TVector TGLTrail::MarkColor(size_t i, size_t n) const
{
    // A lone mark counts as the head, which avoids dividing by zero. Mark 1 of 5 gives t = 0.25.
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
    TVector c;
    for (int k = 0; k < 4; ++k)
        c[k] = tailColor_[k] + (headColor_[k] - tailColor_[k]) * t;
    return c;
}

void TGLTrail::DrawLine() const
{
    glBegin(GL_LINE_STRIP);
    for (size_t i = 0; i < marks_.size(); ++i) {
        glColor4fv(MarkColor(i, marks_.size()).data());
        glVertex3fv(marks_[i].position.data());
    }
    glEnd();
}

void TGLTrail::DrawRibbon(const TRenderContextInfo& rci) const
{
    const size_t n = marks_.size();
    const TAffineVector eye = Affine(rci.CameraPosition);
    glBegin(GL_QUAD_STRIP);
    for (size_t i = 0; i < n; ++i) {
        const TAffineVector& p = marks_[i].position;
        // Along the path at this mark, from its neighbours.
        const TAffineVector tangent = V3Sub(marks_[std::min(i + 1, n - 1)].position, marks_[i > 0 ? i - 1 : 0].position);
        // Perpendicular to both the path and the line of sight, so the quads turn towards the
        // camera. Scaling by width / (2 * length) makes it half a width long: width 0.1 and length
        // 4 give a factor of 0.0125 and an offset of 0.05 to each side.
        TAffineVector side = V3Cross(tangent, V3Sub(eye, p));
        const float length = V3Length(side);
        // Where the path points at the camera there is no face to show: keep the last side.
        side = length > 0 ? V3Scale(side, width_ / (2 * length)) : TAffineVector{0, width_ / 2, 0};
        glColor4fv(MarkColor(i, n).data());
        glVertex3fv(V3Add(p, side).data());
        glVertex3fv(V3Sub(p, side).data());
    }
    glEnd();
}

void TGLTrail::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (drawSelf && marks_.size() > 1) {
        glPushMatrix();
        // The marks are world positions: undo this object's frame.
        glMultMatrixf(InvAbsoluteMatrix()[0].data());
        // Direct calls: the attribute stack gives back everything the cache believes.
        rci.StateCache->PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
        if (!rci.IgnoreBlending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // Depth testing is left as it was, but the translucent trail must not hide what is drawn
        // behind it later.
        glDepthMask(GL_FALSE);
        if (trailStyle_ == tsRibbon)
            DrawRibbon(rci);
        else
            DrawLine();
        rci.StateCache->PopAttrib();
        glPopMatrix();
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLTrail::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLTrail*>(source)) {
        // The setter moves the free notification along with the pointer. It also clears the marks,
        // so it has to run before they are copied below.
        SetTrailObject(src->trailObject_);
        maxCount_ = src->maxCount_;
        lifespan_ = src->lifespan_;
        minDistance_ = src->minDistance_;
        trailStyle_ = src->trailStyle_;
        width_ = src->width_;
        headColor_ = src->headColor_;
        tailColor_ = src->tailColor_;
        marks_ = src->marks_;
    }
    TGLBaseSceneObject::Assign(source);
}

// Writes the pointer directly, because SetTrailObject would clear the marks.
void TGLTrail::Notification(TComponent* component, TOperation operation)
{
    // The marks stay and age out: the path fades after the object is gone.
    if (operation == opRemove && component == trailObject_)
        trailObject_ = nullptr;
    TGLBaseSceneObject::Notification(component, operation);
}

} // namespace vornek
