/*
 * Turns an object by rewriting its Direction and Up vectors, and turns cursor offsets from the
 * screen centre into such turns. Mouse look runs as a cycle: StartLook centres and hides the
 * cursor, SampleCursor stores its position, and ApplyLook converts the offset into degrees, passes
 * them to the navigators and puts the cursor back. A navigator also keeps a running heading and a
 * running pitch; the pitch lock and the upside-down test read the latter. Moving objects and
 * navigators are plain pointers, watched through free notifications and cleared in Notification.
 */
#include "GLNavigator.h"

#include <cmath>

#include "Base/VectorGeometry.h"
#include "GLScene.h"

namespace vornek {

TGLNavigator::TGLNavigator(TComponent* owner)
    : TComponent(owner), virtualUp_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 0}, ckPoint))
{
}

TGLNavigator::~TGLNavigator() = default;

void TGLNavigator::SetMovingObject(TGLBaseSceneObject* value)
{
    if (value == movingObject_)
        return;
    if (movingObject_)
        RemoveFreeNotification(movingObject_);
    movingObject_ = value;
    if (movingObject_)
        FreeNotification(movingObject_);
}

void TGLNavigator::SetVirtualUp(const TGLCoordinates* value) { virtualUp_->Assign(value); }

void TGLNavigator::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component == movingObject_)
        movingObject_ = nullptr;
    TComponent::Notification(component, operation);
}

void TGLNavigator::RightVector(TVector& result) const
{
    if (!movingObject_)
        return;
    const TVector& direction = movingObject_->Direction()->Vec4();
    if (useVirtualUp_) {
        // Direction and VirtualUp need not be at right angles, and their product shrinks with the
        // sine of the angle between them: at 30 degrees two unit vectors give length 0.5, so the
        // result is scaled back to length 1.
        const TVector right = V4Cross(direction, virtualUp_->Vec4());
        const float inverseLength = 1.0f / V4Length3(right);
        result = {right[0] * inverseLength, right[1] * inverseLength, right[2] * inverseLength, 0};
    } else {
        result = V4Cross(direction, movingObject_->Up()->Vec4());
    }
}

void TGLNavigator::SteerHorizontal(float angle)
{
    if (!movingObject_)
        return;
    // Beyond 90 degrees of pitch the object is upside down, so the turn is reversed; the heading
    // below then records the reversed angle.
    if (invertHorizontalSteeringWhenUpsideDown_ && (accumulatedPitch_ < -90 || accumulatedPitch_ > 90))
        angle = -angle;

    accumulatedHeading_ -= angle;
    if (accumulatedHeading_ < 0 || accumulatedHeading_ > 360) {
        // Subtracting the floor wraps negative values too: -30 gives h = -0.083 with floor -1, and
        // so 330.
        const float h = accumulatedHeading_ / 360;
        accumulatedHeading_ = (h - FloorToInt(h)) * 360;
    }

    const float r = DegreesToRadians(angle);
    if (useVirtualUp_) {
        const TAffineVector axis = virtualUp_->Affine();
        // Up first: the object then rebuilds Direction against it.
        TVector up = movingObject_->Up()->Vec4();
        V4RotateAxisAngle(up, axis, r);
        movingObject_->Up()->SetVec4(up);
        TVector direction = movingObject_->Direction()->Vec4();
        V4RotateAxisAngle(direction, axis, r);
        movingObject_->Direction()->SetVec4(direction);
    } else {
        TVector right{};
        RightVector(right);
        movingObject_->Direction()->SetVec4(V4Combine2(movingObject_->Direction()->Vec4(), right, std::cos(r), std::sin(r)));
    }
}

