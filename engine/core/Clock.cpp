/*
 * Supplies the real clock behind Clock::System: steady_clock for nanoseconds and ticks, and the C
 * library's local time for calendar values.
 */
#include "engine/core/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "engine/core/Numbers.h"

namespace Qel::Engine {
namespace {

class SystemClock final : public Clock {
public:
    std::int64_t Nanoseconds() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    LocalDateTime LocalNow() const override {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        {
            // std::localtime hands out one shared record.
            static std::mutex gate;
            std::lock_guard lock(gate);
            const std::tm* t = std::localtime(&now);
            // When the time cannot be converted, the default LocalDateTime, 0001-01-01 00:00:00,
            // comes back.
            if (!t) return {};
            local = *t;
        }
        // tm counts years from 1900 and months from 0, so 124 and 4 become 2024 and 5; a leap
        // second of 60 is clamped to 59.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec > 59 ? 59 : local.tm_sec};
    }

    std::int64_t TickCount() const override {
        // The steady clock counts from the system's start.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

std::string LocalDateTime::Sortable() const {
    return FormatPadded(Year, 4) + "-" + FormatPadded(Month, 2) + "-" + FormatPadded(Day, 2) + "T" +
           FormatPadded(Hour, 2) + ":" + FormatPadded(Minute, 2) + ":" + FormatPadded(Second, 2);
}

const Clock& Clock::System() {
    // A function-local static, built once on first call and shared by every caller.
    static const SystemClock clock;
    return clock;
}

} // namespace Qel::Engine
