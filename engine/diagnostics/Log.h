#pragma once
// The one capture of the console streams: std::cout and std::cerr keep printing as before,
// and every line they complete is also kept in the process's log ring (and its log file).
#include <cstdint>
#include <exception>
#include <string>

#include "engine/diagnostics/LogRing.h"

namespace Qel::Engine::Diagnostics::Log {

// The log file's name in the user folder.
inline constexpr const char* FileName = "qel.log";
// The ring's capacity every caller passes.
inline constexpr std::int32_t Capacity = 500;

// On the first call creates the ring with the capacity, replaces the stream buffers of
// std::cout and std::cerr by line writers feeding it and starts the crash watch. Every call
// returns that same ring; later capacities are ignored. The capture lasts for the process.
LogRing& Capture(std::int32_t capacity);

// Installs the handler that prints "Unhandled exception: " and the error's text form on the
// error stream when an error escapes any thread. Capture calls it.
void WatchCrashes();

// The text form of an error: its type and message, then "; caused by " and the text form of
// each nested cause, outermost first.
std::string Describe(std::exception_ptr error);
// The crash lines, printed on the error stream. The second is for background work whose
// error was never collected by anyone; it does not rethrow or consume the error.
void ReportUnhandled(std::exception_ptr error);
void ReportUnobserved(std::exception_ptr error);

} // namespace Qel::Engine::Diagnostics::Log
