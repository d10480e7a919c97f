#include "ZipArchive/Deflater.h"

namespace parlo::zip
{
namespace
{

constexpr int kLevel = 8;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr size_t kOutputChunk = 16384;

} // namespace

Deflater::~Deflater()
{
    if (initialised_)
    {
        deflateEnd(&stream_);
    }
}

bool Deflater::Begin()
{
    if (!initialised_)
    {
        stream_ = z_stream{};
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
            Z_OK)
        {
            return false;
        }
        initialised_ = true;
        output_.resize(kOutputChunk);
        return true;
    }
    return deflateReset(&stream_) == Z_OK;
}

bool Deflater::Compress(const uint8_t* data, size_t size, bool last, const Sink& sink)
{
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;)
    {
        stream_.next_out = output_.data();
        stream_.avail_out = static_cast<uInt>(output_.size());
        const int status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR)
        {
            return false;
        }
        const size_t produced = output_.size() - stream_.avail_out;
        if (produced > 0 && !sink(output_.data(), produced))
        {
            return false;
        }
        if (last ? status == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0))
        {
            return true;
        }
        if (status == Z_BUF_ERROR && produced == 0)
        {
            return false;
        }
    }
}

} // namespace parlo::zip
