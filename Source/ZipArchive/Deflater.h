#pragma once

// Raw Deflate (no zlib header, 32 KiB window) at level 8 for the writer's members.
//
// A member is cut into blocks of 256 KiB that are compressed on a few worker threads at once, each
// block primed with the 32 KiB of plain data before it as the dictionary and ended with a sync flush
// (the last with the final block), so that the blocks' outputs, joined in order, form one Deflate
// stream that any inflater reads. Memory stays bounded: at most a few blocks are in flight, whatever
// the member's size. The workers and their compressor states are made at the first member and reused
// for the later ones of the same writer; they end with the Deflater.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace parlo::zip
{

class Deflater
{
public:
    // Receives each piece of compressed output, in order; false stops the member.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater();

    // Starts a member. False when the workers cannot be started.
    bool Begin();

    // Compresses the next plain bytes of the member; `last` ends it. Output leaves through `sink` in
    // pieces of up to 16384 bytes, on the calling thread. False on a compressor failure or when the
    // sink refused a piece; the member is then abandoned.
    bool Compress(const uint8_t* data, size_t size, bool last, const Sink& sink);

private:
    struct Job;
    class Worker;

    void Submit(bool last);
    bool EmitOldest(const Sink& sink);
    void Abandon();
    void RunWorker();

    unsigned workerCount_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> queue_; // waiting for a worker
    bool stopping_ = false;

    std::deque<std::shared_ptr<Job>> inFlight_; // in member order, oldest first
    std::vector<uint8_t> block_;                // plain bytes of the block being filled
    std::vector<uint8_t> dictionary_;           // the last 32 KiB before block_
};

} // namespace parlo::zip
