/*
 * Parses and formats numbers as text independent of the locale. The parsers trim blanks, take one
 * optional sign themselves and hand the rest to std::from_chars. Integer parsing checks an
 * unsigned magnitude against the target type's range, and float parsing accepts only the spelled
 * special values and turns out-of-range input into infinity or zero. FormatShortest rearranges
 * shortest round-trip scientific digits into plain or E notation. FormatFixed rounds by hand on a
 * long expansion of the value, and FormatOptionalDecimals and FormatPadded trim or zero-fill its
 * text.
 */
#include "engine/core/Numbers.h"

#include <charconv>
#include <cstdlib>

namespace Qel::Engine {
namespace {

// The six ASCII white-space characters, checked directly so the result never depends on the
// current locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The sign is stripped here because from_chars into an unsigned type refuses a minus sign; a
// second sign, as in "--5" or "+-5", therefore fails.
template <class T> std::optional<T> ParseInteger(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Parse the magnitude one wider than T so that the minimum value fits.
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    using U = std::make_unsigned_t<T>;
    // For int32 the limit is 2147483648 when negative and 2147483647 otherwise, so "-2147483648"
    // parses while "2147483648" is refused.
    unsigned long long limit = negative ? static_cast<unsigned long long>(static_cast<U>(std::numeric_limits<T>::max())) + 1
                                        : static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (magnitude > limit) return std::nullopt;
    // Negates in the unsigned type, where wrap-around is defined: magnitude 2147483648 becomes
    // INT32_MIN without signed overflow.
    if (negative) return static_cast<T>(0 - static_cast<U>(magnitude));
    return static_cast<T>(magnitude);
}

template <class F> std::optional<F> ParseFloating(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // "-NaN" also yields a quiet NaN, since the sign is dropped; lower-case spellings fall through
    // to the digit check and fail.
    if (body == "NaN") return std::numeric_limits<F>::quiet_NaN();
    if (body == "Infinity" || body == "\xE2\x88\x9E")
        return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    // Requiring a digit or point first refuses from_chars's own "inf" and "nan" forms and a second
    // sign left in body.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return std::nullopt;
    F value{};
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Trailing text fails even when the number before it was out of range, because this test comes
    // before the error check.
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero.
        double probe = std::strtod(std::string(body).c_str(), nullptr);
        if (std::fabs(probe) > 1.0 || std::isinf(probe)) value = std::numeric_limits<F>::infinity();
        else value = 0;
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// std::to_chars without a precision gives the shortest digits that read back to the same value, so
// only their placement is done here.
template <class F> std::string FormatShortest(F v) {
    if (v != v) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, end);
    // sci is d[.ddd]e±XX: take the digits and the exponent.
    std::size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    int exp10 = std::atoi(sci.c_str() + e + 1);
    bool negative = mant.front() == '-';
    if (negative) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out = negative ? "-" : "";
    // Checked after the digits are split so that negative zero still prints its sign as "-0".
    if (v == 0) return negative ? "-0" : "0";
    // Very large or small exponents use E notation with at least two exponent digits: 1e20 prints
    // "1E+20", 1e-7 prints "1E-07".
    if (exp10 >= 15 || exp10 < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exp10 < 0 ? "E-" : "E+";
        int a = exp10 < 0 ? -exp10 : exp10;
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    // A negative exponent puts zeros after the point: 0.0001 (digits "1", exponent -4) prints
    // "0.0001". Digits "1" with exponent 2 pad to "100". Digits "12345" with exponent 3 split to
    // "1234.5".
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp10 - 1), '0');
        out += digits;
    } else if (static_cast<std::size_t>(exp10) + 1 >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(exp10) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exp10) + 1) + "." +
               digits.substr(static_cast<std::size_t>(exp10) + 1);
    }
    return out;
}

} // namespace

std::optional<std::int32_t> ParseInt(std::string_view text) {
    return ParseInteger<std::int32_t>(text);
}
std::optional<std::int64_t> ParseLong(std::string_view text) {
    return ParseInteger<std::int64_t>(text);
}
std::optional<float> ParseFloat(std::string_view text) {
    return ParseFloating<float>(text);
}
std::optional<double> ParseDouble(std::string_view text) {
    return ParseFloating<double>(text);
}

std::optional<float> ParseFloatGrouped(std::string_view text) {
    // Drop the separators that follow a digit of the integer part; the rest goes to the
    // strict parser unchanged.
    std::string plain;
    plain.reserve(text.size());
    bool digitSeen = false;
    bool inInteger = true;
    // A comma is kept, and makes parsing fail, when it comes before any digit, after the point or
    // after another non-digit, so ",5" and "1.2,3" both return nothing.
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        if (inInteger && c == ',' && digitSeen) continue;
        if (digit) digitSeen = true;
        else if (digitSeen || c == '.') inInteger = false;
        plain += c;
    }
    return ParseFloating<float>(plain);
}

std::string FormatFloat(float v) {
    return FormatShortest(v);
}
std::string FormatDouble(double v) {
    return FormatShortest(v);
}

std::string FormatFixed(double v, int decimals) {
    if (v != v) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // A negative count prints like zero decimals.
    if (decimals < 0) decimals = 0;
    // Exact digits well past the last kept one tell a true tie from a near one.
    char buf[512];
    // Works on the magnitude so that rounding up moves away from zero on both sides; 40 extra
    // digits let a true tie be told from a near one.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, decimals + 40);
    std::string exact(buf, end);
    std::size_t point = exact.find('.');
    std::string whole = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    std::string kept = whole + frac.substr(0, static_cast<std::size_t>(decimals));
    std::string rest = frac.substr(static_cast<std::size_t>(decimals));
    // Round half up on the magnitude: 2.5 with no decimals keeps "2", sees "5" next and prints
    // "3"; -2.5 prints "-3".
    bool up = !rest.empty() && rest[0] >= '5';
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[static_cast<std::size_t>(i)];
    }
    std::size_t wholeLen = kept.size() - static_cast<std::size_t>(decimals);
    std::string out = kept.substr(0, wholeLen);
    if (decimals > 0) {
        out += '.';
        out += kept.substr(wholeLen);
    }
    // A minus sign is added only when a non-zero digit survives rounding: -0.04 with one decimal
    // prints "0.0".
    bool allZero = kept.find_first_not_of('0') == std::string::npos;
    if (v < 0 && !allZero) out.insert(out.begin(), '-');
    return out;
}

std::string FormatOptionalDecimals(double v, int maxDecimals) {
    std::string text = FormatFixed(v, maxDecimals);
    // With no point, from zero decimals or NaN and infinity, nothing is trimmed; otherwise "1.50"
    // becomes "1.5" and "2.00" becomes "2".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string FormatPadded(double v, int digits) {
    std::string text = FormatFixed(v, 0);
    // NaN and the infinities come back unpadded.
    if (!std::isfinite(v)) return text;
    std::size_t sign = text.front() == '-' ? 1 : 0;
    std::size_t length = text.size() - sign;
    // Zeros go after the sign and only fill to the width: -5 with 3 digits prints "-005", while
    // 1234 with 2 digits stays "1234".
    if (digits > 0 && length < static_cast<std::size_t>(digits))
        text.insert(sign, static_cast<std::size_t>(digits) - length, '0');
    return text;
}

std::string FormatInt(std::int64_t v) {
    return std::to_string(v);
}

} // namespace Qel::Engine
