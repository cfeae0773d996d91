#pragma once
// The operating system the program runs on.
namespace Qel::Engine {

// Windows is 0; Other has no HTTP library.
enum class HostOs { Windows = 0, Linux = 1, MacOs = 2, Other = 3 };

class OsInfo {
public:
    static constexpr HostOs Current() {
#if defined(_WIN32)
        return HostOs::Windows;
#elif defined(__APPLE__)
        return HostOs::MacOs;
#elif defined(__linux__)
        return HostOs::Linux;
#else
        return HostOs::Other;
#endif
    }
};

} // namespace Qel::Engine
