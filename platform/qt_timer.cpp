// TTimer on QTimer: ticks at its interval (1000 ms until one is set; TKalvo's spin sets 10 ms)
// on Qt's precise timer, through the event loop, dropped (not bunched) when late, each with its
// form's own GL context current.
#include <QTimer>

#include "internal.h"

// A timer owned by a form ticks with that form's own context current.
static void UseOwnersContext(const TComponent* Timer) {
    for (TComponent* owner = Timer->Owner(); owner; owner = owner->Owner()) {
        if (auto* form = dynamic_cast<TForm*>(owner)) {
            if (form->HandleAllocated()) UseWindowContext(form->Handle());
            return;
        }
    }
}

// A timer runs while it is enabled and has a non-zero interval.
static void Reschedule(QTimer& Timer, bool Enabled, unsigned Interval) {
    if (Enabled && Interval > 0) Timer.start(static_cast<int>(Interval));
    else Timer.stop();
}

struct TTimer::Impl {
    QTimer Timer;
    bool Enabled = true;
    unsigned Interval = 1000;
};

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), FImpl(std::make_unique<Impl>()) {
    FImpl->Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FImpl->Timer, &QTimer::timeout, [this] {
        GuardedCall({TErrorPlace::Kind::Timer, 0}, [this] {
            if (!OnTimer) return;
            UseOwnersContext(this);
            OnTimer(this);
        });
    });
    // Like any new timer it is enabled: it ticks once the event loop runs, unless disabled first.
    Reschedule(FImpl->Timer, FImpl->Enabled, FImpl->Interval);
}

TTimer::~TTimer() = default;

bool TTimer::Enabled() const { return FImpl->Enabled; }

unsigned TTimer::Interval() const { return FImpl->Interval; }

void TTimer::SetEnabled(bool Value) {
    if (Value == FImpl->Enabled) return;
    FImpl->Enabled = Value;
    Reschedule(FImpl->Timer, Value, FImpl->Interval);
}

void TTimer::SetInterval(unsigned Milliseconds) {
    if (Milliseconds == FImpl->Interval) return;
    FImpl->Interval = Milliseconds;
    Reschedule(FImpl->Timer, FImpl->Enabled, Milliseconds);
}