void TGLNavigator::SteerVertical(float angle)
{
    if (!movingObject_)
        return;
    float pitch = accumulatedPitch_ + angle;
    if (angleLock_) {
        if (pitch > maxAngle_) {
            if (accumulatedPitch_ == maxAngle_)
                return;
            pitch = maxAngle_;
            // Only the part of the turn up to the limit is applied: with a limit of 80, a pitch of
            // 75 and an angle of 10, the angle becomes 5.
            angle = maxAngle_ - accumulatedPitch_;
        } else if (pitch < minAngle_) {
            if (accumulatedPitch_ == minAngle_)
                return;
            pitch = minAngle_;
            angle = minAngle_ - accumulatedPitch_;
        }
    }

    accumulatedPitch_ = pitch;
    if (pitch < -180 || pitch > 180) {
        // Shifting by 180 before the wrap keeps the range symmetric: 190 gives d = 1.028 and ends
        // as -170.
        const float d = (pitch + 180) / 360;
        accumulatedPitch_ = (d - FloorToInt(d)) * 360 - 180;
    }

    float s = 0;
    float c = 0;
    SinAndCos(DegreesToRadians(angle), s, c);
    // Both vectors are copied before either write, because writing Up also changes Direction and
    // the new values must come from the old frame.
    const TVector direction = movingObject_->Direction()->Vec4();
    const TVector up = movingObject_->Up()->Vec4();
    // Each write re-orthonormalises the other vector; after both the frame is turned.
    movingObject_->Up()->SetVec4(V4Combine2(direction, up, s, c));
    movingObject_->Direction()->SetVec4(V4Combine2(direction, up, c, s));
}

TGLUserInterface::TGLUserInterface(TComponent* owner)
    : TComponent(owner), centre_{Screen.Width() / 2, Screen.Height() / 2}, current_(centre_)
{
}

TGLUserInterface::~TGLUserInterface()
{
    if (lookActive_)
        StopLook();
}

// The parameter field refers to navigator_ or vertNavigator_ and is overwritten before the test
// below, so the test sees the new roles: with A in both and B set as the vertical one, A stays
// watched through navigator_.
void TGLUserInterface::WatchNavigator(TGLNavigator*& field, TGLNavigator* value)
{
    if (value == field)
        return;
    TGLNavigator* old = field;
    field = value;
    // The same navigator may fill both roles; keep watching it while one remains.
    if (old && old != navigator_ && old != vertNavigator_)
        RemoveFreeNotification(old);
    if (value)
        FreeNotification(value);
}

void TGLUserInterface::SetGLNavigator(TGLNavigator* value) { WatchNavigator(navigator_, value); }

void TGLUserInterface::SetGLVertNavigator(TGLNavigator* value) { WatchNavigator(vertNavigator_, value); }

void TGLUserInterface::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove) {
        if (component == navigator_)
            navigator_ = nullptr;
        if (component == vertNavigator_)
            vertNavigator_ = nullptr;
    }
    TComponent::Notification(component, operation);
}

void TGLUserInterface::SetLookActive(bool value)
{
    if (value == lookActive_)
        return;
    if (value)
        StartLook();
    else
        StopLook();
}

void TGLUserInterface::StartLook()
{
    if (lookActive_)
        return;
    lookActive_ = true;
    // Centring also sets current_ to centre_, so an ApplyLook that comes before the first
    // SampleCursor steers nothing.
    CentreCursor();
    ShowCursor(false);
}

void TGLUserInterface::StopLook()
{
    if (!lookActive_)
        return;
    lookActive_ = false;
    ShowCursor(true);
}

void TGLUserInterface::CentreCursor()
{
    centre_ = {Screen.Width() / 2, Screen.Height() / 2};
    current_ = centre_;
    SetCursorPos(centre_.X, centre_.Y);
}

void TGLUserInterface::SampleCursor()
{
    if (lookActive_)
        GetCursorPos(current_);
}

// Needs a new SampleCursor before each call, since current_ is not reset here and a second call
// would steer by the same offset again. An offset of 40 pixels at speed 2 turns by 40 * 2 * 0.01 =
// 0.8 degrees.
bool TGLUserInterface::ApplyLook()
{
    if (!lookActive_)
        return false;
    bool steered = false;
    const float dx = mouseSpeed_ * static_cast<float>(current_.X - centre_.X);
    // Screen y grows downward: moving the mouse up looks up.
    float dy = static_cast<float>(centre_.Y - current_.Y) * mouseSpeed_;
    if (invertMouse_)
        dy = -dy;
    if (dx != 0 && navigator_) {
        navigator_->SteerHorizontal(dx * 0.01f);
        steered = true;
    }
    TGLNavigator* vertical = vertNavigator_ ? vertNavigator_ : navigator_;
    if (dy != 0 && vertical) {
        vertical->SteerVertical(dy * 0.01f);
        steered = true;
    }
    // The sampled point stays: the next SampleCursor reads the recentred cursor.
    if (current_ != centre_)
        SetCursorPos(centre_.X, centre_.Y);
    return steered;
}

} // namespace vornek
