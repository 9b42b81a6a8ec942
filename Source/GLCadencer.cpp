/*
 * Turns a reference clock into cadencer time through originTime_ and a multiplier, and moves
 * lastTime_ towards that time in steps. Registration decides who calls Advance: changes of scene,
 * mode or enabled state end in UpdateRegistration, which puts the cadencer on the shared cmASAP
 * list or into the application's idle event, or takes it out. One message handler serves the whole
 * list and ends itself when the list is empty. Pausing, rescaling and clamping all work by
 * shifting originTime_.
 */
#include "GLCadencer.h"

#include <algorithm>
#include <chrono>

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "GLScene.h"
#include "Framework/Forms.h"
#include "Framework/Messages.h"
#include "Framework/SysUtils.h"

namespace vornek {

namespace {

UINT TickMessage()
{
    static const UINT message = RegisterWindowMessage("TickGLCadencer");
    return message;
}

// Counts per second of the performance counter, 0 when there is none.
int64_t CounterFrequency()
{
    static const int64_t frequency = [] {
        int64_t f = 0;
        return QueryPerformanceFrequency(&f) ? f : 0;
    }();
    return frequency;
}

double SecondsOf(std::chrono::duration<double> d) { return d.count(); }

} // namespace

class TASAPHandler;

// The cadencers in cmASAP mode (entries are emptied on unregistering and removed by the
// handler) and the handler that steps them. Plain pointers so that they stay readable after
// the program-end clean-up below, for cadencers destroyed later than this unit.
static std::vector<TGLCadencer*>* asapList = nullptr;
static TASAPHandler* asapHandler = nullptr;
// Set while the handler walks the list; messages dispatched meanwhile start no walk.
static bool asapStepping = false;

// Compares addresses without reading through the pointer, so Advance can ask about a cadencer that
// was destroyed meanwhile.
static bool InASAPList(const TGLCadencer* cadencer)
{
    return asapList && std::find(asapList->begin(), asapList->end(), cadencer) != asapList->end();
}

// A hidden message target that steps every cmASAP cadencer once per tick message and posts
// the next tick, so that exactly one is in flight. A loop that turns within the same
// millisecond more than 5000 times in a row is paused by a 1 ms timer.
class TASAPHandler : public TMessageTarget {
public:
    TASAPHandler() { PostMessage(this, TickMessage(), 0, 0); }
    ~TASAPHandler() override
    {
        if (timer_)
            KillTimer(this, timer_);
    }

    void WndProc(TMessage& message) override
    {
        message.Result = 0;
        // Starting the timer ends the chain of ticks, as no new one is posted; WM_TIMER then takes
        // the tick's place and restarts it. The timer would repeat, so it is killed at its first
        // message.
        if (message.Msg == WM_TIMER) {
            KillTimer(this, timer_);
            timer_ = 0;
        }
        if (message.Msg == WM_TIMER || GetMessageTime() != GetTickCount()) {
            tooFast_ = 0;
        } else if (++tooFast_ > 5000) {
            if (!timer_)
                timer_ = SetTimer(this, 1, 1);
            tooFast_ = 0;
        }
        // The chain waits for the timer.
        if (timer_ || asapStepping)
            return;
        if (message.Msg != TickMessage() && message.Msg != WM_TIMER)
            return;
        bool remaining = false;
        {
            TRestoreValue stepping(asapStepping, true);
            StepAll();
            auto& list = *asapList;
            list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
            remaining = !list.empty();
        }
        if (remaining) {
            PostMessage(this, TickMessage(), 0, 0);
            return;
        }
        // With no cadencer left the handler ends itself. asapHandler is cleared so that Register
        // creates a new one, whose constructor posts the first tick. No member may be touched
        // after the last statement.
        delete asapList;
        asapList = nullptr;
        asapHandler = nullptr;
        delete this;
    }

private:
    static void StepAll()
    {
        // By index: cadencers may register (appending) or unregister (emptying) meanwhile.
        for (size_t i = asapList->size(); i-- > 0;) {
            // The walk runs backwards from the size at its start, so a cadencer registered
            // meanwhile waits for the next tick.
            TGLCadencer* cadencer = (*asapList)[i];
            if (!cadencer || cadencer->mode_ != cmASAP || !cadencer->enabled_ || cadencer->progressing_ != 0)
                continue;
            if (Application.Terminated())
                cadencer->SetEnabled(false);
            else
                cadencer->AdvanceReportingFailure();
        }
    }

