/*
 * Carries posted messages and timer ticks to message targets through the installed event source. A
 * queued message holds its target's number, not its address, and DispatchPostedMessage looks the
 * number up again, so a message for a destroyed target finds nothing. A timer tick arrives at
 * TimerElapsed as a serial number, is queued as a WM_TIMER, and takes the same route to WndProc.
 * The timer table has its own lock because ticks come from another thread. An event source has to
 * be installed before messages can be queued or timers started.
 */
#include "Framework/Messages.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace vornek {

namespace {

TEventSource* eventSource = nullptr;

// The tables below are created on first use and never destroyed: targets and timers may
// still be around while static objects are torn down, and the timer thread may still run.
std::unordered_map<uint32_t, TMessageTarget*>& Targets()
{
    static auto* targets = new std::unordered_map<uint32_t, TMessageTarget*>();
    return *targets;
}

uint32_t NextTargetId()
{
    // Counting starts at 1, which leaves 0 free to mean a message without a target.
    static uint32_t last = 0;
    return ++last;
}

struct TTimer {
    uint32_t targetId = 0;
    uintptr_t id = 0;
    uintptr_t sourceId = 0;
    // True while a WM_TIMER of this timer waits in the queue; it holds back further ticks until
    // dispatch clears it.
    bool pending = false;
};

struct TTimerTable {
    std::mutex lock;
    // By serial number; the timer thread knows only the serial, never a pointer.
    std::map<uintptr_t, TTimer> timers;
    uintptr_t lastSerial = 0;

    // The caller must hold lock. At most one entry matches, because SetTimer removes the old entry
    // before it adds another with the same target and id.
    std::map<uintptr_t, TTimer>::iterator Find(uint32_t targetId, uintptr_t id)
    {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->second.targetId == targetId && it->second.id == id)
                return it;
        return timers.end();
    }
};

TTimerTable& Timers()
{
    static auto* table = new TTimerTable();
    return *table;
}

bool PushPosted(uint32_t targetId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    return eventSource && eventSource->Post(targetId, message);
}

void RemoveSourceTimer(uintptr_t sourceId)
{
    if (eventSource)
        eventSource->RemoveTimer(sourceId);
}

} // namespace

// False means the serial is no longer in the table. True means the timer still exists, even when
// this tick queued nothing because an earlier one is still waiting.
bool TimerElapsed(uintptr_t serial)
{
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.timers.find(serial);
    if (it == table.timers.end())
        return false;
    // The mark takes the result of the post, so a tick the queue refused leaves it clear and the
    // next tick tries again.
    if (!it->second.pending)
        it->second.pending = PushPosted(it->second.targetId, WM_TIMER, it->second.id, 0);
    return true;
}

namespace {

void KillTimersOf(uint32_t targetId)
{
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.timers.begin(); it != table.timers.end();) {
        if (it->second.targetId == targetId) {
            RemoveSourceTimer(it->second.sourceId);
            // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
            it = table.timers.erase(it);
        } else {
            ++it;
        }
    }
}

void ClearTimerPending(uint32_t targetId, uintptr_t id)
{
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.Find(targetId, id);
    if (it != table.timers.end())
        it->second.pending = false;
}

uint32_t currentMessageTime = 0;

} // namespace

void SetEventSource(TEventSource* source) { eventSource = source; }

TEventSource* EventSource() { return eventSource; }

TMessageTarget::TMessageTarget() : targetId_(NextTargetId())
{
    Targets()[targetId_] = this;
}

TMessageTarget::~TMessageTarget()
{
    // With the timers gone first, TimerElapsed can queue nothing more for this number; what is
    // queued already misses in Targets and is dropped.
    KillTimersOf(targetId_);
    Targets().erase(targetId_);
}

void TUtilityWindow::WndProc(TMessage& message)
{
    if (handler_)
        handler_(message);
}

UINT RegisterWindowMessage(const std::string& name)
{
    static auto* registered = new std::map<std::string, UINT>();
    auto it = registered->find(name);
    if (it != registered->end())
        return it->second;
    // A result of 0 is not remembered, so a later call with the same name asks the event source
    // again.
    const uint32_t number = eventSource ? eventSource->RegisterMessageNumber() : 0;
    if (number == 0)
        return 0;
    registered->emplace(name, number);
    return number;
}

bool PostMessage(TMessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PushPosted(target ? target->TargetId() : 0, msg, wParam, lParam);
}

uintptr_t SetTimer(TMessageTarget* target, uintptr_t id, uint32_t elapseMs)
{
    if (!target || !eventSource)
        return 0;
    TTimerTable& table = Timers();
    // Held until sourceId is stored: a first tick on the timer thread waits in TimerElapsed
    // instead of meeting a half-filled entry.
    std::lock_guard<std::mutex> guard(table.lock);
    auto old = table.Find(target->TargetId(), id);
    if (old != table.timers.end()) {
        RemoveSourceTimer(old->second.sourceId);
        table.timers.erase(old);
    }
    // A restarted timer gets a new serial, so a late tick of the old one finds no entry and is not
    // taken for the new timer's.
    const uintptr_t serial = ++table.lastSerial;
    TTimer& timer = table.timers[serial];
    timer.targetId = target->TargetId();
    timer.id = id;
    // An interval of 0 would never elapse.
    timer.sourceId = eventSource->AddTimer(elapseMs > 0 ? elapseMs : 1, serial);
    if (timer.sourceId == 0) {
        table.timers.erase(serial);
        return 0;
    }
    return id;
}

bool KillTimer(TMessageTarget* target, uintptr_t id)
{
    if (!target)
        return false;
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.Find(target->TargetId(), id);
    if (it == table.timers.end())
        return false;
    RemoveSourceTimer(it->second.sourceId);
    table.timers.erase(it);
    return true;
}

uint32_t GetMessageTime() { return currentMessageTime; }

void SetMessageTime(uint32_t ticks) { currentMessageTime = ticks; }

uint32_t GetTickCount() { return eventSource ? eventSource->Ticks() : 0; }

void Sleep(uint32_t milliseconds)
{
    if (eventSource)
        eventSource->Delay(milliseconds);
}

bool QueryPerformanceCounter(int64_t* count)
{
    *count = eventSource ? eventSource->PerformanceCounter() : 0;
    return eventSource != nullptr;
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    *frequency = eventSource ? eventSource->PerformanceFrequency() : 0;
    return *frequency != 0;
}

bool DispatchPostedMessage(const TEvent& event, const std::function<void(TMessage& message)>& threadHandler)
{
    if (event.Kind != ekPosted)
        return false;
    // A copy, because event is const while handlers take a message they may change.
    TMessage message = event.Message;
    const uint32_t targetId = event.TargetId;
    if (targetId == 0) {
        if (threadHandler)
            threadHandler(message);
        return true;
    }
    // Cleared before the handler runs, so that a tick elapsing during a long handler can already
    // queue the next message.
    if (message.Msg == WM_TIMER)
        ClearTimerPending(targetId, message.WParam);
    auto it = Targets().find(targetId);
    if (it != Targets().end())
        it->second->WndProc(message);
    return true;
}

} // namespace vornek
