#pragma once

// setenv and unsetenv for tests that change the environment, also in the Windows build, where the C
// library has _putenv_s instead (an empty value removes a variable there).

#include <cstdlib>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
    {
        return 0;
    }
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}
#endif