    uintptr_t timer_ = 0;
    int tooFast_ = 0;
};

namespace {

// Frees the handler and the list at program end.
struct TASAPFinalization {
    TASAPFinalization() = default;
    TASAPFinalization(const TASAPFinalization&) = delete;
    TASAPFinalization& operator=(const TASAPFinalization&) = delete;
    ~TASAPFinalization()
    {
        // The pointers are nulled so that a cadencer destroyed later finds no list in Unregister.
        delete asapHandler;
        asapHandler = nullptr;
        delete asapList;
        asapList = nullptr;
    }
} asapFinalization;

} // namespace

// The application's idle event while a cadencer is in cmApplicationIdle mode.
struct TIdleStep {
    TGLCadencer* cadencer;

    void operator()(TObject* Sender, bool& Done) const
    {
        (void)Sender;
        Done = false;
        // The step may replace the idle event, and this object with it.
        TGLCadencer* const target = cadencer;
        target->AdvanceReportingFailure();
    }
};

TGLCadencer::TGLCadencer(TComponent* owner) : TComponent(owner)
{
    // SetTimeMultiplier(1) starts from a multiplier of 0, so it already enables the cadencer, and
    // with lastMultiplier_ also 0 it puts the origin at the present moment.
    SetTimeReference(cmPerformanceCounter);
    downTime_ = ReferenceTime();
    originTime_ = downTime_;
    SetTimeMultiplier(1);
    SetSleepLength(-1);
    SetMode(cmASAP);
    SetEnabled(true);
}

TGLCadencer::~TGLCadencer()
{
    VORNEK_ASSERT(progressing_ == 0);
    Unregister();
}

void TGLCadencer::SetScene(TGLScene* value)
{
    if (value == scene_)
        return;
    TGLScene* old = scene_;
    scene_ = value;
    // ReleaseWatch compares with scene_, so the new scene must be stored first, or the old one
    // would still count as in use.
    if (old)
        ReleaseWatch(old);
    if (scene_)
        FreeNotification(scene_);
    UpdateRegistration();
}

void TGLCadencer::SetEnabled(bool value)
{
    if (!StoreChanged(enabled_, value))
        return;
    // The paused span is added to the origin: origin 2, disabled at 10 and enabled at 14 gives
    // origin 6, and with multiplier 1 the cadencer time is 8 at both moments.
    if (enabled_)
        originTime_ += ReferenceTime() - downTime_;
    else
        downTime_ = ReferenceTime();
    UpdateRegistration();
}

void TGLCadencer::SetTimeMultiplier(double value)
{
    if (value == timeMultiplier_)
        return;
    // Finds the origin that leaves the cadencer time unchanged: at r = 10 with origin 4, going
    // from 1 to 2 gives 10 - 6 * 1 / 2 = 7, and 3 * 2 is still 6. After a 0 the multiplier saved
    // at that time is used, and SetEnabled first moves the origin past the pause.
    if (value != 0) {
        const double r = ReferenceTime();
        double m = timeMultiplier_;
        if (m == 0) {
            m = lastMultiplier_;
            SetEnabled(true);
        }
        originTime_ = r - (r - originTime_) * m / value;
    } else {
        lastMultiplier_ = timeMultiplier_;
        SetEnabled(false);
    }
    timeMultiplier_ = value;
}

void TGLCadencer::SetMode(TGLCadencerMode value)
{
    if (value == mode_)
        return;
    // Unregister goes by mode_, so it has to run while the old mode is still stored.
    if (mode_ != cmManual)
        Unregister();
    mode_ = value;
    UpdateRegistration();
}

double TGLCadencer::ReferenceTime() const
{
    switch (timeReference_) {
    case cmRTC:
        return SecondsOf(std::chrono::system_clock::now().time_since_epoch());
    case cmPerformanceCounter: {
        const int64_t frequency = CounterFrequency();
        // Without a counter, another monotonic clock.
        if (frequency == 0)
            return SecondsOf(std::chrono::steady_clock::now().time_since_epoch());
        int64_t count = 0;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count) / static_cast<double>(frequency);
    }
    case cmExternal:
        return externalTime_;
    }
    VORNEK_ASSERT(false);
    return 0;
}

double TGLCadencer::ClockTime()
{
    clockTime_ = (ReferenceTime() - originTime_) * timeMultiplier_;
    return clockTime_;
}

void TGLCadencer::Reset()
{
    // downTime_ is reset too, so that a disabled cadencer also starts at 0 once enabled. lastTime_
    // must fall with the origin, or deltas would be negative until the clock caught up.
    downTime_ = ReferenceTime();
    originTime_ = downTime_;
    lastTime_ = 0;
    clockTime_ = 0;
}

void TGLCadencer::Subscribe(TGLCadenceAbleComponent* component)
{
    if (!component || std::find(subscribers_.begin(), subscribers_.end(), component) != subscribers_.end())
        return;
    subscribers_.push_back(component);
    FreeNotification(component);
}

void TGLCadencer::UnSubscribe(TGLCadenceAbleComponent* component)
{
    auto it = std::find(subscribers_.begin(), subscribers_.end(), component);
    if (it == subscribers_.end())
        return;
    subscribers_.erase(it);
    ReleaseWatch(component);
}

