/*
 * Runs raw Deflate over a member by cutting it into fixed blocks that a small pool of threads
 * compresses at once, then sends the outputs through the sink on the caller's thread, in
 * submission order. Compress fills block_. Submit turns the block into a Job carrying the
 * preceding plain window as its dictionary and queues it. EmitOldest waits for the front of
 * inFlight_ and passes its output on. Workers share queue_, stopping_ and each job's done and ok
 * flags under mutex_, signalled through jobReady_ and jobDone_. Begin must come before each
 * member.
 */
#include "ZipArchive/Deflater.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>

namespace parlo::zip
{
namespace
{

constexpr int kLevel = 8;
// Negative window bits make zlib write raw Deflate with no header or trailer; 15 gives the 32 KiB
// window.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Matches the Deflate window, so the dictionary holds every byte that a match in the next block
// may reach back to.
constexpr size_t kWindowSize = 32768;
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kOutputPiece = 16384;
constexpr unsigned kMaxWorkers = 4;

} // namespace

struct Deflater::Job
{
    std::vector<uint8_t> input;
    std::vector<uint8_t> dictionary;
    bool last = false;
    std::vector<uint8_t> output;
    bool done = false;
    bool ok = false;
};

// One compressor state per worker thread, reset for every block.
class Deflater::Worker
{
public:
    Worker()
    {
        // A failed init is kept in ready_, so every Compress on this worker then fails instead of
        // using an unset stream.
        ready_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Worker()
    {
        if (ready_)
        {
            deflateEnd(&stream_);
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Compress(Job& job)
    {
        if (!ready_ || deflateReset(&stream_) != Z_OK)
        {
            return false;
        }
        if (!job.dictionary.empty() && deflateSetDictionary(&stream_, job.dictionary.data(),
                                                            static_cast<uInt>(job.dictionary.size())) != Z_OK)
        {
            return false;
        }
        // Room for the worst case, plus the empty stored block of a sync flush.
        job.output.resize(deflateBound(&stream_, static_cast<uLong>(job.input.size())) + 16);
        stream_.next_in = job.input.data();
        stream_.avail_in = static_cast<uInt>(job.input.size());
        stream_.next_out = job.output.data();
        stream_.avail_out = static_cast<uInt>(job.output.size());
        // A sync flush ends a middle block on a byte boundary without the final-block bit, so the
        // next block's output can follow it; only the last job finishes the stream.
        const int status = deflate(&stream_, job.last ? Z_FINISH : Z_SYNC_FLUSH);
        // A middle block has succeeded only when all its input was consumed; the
        // deflateBound-sized buffer makes one deflate call enough.
        const bool complete = job.last ? status == Z_STREAM_END : (status == Z_OK && stream_.avail_in == 0);
        job.output.resize(job.output.size() - stream_.avail_out);
        return complete;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// hardware_concurrency may return 0, which the clamp lifts to 1; 16 cores give 4 workers.
Deflater::Deflater() : workerCount_(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers)) {}

Deflater::~Deflater()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    for (std::thread& t : workers_)
    {
        t.join();
    }
}

void Deflater::RunWorker()
{
    Worker worker;
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A worker returns only when stopping and the queue is empty, so jobs queued before
            // destruction are still compressed.
            jobReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
            {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        const bool ok = worker.Compress(*job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->ok = ok;
            job->done = true;
        }
        jobDone_.notify_all();
    }
}

bool Deflater::Begin()
{
    // Waits out the jobs of a member left unfinished before the workers take new ones.
    Abandon();
    if (workers_.empty())
    {
        try
        {
            for (unsigned i = 0; i < workerCount_; ++i)
            {
                workers_.emplace_back([this] { RunWorker(); });
            }
        }
        catch (const std::system_error&)
        {
            // When only some threads started, the pool runs with those; the in-flight limit uses
            // workers_.size(), not workerCount_.
            if (workers_.empty())
            {
                return false;
            }
        }
    }
    block_.clear();
    block_.reserve(kBlockSize);
    dictionary_.clear();
    return true;
}

void Deflater::Submit(bool last)
{
    auto job = std::make_shared<Job>();
    job->dictionary = dictionary_;
    job->last = last;
    // The next block's dictionary: the last 32 KiB of the plain data so far.
    if (block_.size() >= kWindowSize)
    {
        dictionary_.assign(block_.end() - kWindowSize, block_.end());
    }
    else
    {
        // A short block, possible only as the last, is appended to the old window and trimmed; 32
        // KiB old plus a 10 KiB block keeps the last 32 KiB of the 42.
        dictionary_.insert(dictionary_.end(), block_.begin(), block_.end());
        if (dictionary_.size() > kWindowSize)
        {
            dictionary_.erase(dictionary_.begin(), dictionary_.end() - kWindowSize);
        }
    }
    job->input.swap(block_);
    block_.clear();
    block_.reserve(kBlockSize);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(job);
    }
    jobReady_.notify_one();
    // The same job sits in queue_ for a worker and in inFlight_ for output order; shared ownership
    // keeps it alive for both.
    inFlight_.push_back(std::move(job));
}

bool Deflater::EmitOldest(const Sink& sink)
{
    std::shared_ptr<Job> job = std::move(inFlight_.front());
    inFlight_.pop_front();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        jobDone_.wait(lock, [&] { return job->done; });
    }
    if (!job->ok)
    {
        return false;
    }
    for (size_t at = 0; at < job->output.size(); at += kOutputPiece)
    {
        if (!sink(job->output.data() + at, std::min(kOutputPiece, job->output.size() - at)))
        {
            return false;
        }
    }
    return true;
}

void Deflater::Abandon()
{
    // Jobs of an abandoned member are waited for, so that no worker still holds them.
    while (!inFlight_.empty())
    {
        std::shared_ptr<Job> job = std::move(inFlight_.front());
        inFlight_.pop_front();
        std::unique_lock<std::mutex> lock(mutex_);
        jobDone_.wait(lock, [&] { return job->done; });
    }
}

bool Deflater::Compress(const uint8_t* data, size_t size, bool last, const Sink& sink)
{
    while (size > 0)
    {
        const size_t take = std::min(size, kBlockSize - block_.size());
        block_.insert(block_.end(), data, data + take);
        data += take;
        size -= take;
        // A full block that ends the member is left for Submit(true) below, so the final block
        // carries Z_FINISH.
        if (block_.size() == kBlockSize && !(last && size == 0))
        {
            Submit(false);
            // Back-pressure: at most twice the worker count of blocks are held. With 4 workers, 8
            // blocks of 256 KiB wait before the oldest is emitted.
            while (inFlight_.size() > 2 * workers_.size())
            {
                if (!EmitOldest(sink))
                {
                    Abandon();
                    return false;
                }
            }
        }
    }
    if (last)
    {
        // Runs even when block_ is empty, giving an empty final block that still ends the stream.
        Submit(true);
        while (!inFlight_.empty())
        {
            if (!EmitOldest(sink))
            {
                Abandon();
                return false;
            }
        }
    }
    return true;
}

} // namespace parlo::zip
