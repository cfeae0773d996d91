#pragma once
// The time of the system as the game reads it: a monotonic clock for stopwatches and frame
// times, the local date and time for saves, and the millisecond tick count that seeds the
// stream. The game holds a Clock reference, so that tests move time by hand.
#include <cstdint>
#include <string>

namespace Qel::Engine {

// A local calendar date and time of day, to the second.
struct LocalDateTime {
    int Year = 1;
    int Month = 1;  // 1 .. 12
    int Day = 1;    // 1 .. 31
    int Hour = 0;   // 0 .. 23
    int Minute = 0; // 0 .. 59
    int Second = 0; // 0 .. 59

    bool operator==(const LocalDateTime&) const = default;
    // The sortable form year-month-dayThour:minute:second, "2024-05-01T13:45:00".
    std::string Sortable() const;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic nanoseconds since an arbitrary start; never goes back.
    virtual std::int64_t Nanoseconds() const = 0;
    // The local date and time now.
    virtual LocalDateTime LocalNow() const = 0;
    // Milliseconds since the system started (wraps only after centuries).
    virtual std::int64_t TickCount() const = 0;

    double Seconds() const { return static_cast<double>(Nanoseconds()) * 1e-9; }

    // The system's clocks.
    static const Clock& System();
};

// Elapsed time on a clock since the stopwatch was made or last restarted.
class Stopwatch {
public:
    explicit Stopwatch(const Clock& clock) : clock_(&clock), start_(clock.Nanoseconds()) {}
    void Restart() { start_ = clock_->Nanoseconds(); }
    double Seconds() const { return static_cast<double>(clock_->Nanoseconds() - start_) * 1e-9; }
    double Milliseconds() const { return static_cast<double>(clock_->Nanoseconds() - start_) * 1e-6; }

private:
    const Clock* clock_;
    std::int64_t start_;
};

} // namespace Qel::Engine