void TGLCadencer::ReleaseWatch(TComponent* component)
{
    if (component == scene_ || std::find(subscribers_.begin(), subscribers_.end(), component) != subscribers_.end())
        return;
    RemoveFreeNotification(component);
}

void TGLCadencer::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove) {
        subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), component), subscribers_.end());
        // scene_ is cleared directly, because SetScene would also call RemoveFreeNotification on
        // the component being removed.
        if (component == scene_) {
            scene_ = nullptr;
            UpdateRegistration();
        }
    }
    TComponent::Notification(component, operation);
}

void TGLCadencer::Loaded()
{
    TComponent::Loaded();
    UpdateRegistration();
}

void TGLCadencer::UpdateRegistration()
{
    if (IsLoading())
        return;
    if (mode_ == cmManual || mode_ > cmApplicationIdle || !scene_ || !enabled_)
        Unregister();
    else
        Register();
}

void TGLCadencer::Register()
{
    if (mode_ == cmASAP) {
        if (!asapList)
            asapList = new std::vector<TGLCadencer*>();
        if (!InASAPList(this)) {
            asapList->push_back(this);
            if (!asapHandler)
                asapHandler = new TASAPHandler();
        }
    } else if (mode_ == cmApplicationIdle) {
        Application.OnIdle = TIdleStep{this};
    }
}

void TGLCadencer::Unregister()
{
    if (mode_ == cmASAP) {
        if (asapList)
            std::replace(asapList->begin(), asapList->end(), this, static_cast<TGLCadencer*>(nullptr));
    } else if (mode_ == cmApplicationIdle) {
        // Only this cadencer's own idle event.
        const TIdleStep* installed = Application.OnIdle.target<TIdleStep>();
        if (installed && installed->cadencer == this)
            Application.OnIdle = nullptr;
    }
}

void TGLCadencer::AdvanceReportingFailure()
{
    try {
        Advance();
    } catch (...) {
        // Disabling keeps a failing cadencer from raising the error again at each tick. On success
        // no member is touched after Advance, since the cadencer may be gone by then.
        Application.HandleException(this);
        SetEnabled(false);
    }
}

void TGLCadencer::Advance()
{
    if (progressing_ < 0)
        return;
    if (enabled_) {
        if (sleepLength_ >= 0)
            Sleep(static_cast<uint32_t>(sleepLength_));
        if (mode_ == cmASAP) {
            Application.ProcessMessages();
            // A dispatched message may have disabled or destroyed this cadencer. progressing_ is
            // raised only afterwards, so such a destruction does not trip the destructor's
            // assertion.
            if (!InASAPList(this))
                return;
        }
    }

    ++progressing_;
    TScopeExit countDown([this] { --progressing_; });

    if (!enabled_)
        return;
    double newTime = ClockTime();
    double delta = newTime - lastTime_;
    // Too short a delta leaves lastTime_ alone, so the time adds up until a later call takes the
    // step.
    if (delta < minDeltaTime_ || delta < fixedDeltaTime_)
        return;
    // With lastTime_ 2, clock 5, maximum 0.5 and multiplier 2, the excess of 2.5 moves the origin
    // by 1.25, and the clock then reads 2.5.
    if (maxDeltaTime_ > 0 && delta > maxDeltaTime_) {
        originTime_ += (delta - maxDeltaTime_) / timeMultiplier_;
        delta = maxDeltaTime_;
        newTime = lastTime_ + delta;
    }

    double remaining = delta;
    const double step = fixedDeltaTime_ > 0 ? fixedDeltaTime_ : delta;
    // A delta of 0.05 with fixed steps of 0.02 gives two steps; the remaining 0.01 returns in the
    // next delta, since lastTime_ moved by only 0.04. A step of 0 skips the scene, still reaches
    // subscribers and OnProgress, and ends at the break.
    while (remaining >= step) {
        lastTime_ += step;
        if (scene_ && step != 0) {
            // A nested Advance from inside the scene returns at once.
            progressing_ = -progressing_;
            try {
                scene_->Progress(step, lastTime_);
            } catch (...) {
                // Without the sign restored, countDown would take -1 to -2 and later calls of
                // Advance would return at once.
                progressing_ = -progressing_;
                throw;
            }
            progressing_ = -progressing_;
        }
        const TProgressInfo info{step, lastTime_};
        // Indexed because a subscriber may subscribe another and so grow the vector; the newcomer
        // gets this step as well.
        for (size_t i = 0; i < subscribers_.size(); ++i)
            subscribers_[i]->ProgressStep(info);
        if (OnProgress)
            OnProgress(this, step, newTime);
        if (step > 0)
            remaining -= step;
        else
            break;
    }
}

} // namespace vornek
