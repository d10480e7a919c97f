/*
 * Keeps the process-wide last results of the writer and the reader and turns result codes into
 * English messages. Both formatters look the code up in one table, differing only in whether the
 * password message is known. They then copy it through one routine that cuts it to the caller's
 * buffer and still returns the full length. ZipRecent is swapped for the writer's last result in
 * the narrow formatter and for the reader's in the wide one, before the lookup.
 */
#include "ZipArchive/ZipResult.h"

#include <string_view>

std::atomic<ZipResult> ZipLastWriterResult{ZipOk};
std::atomic<ZipResult> ZipLastReaderResult{ZipOk};

namespace
{

std::string_view MessageOf(ZipResult code, bool knowsPassword)
{
    switch (code)
    {
    case ZipOk:
        return "Success";
    case ZipErrDuplicateHandle:
        return "Culdn't duplicate handle";
    case ZipErrNoFile:
        return "Couldn't create/open file";
    case ZipErrNoAlloc:
        return "Failed to allocate memory";
    case ZipErrWrite:
        return "Error writing to file";
    case ZipErrNotFound:
        return "File not found in the zipfile";
    case ZipMore:
        return "Still more data to unzip";
    case ZipErrCorrupt:
        return "Zipfile is corrupt or not a zipfile";
    case ZipErrRead:
        return "Error reading file";
    case ZipErrPassword:
        // Without password knowledge this case breaks out of the switch and ends up as the
        // unknown-code message.
        if (knowsPassword)
        {
            return "Correct password required";
        }
        break;
    case ZipErrArgs:
        return "Caller: faulty arguments";
    case ZipErrNotMemory:
        return "Caller: can only get memory of a memory zipfile";
    case ZipErrMemSize:
        return "Caller: not enough space allocated for memory zipfile";
    case ZipErrFailed:
        return "Caller: there was a previous error";
    case ZipErrEnded:
        return "Caller: additions to the zip have already been ended";
    case ZipErrMisSize:
        return "Zip-bug: the anticipated size turned out wrong";
    case ZipErrPartialUnzip:
        return "Caller: the file had already been partially unzipped";
    case ZipErrWrongMode:
        return "Caller: mixing creation and opening of zip";
    case ZipBugNotInited:
        return "Zip-bug: internal initialisation not completed";
    case ZipBugSeek:
        return "Zip-bug: trying to seek the unseekable";
    case ZipBugNoChange:
        return "Zip-bug: tried to change mind, but not allowed";
    case ZipBugFlate:
        return "Zip-bug: an internal error during flation";
    // Codes with no case, such as 0x03000000, fall through to the unknown message.
    default:
        break;
    }
    return "unknown zip result code";
}

// Copies the (ASCII) message into the buffer as the formatters describe and returns its length.
template <typename Char> uint32_t CopyMessage(std::string_view message, Char* buffer, uint32_t length)
{
    const auto m = static_cast<uint32_t>(message.size());
    if (buffer != nullptr && length > 0)
    {
        // Keeps room for the terminator. For "Error writing to file" (m = 21), a length of 6
        // copies 5 characters and a length of 1 copies none. Any length of at least m + 1 copies
        // the whole message.
        const uint32_t n = m + 1 > length ? length - 1 : m;
        for (uint32_t i = 0; i < n; ++i)
        {
            // Each ASCII char is widened to one unit of the target type.
            buffer[i] = static_cast<Char>(message[i]);
        }
        buffer[n] = 0;
    }
    // The full message length is returned even when it was cut or nothing was copied.
    return m;
}

} // namespace

uint32_t ZipDescribeResult(ZipResult code, char* buffer, uint32_t length)
{
    // ZipRecent is replaced by the stored result before lookup, so the message describes the
    // latest writer operation.
    if (code == ZipRecent)
    {
        code = ZipLastWriterResult.load();
    }
    return CopyMessage(MessageOf(code, false), buffer, length);
}

uint32_t ZipDescribeResultWide(ZipResult code, char16_t* buffer, uint32_t length)
{
    if (code == ZipRecent)
    {
        // The wide side resolves ZipRecent from the reader's last result instead.
        code = ZipLastReaderResult.load();
    }
    return CopyMessage(MessageOf(code, true), buffer, length);
}
