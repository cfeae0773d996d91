#pragma once
// The error kinds of the whole program. Each carries the text that names the failed call
// and its reason; start-up code catches them at the top and prints that one line.
#include <stdexcept>
#include <string>

namespace Qel::Engine {

// A name that must be present was not.
class KeyNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that is not valid in the object's current state.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Bytes or text that do not follow their format.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file, folder or stream could not be read or written.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A search that must find something found nothing.
class NoMatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Work stopped because its cancellation was requested.
class OperationCanceled : public std::runtime_error {
public:
    OperationCanceled() : std::runtime_error("The operation was canceled.") {}
    using std::runtime_error::runtime_error;
};

// A feature this platform does not offer.
class PlatformNotSupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Qel::Engine
