/*
 * Keeps descrambled programs next to the stored bytes they came from, so that a later load of the
 * same bytes needs only a comparison and a copy. Prepare and PrepareUnlessStopped fill the list;
 * Descramble and CopyKept look programs up by their full stored content, not by their place in the
 * package, and add nothing on a miss. The list has no lock, so a call that fills or clears it must
 * not overlap with any other use of the cache.
 */
#include "package/descramble_cache.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "package/package_scrambler.h"
#include "platform/large_buffer.h"

namespace isp {

namespace {

// Below this much stored data in all, threads cost more than they save.
constexpr std::size_t kThreadedBytes = 1u << 20;
constexpr unsigned kMostThreads = 8;
// Work that may be called off looks at its stop flag this often: well under a
// millisecond of descrambling.
constexpr std::size_t kPiece = 64u << 10;

}  // namespace

// Needs at least 4 stored bytes, or the subtraction would wrap round; Prepare filters shorter ones
// out. 32772 stored bytes give an image of 32768.
DescrambleCache::Entry DescrambleCache::Make(Bytes stored) {
    Entry e;
    e.stored = std::move(stored);
    // Left uninitialised: every byte is written by the descramble.
    e.image.reset(new uint8_t[e.stored.size() - 4]);
    platform::MapInPages(e.image.get(), e.stored.size() - 4);
    e.sumMatches = DescrambleProgram(reinterpret_cast<const uint8_t*>(e.stored.data()),
                                     e.stored.size(), e.image.get());
    return e;
}

// Gets the same entry as Make, but piece by piece: the registers carry the chain's state from one
// piece to the next, so pieces must run in order and without gaps.
std::shared_ptr<const DescrambleCache::Entry> DescrambleCache::MakeUnlessStopped(
    Bytes stored, const std::atomic<bool>& stop) {
    auto e = std::make_shared<Entry>();
    e->stored = std::move(stored);
    const std::size_t n = e->stored.size() - 4;
    e->image.reset(new uint8_t[n]);
    platform::MapInPages(e->image.get(), n);
    const auto* bytes = reinterpret_cast<const uint8_t*>(e->stored.data());
    DescrambleRegisters registers;
    for (std::size_t from = 0; from < n; from += kPiece) {
        // Relaxed order is enough because the flag only ends the work and hands over no data. It
        // is not read after the last piece, so a program that far along is finished and kept.
        if (stop.load(std::memory_order_relaxed)) return nullptr;
        DescrambleRange(registers, bytes, from, std::min(n, from + kPiece), e->image.get());
    }
    // The sum is stored in the last 4 bytes, low byte first. An entry whose sum differs is kept
    // too, so a later load fails without descrambling again.
    e->sumMatches = registers.sum == ReadLe32(bytes + n);
    return e;
}

void DescrambleCache::PrepareUnlessStopped(std::vector<Bytes> storedPrograms,
                                           const std::atomic<bool>& stop) {
    for (Bytes& stored : storedPrograms) {
        // Each finished program joins the list before the next check, so a duplicate later in the
        // same call is skipped.
        if (stored.size() < 4 || Find(stored) != nullptr) continue;
        std::shared_ptr<const Entry> e = MakeUnlessStopped(std::move(stored), stop);
        if (e == nullptr) return;
        entries_.push_back(std::move(e));
    }
}

// The pointer stays valid while the list grows, since entries live behind shared pointers; Clear
// ends it.
const DescrambleCache::Entry* DescrambleCache::Find(const Bytes& stored) const {
    for (const auto& e : entries_)
        if (e->stored == stored) return e.get();
    return nullptr;
}

bool DescrambleCache::Descramble(const Bytes& stored, uint8_t* image) {
    if (stored.size() < 4) return false;
    const Entry* e = Find(stored);
    if (e == nullptr)
        return DescrambleProgram(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                                 image);
    std::memcpy(image, e->image.get(), e->stored.size() - 4);
    return e->sumMatches;
}

bool DescrambleCache::CopyKept(std::size_t length, const StoredReader& read, uint8_t* image,
                               bool& sumMatches) const {
    if (length < 4) return false;
    std::vector<const Entry*> candidates;
    for (const auto& e : entries_)
        if (e->stored.size() == length) candidates.push_back(e.get());
    if (candidates.empty()) return false;
    std::vector<uint8_t> piece(std::min(length, kPiece));
    // For 137355 stored bytes the pieces are 65536, 65536 and 6283.
    for (std::size_t from = 0; from < length && !candidates.empty(); from += piece.size()) {
        const std::size_t n = std::min(piece.size(), length - from);
        if (!read(from, piece.data(), n)) return false;
        // Programs that differ from these bytes drop out; the rest go on.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Entry* e) {
                                            return std::memcmp(e->stored.data() + from,
                                                               piece.data(), n) != 0;
                                        }),
                         candidates.end());
    }
    if (candidates.empty()) return false;
    // The image is written only after every stored byte has matched, which keeps it unchanged on
    // each false return.
    std::memcpy(image, candidates.front()->image.get(), length - 4);
    sumMatches = candidates.front()->sumMatches;
    return true;
}

void DescrambleCache::Prepare(std::vector<Bytes> storedPrograms) {
    std::vector<Bytes*> work;
    std::size_t total = 0;
    for (Bytes& stored : storedPrograms) {
        if (stored.size() < 4 || Find(stored) != nullptr) continue;
        work.push_back(&stored);
        total += stored.size();
    }
    // One slot per program, sized beforehand, lets the threads write without a lock.
    std::vector<std::shared_ptr<const Entry>> made(work.size());
    // The hardware count may be 0 when unknown, which leads to the serial branch. With 16 cores
    // and 3 programs the limit goes from 8 to 3.
    unsigned threads = std::min<unsigned>(std::thread::hardware_concurrency(), kMostThreads);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(work.size()));
    if (total < kThreadedBytes || threads < 2) {
        for (std::size_t i = 0; i < work.size(); ++i)
            made[i] = std::make_shared<const Entry>(Make(std::move(*work[i])));
    } else {
        // Each thread takes every n-th program; the results keep their order.
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // With 3 threads and 7 programs, the first thread takes 0, 3 and 6.
                for (std::size_t i = t; i < work.size(); i += threads)
                    made[i] = std::make_shared<const Entry>(Make(std::move(*work[i])));
            });
        for (std::thread& th : pool) th.join();
    }
    entries_.insert(entries_.end(), made.begin(), made.end());
}

}  // namespace isp
