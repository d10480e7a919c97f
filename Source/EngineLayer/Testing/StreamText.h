#pragma once

// What a program part printed to a stream a test handed it (a std::tmpfile()).

#include <cstdio>
#include <string>

namespace parlo::testing
{

// Everything written to `file` so far, read from its start.
inline std::string StreamText(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
    {
        text += static_cast<char>(c);
    }
    return text;
}

} // namespace parlo::testing
