#pragma once

// What every HTTP adapter checks before it sends a request's headers: a header name must be a token,
// and neither a name nor a value may hold a line break or NUL, which would end the header early and
// let the rest of the value pass as headers of its own (or as a second request).

#include <algorithm>
#include <string_view>

namespace parlo
{

inline bool HoldsLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A token: visible ASCII without separators (the form of header names and of the verb).
inline bool IsHttpToken(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(),
                       [](char c)
                       {
                           const auto byte = static_cast<unsigned char>(c);
                           return byte > 0x20 && byte < 0x7F &&
                                  std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
                       });
}

} // namespace parlo
