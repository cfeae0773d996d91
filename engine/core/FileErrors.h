#pragma once
// Reading a file's bytes with its name in the reader's error: a read past the end, bad data or
// a bad argument raised while the file is decoded comes out as the same kind of error with the
// file's name in front ("TRAVERSE/LEVEL7/LEVEL7.CMI: Read of ...").
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Errors.h"

namespace Qel::Engine {

template <class Read> decltype(auto) NamingFile(std::string_view file, Read&& read) {
    const auto named = [&](const std::exception& e) { return std::string(file) + ": " + e.what(); };
    try {
        return std::forward<Read>(read)();
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(named(e));
    } catch (const FormatError& e) {
        throw FormatError(named(e));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(named(e));
    }
}

} // namespace Qel::Engine
