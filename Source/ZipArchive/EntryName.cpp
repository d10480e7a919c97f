/*
 * Turns stored member names into UTF-16 and strips or tests the parts of a path that lead away
 * from an extraction folder.
 */
#include "ZipArchive/EntryName.h"

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/ZipFormat.h"

namespace parlo::zip
{

std::u16string DecodeStoredName(std::string_view stored, uint16_t flags)
{
    // Without the UTF-8 flag the platform decoder is tried first; when it gives nothing, the bytes
    // are read as UTF-8 anyway.
    if ((flags & kFlagUtf8Names) == 0)
    {
        if (std::optional<std::u16string> legacy = platform::DecodeLegacyName(stored))
        {
            return *std::move(legacy);
        }
    }
    return Utf8ToUtf16(stored);
}

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

std::u16string SanitiseEntryName(std::u16string_view name)
{
    static constexpr std::u16string_view kInnerClimbs[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
    // Each pass removes one prefix and restarts. For example, "C:/../a/../b" becomes "/../a/../b",
    // then "../a/../b", then "a/../b", then "b".
    for (;;)
    {
        if (name.size() >= 2 && name[1] == u':')
        {
            name.remove_prefix(2);
            continue;
        }
        if (!name.empty() && IsSeparator(name[0]))
        {
            name.remove_prefix(1);
            continue;
        }
        if (name.size() >= 3 && name[0] == u'.' && name[1] == u'.' && IsSeparator(name[2]))
        {
            name.remove_prefix(3);
            continue;
        }
        bool skipped = false;
        for (std::u16string_view climb : kInnerClimbs)
        {
            const size_t at = name.find(climb);
            if (at != std::u16string_view::npos)
            {
                name.remove_prefix(at + climb.size());
                skipped = true;
                break;
            }
        }
        if (!skipped)
        {
            return std::u16string(name);
        }
    }
}

bool IsRootedPath(std::u16string_view path)
{
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == u':');
}

bool ClimbsOut(std::u16string_view path)
{
    size_t start = 0;
    // Using <= also visits the empty part after a trailing separator; start reaches size + 1 after
    // the last part.
    while (start <= path.size())
    {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
        {
            ++end;
        }
        // Only a whole part equal to ".." counts; "..a" and "a.." do not.
        if (path.substr(start, end - start) == u"..")
        {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace parlo::zip
