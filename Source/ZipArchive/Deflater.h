#pragma once

// Raw Deflate (no zlib header, 32 KiB window) at level 8 for the writer's members. The state is made
// at the first member and reused for the later ones of the same writer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

namespace parlo::zip
{

class Deflater
{
public:
    // Receives each piece of compressed output, in order; false stops the member.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater();

    // Starts a member. False when the compressor cannot be set up.
    bool Begin();

    // Compresses the next plain bytes of the member; `last` ends it. Output leaves through `sink` in
    // pieces of up to 16384 bytes. False on a compressor failure or when the sink refused a piece.
    bool Compress(const uint8_t* data, size_t size, bool last, const Sink& sink);

private:
    z_stream stream_{};
    bool initialised_ = false;
    std::vector<uint8_t> output_;
};

} // namespace parlo::zip
