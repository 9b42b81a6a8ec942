// The frame clock: turns elapsed time from a clock into scaled, clamped and optionally
// fixed-size steps, and hands each step to a scene, to subscribed components and to
// OnProgress. Steps happen on request (cmManual), once per turn of the message loop
// (cmASAP, one posted tick message kept in flight) or when the application is idle.
#pragma once

#include <cstdint>
#include <vector>

#include "GLMisc.h"
#include "Framework/Classes.h"

namespace vornek {

class TGLScene;

enum TGLCadencerMode : uint8_t { cmManual, cmASAP, cmApplicationIdle };

// cmExternal reads the time the application sets with SetClockTime, for runs that must
// step by exact amounts.
enum TGLCadencerTimeReference : uint8_t { cmRTC, cmPerformanceCounter, cmExternal };

// Watches its scene and its subscribers and forgets them when they are destroyed. Stepping
// starts once it has a scene, is enabled, is in an automatic mode and has finished loading.
class TGLCadencer : public TComponent {
public:
    explicit TGLCadencer(TComponent* owner);
    // Fails an assertion when the cadencer is inside Advance.
    ~TGLCadencer() override;

    TGLScene* Scene() const { return scene_; }
    void SetScene(TGLScene* value);
    bool Enabled() const { return enabled_; }
    // Re-enabling continues from the time at which the cadencer was disabled.
    void SetEnabled(bool value);
    TGLCadencerTimeReference TimeReference() const { return timeReference_; }
    void SetTimeReference(TGLCadencerTimeReference value) { timeReference_ = value; }
    double TimeMultiplier() const { return timeMultiplier_; }
    // Keeps the cadencer time continuous; 0 disables, non-zero after 0 enables again.
    void SetTimeMultiplier(double value);
    // Upper bound of a step (0: none); the excess is dropped.
    double MaxDeltaTime() const { return maxDeltaTime_; }
    void SetMaxDeltaTime(double value) { maxDeltaTime_ = value; }
    // Time that must pass before a step is taken.
    double MinDeltaTime() const { return minDeltaTime_; }
    void SetMinDeltaTime(double value) { minDeltaTime_ = value; }
    // When above 0, every step has this length, as many per Advance as fit.
    double FixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double value) { fixedDeltaTime_ = value; }
    TGLCadencerMode Mode() const { return mode_; }
    void SetMode(TGLCadencerMode value);
    // Milliseconds slept before each step when >= 0.
    int SleepLength() const { return sleepLength_; }
    void SetSleepLength(int value) { sleepLength_ = value; }

    // (Sender = this cadencer, deltaTime, newTime) after the scene and the subscribers.
    TGLProgressEvent OnProgress;

    // One progress step. Ignored while this cadencer is advancing its scene.
    void Advance();
    // Seconds of the chosen clock.
    double ReferenceTime() const;
    // The cadencer time: (ReferenceTime - origin) x TimeMultiplier.
    double ClockTime();
    // The clock read in cmExternal mode.
    void SetClockTime(double value) { externalTime_ = value; }
    // Restarts the cadencer time at 0 from the current reference time.
    void Reset();
    // Reference time at which the cadencer time was 0.
    double OriginTime() const { return originTime_; }
    // Cadencer time reached by the last step.
    double LastTime() const { return lastTime_; }
    // True while inside Advance.
    bool IsBusy() const { return progressing_ != 0; }

    // Subscribers receive ProgressStep after the scene, in the order they subscribed.
    void Subscribe(TGLCadenceAbleComponent* component);
    void UnSubscribe(TGLCadenceAbleComponent* component);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TASAPHandler;
    friend struct TIdleStep;

    void UpdateRegistration();
    void Register();
    void Unregister();
    // Stops watching component unless it is still the scene or a subscriber.
    void ReleaseWatch(TComponent* component);
    // Advance for the automatic modes: an exception is reported and disables the cadencer.
    void AdvanceReportingFailure();

    TGLScene* scene_ = nullptr;
    bool enabled_ = false;
    TGLCadencerTimeReference timeReference_ = cmPerformanceCounter;
    double timeMultiplier_ = 0;
    double lastMultiplier_ = 0;
    double maxDeltaTime_ = 0;
    double minDeltaTime_ = 0;
    double fixedDeltaTime_ = 0;
    TGLCadencerMode mode_ = cmManual;
    int sleepLength_ = -1;
    std::vector<TGLCadenceAbleComponent*> subscribers_;
    double originTime_ = 0;
    double lastTime_ = 0;
    double downTime_ = 0;
    double clockTime_ = 0;
    double externalTime_ = 0;
    // Nested Advance calls; negated while the scene is being advanced.
    int32_t progressing_ = 0;
};

} // namespace vornek
