// Turning scene objects from user input: a navigator steers one object horizontally and
// vertically, keeping running heading and pitch; the user interface turns cursor movement
// into steering of its navigators (mouse look).
#pragma once

#include <memory>

#include "GLMisc.h"
#include "Framework/Classes.h"
#include "Framework/Input.h"

namespace vornek {

class TGLBaseSceneObject;

// Steers MovingObject: horizontal turns about VirtualUp or the object's own up, vertical
// turns about its right axis with an optional pitch lock. Owns VirtualUp; watches the moving
// object and forgets it when it is destroyed.
class TGLNavigator : public TComponent {
public:
    explicit TGLNavigator(TComponent* owner);
    ~TGLNavigator() override;

    TGLBaseSceneObject* MovingObject() const { return movingObject_; }
    void SetMovingObject(TGLBaseSceneObject* value);
    // A point setting: whole-vector writes give w = 1.
    TGLCoordinates* VirtualUp() const { return virtualUp_.get(); }
    // Copies the four floats, without a signal.
    void SetVirtualUp(const TGLCoordinates* value);
    bool UseVirtualUp() const { return useVirtualUp_; }
    void SetUseVirtualUp(bool value) { useVirtualUp_ = value; }
    bool AutoUpdateObject() const { return autoUpdateObject_; }
    void SetAutoUpdateObject(bool value) { autoUpdateObject_ = value; }
    float MaxAngle() const { return maxAngle_; }
    void SetMaxAngle(float value) { maxAngle_ = value; }
    float MinAngle() const { return minAngle_; }
    void SetMinAngle(float value) { minAngle_ = value; }
    bool AngleLock() const { return angleLock_; }
    void SetAngleLock(bool value) { angleLock_ = value; }
    bool MoveUpWhenMovingForward() const { return moveUpWhenMovingForward_; }
    void SetMoveUpWhenMovingForward(bool value) { moveUpWhenMovingForward_ = value; }
    bool InvertHorizontalSteeringWhenUpsideDown() const { return invertHorizontalSteeringWhenUpsideDown_; }
    void SetInvertHorizontalSteeringWhenUpsideDown(bool value) { invertHorizontalSteeringWhenUpsideDown_ = value; }

    // Degrees, kept in [0, 360] and [-180, 180].
    float AccumulatedHeading() const { return accumulatedHeading_; }
    float AccumulatedPitch() const { return accumulatedPitch_; }

    // Direction x VirtualUp normalised with UseVirtualUp, Direction x Up otherwise (not
    // normalised); result is left alone without a moving object.
    void RightVector(TVector& result) const;
    // A positive angle (degrees) turns the view toward Direction x Up. Nothing happens
    // without a moving object.
    void SteerHorizontal(float angle);
    // A positive angle (degrees) raises the view toward Up, within the lock when AngleLock
    // is on. Nothing happens without a moving object.
    void SteerVertical(float angle);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLBaseSceneObject* movingObject_ = nullptr;
    std::unique_ptr<TGLCoordinates> virtualUp_;
    bool useVirtualUp_ = false;
    bool autoUpdateObject_ = false;
    float maxAngle_ = 0;
    float minAngle_ = 0;
    bool angleLock_ = false;
    bool moveUpWhenMovingForward_ = false;
    bool invertHorizontalSteeringWhenUpsideDown_ = false;
    float accumulatedPitch_ = 0;
    float accumulatedHeading_ = 0;
};

// Mouse look: while active the cursor is hidden and kept at the screen centre, and each
// offset from the centre steers GLNavigator horizontally and GLVertNavigator (or
// GLNavigator) vertically. Watches both navigators and forgets them when destroyed.
class TGLUserInterface : public TComponent {
public:
    explicit TGLUserInterface(TComponent* owner);
    // Shows the cursor again when looking.
    ~TGLUserInterface() override;

    // Hundredths of a degree per pixel of cursor offset.
    float MouseSpeed() const { return mouseSpeed_; }
    void SetMouseSpeed(float value) { mouseSpeed_ = value; }
    // Reverses the vertical direction.
    bool InvertMouse() const { return invertMouse_; }
    void SetInvertMouse(bool value) { invertMouse_ = value; }
    TGLNavigator* GLNavigator() const { return navigator_; }
    void SetGLNavigator(TGLNavigator* value);
    TGLNavigator* GLVertNavigator() const { return vertNavigator_; }
    void SetGLVertNavigator(TGLNavigator* value);

    bool LookActive() const { return lookActive_; }
    void SetLookActive(bool value);
    // Centres and hides the cursor; nothing when already looking.
    void StartLook();
    // Shows the cursor; nothing when not looking.
    void StopLook();
    // Takes the centre from the current screen size and moves the cursor there.
    void CentreCursor();
    // While looking, reads the cursor position that the next ApplyLook acts on.
    void SampleCursor();
    // Steers by the sampled offset and moves the cursor back to the centre; true when it
    // steered. False, touching nothing, when not looking.
    bool ApplyLook();

    TPoint Centre() const { return centre_; }
    TPoint CurrentPoint() const { return current_; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void WatchNavigator(TGLNavigator*& field, TGLNavigator* value);

    float mouseSpeed_ = 0;
    bool invertMouse_ = false;
    TGLNavigator* navigator_ = nullptr;
    TGLNavigator* vertNavigator_ = nullptr;
    bool lookActive_ = false;
    TPoint centre_;
    TPoint current_;
};

} // namespace vornek
