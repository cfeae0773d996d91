/*
 * Redirects std::cout and std::cerr once through line writers that feed a process-wide ring, and
 * turns errors into text for crash lines. A once_flag makes sure the ring, both writers and the
 * terminate handler are set up a single time. The terminate handler describes the error still in
 * flight, prints it on the error stream, which is captured too, and aborts.
 */
#include "engine/diagnostics/Log.h"

#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include "engine/diagnostics/LogWriter.h"

namespace Qel::Engine::Diagnostics::Log {
namespace {

// Kept for the whole process and never destroyed: the standard streams may still flush
// through the writers while static objects are torn down at exit.
LogRing* ring = nullptr;
std::once_flag captured;

std::string Demangle(const char* name) {
    int status = 0;
    // The demangled buffer comes from malloc and is released with std::free; when demangling
    // fails, the raw name is returned.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

[[noreturn]] void OnTerminate() {
    // A terminate caused by an escaping error leaves that error current.
    if (auto error = std::current_exception()) {
        ReportUnhandled(error);
    } else {
        std::cerr << "Unhandled exception: terminate called without an active exception\n" << std::flush;
    }
    std::abort();
}

} // namespace

LogRing& Capture(std::int32_t capacity) {
    // The ring is made before the writers that refer to it. Each writer wraps the stream's
    // original buffer, so the console output goes on as before.
    std::call_once(captured, [capacity] {
        ring = new LogRing(capacity);
        auto* out = new LogWriter(std::cout.rdbuf(), *ring);
        auto* err = new LogWriter(std::cerr.rdbuf(), *ring);
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        WatchCrashes();
    });
    return *ring;
}

void WatchCrashes() {
    std::set_terminate(OnTerminate);
}

std::string Describe(std::exception_ptr error) {
    if (!error) return "(no error)";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // An error thrown with a nested cause is of a library wrapper type: name what it wraps.
        std::string kind = Demangle(typeid(e).name());
        constexpr std::string_view Wrapper = "std::_Nested_exception<";
        // For example, "std::_Nested_exception<Foo>" becomes "Foo".
        if (kind.starts_with(Wrapper) && kind.ends_with('>')) kind = kind.substr(Wrapper.size(), kind.size() - Wrapper.size() - 1);
        std::string text = kind + ": " + e.what();
        try {
            // Rethrows the nested cause if there is one; the recursion appends each deeper cause,
            // so a chain A, B, C reads "A: ...; caused by B: ...; caused by C: ...".
            std::rethrow_if_nested(e);
        } catch (...) {
            text += "; caused by " + Describe(std::current_exception());
        }
        return text;
    } catch (...) {
        // An error that is not a std::exception has no message, so only its type name is
        // available.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? Demangle(type->name()) : std::string("unknown error");
    }
}

void ReportUnhandled(std::exception_ptr error) {
    // The line is built whole, then streamed in one insertion and flushed.
    std::cerr << "Unhandled exception: " + Describe(error) + "\n" << std::flush;
}

void ReportUnobserved(std::exception_ptr error) {
    std::cerr << "Unobserved task exception: " + Describe(error) + "\n" << std::flush;
}

} // namespace Qel::Engine::Diagnostics::Log
