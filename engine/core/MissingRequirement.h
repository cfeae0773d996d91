#pragma once
// The error of a start-up that cannot go on on this machine.
#include <stdexcept>

namespace Qel::Engine {

// Something the program cannot start without is missing from the machine (the SDL3 library, a
// display, a GPU driver). Its text is the whole line for the player: what is missing, the
// failed call's reason, and what to do. Start-up prints it alone, without the lead of an
// unhandled error.
class MissingRequirement : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Qel::Engine
