// Programs of the package already descrambled.  Descrambling is a serial
// chain over every byte (a few milliseconds per 512 KiB), and a start-up
// walks every program of the package and then loads the first one again;
// the cache lets each stored program be descrambled once, and lets the walk
// descramble all of them beforehand, several at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bytes.h"

namespace isp {

class DescrambleCache {
  public:
    // Descrambles stored (a program's stored bytes: data and sum) into image,
    // which must hold stored.size() - 4 bytes, or copies what Prepare made
    // of the same bytes.  True when the sum matches.
    bool Descramble(const Bytes& stored, uint8_t* image);

    // Fills buffer with n stored bytes from offset (counted from the
    // program's first stored byte); false on a read error.
    using StoredReader = std::function<bool(std::size_t offset, uint8_t* buffer, std::size_t n)>;
    // The same for stored bytes still in the file: they are read a piece at
    // a time and compared with the kept programs of that length, so a load
    // of a kept program reads no whole copy of it.  When one matches, its
    // image goes to image and sumMatches says whether the sum matched.
    // False when none matches or a read fails: image is then unchanged and
    // the caller reads and descrambles the bytes itself.
    bool CopyKept(std::size_t length, const StoredReader& read, uint8_t* image,
                  bool& sumMatches) const;

    // Descrambles all of them ahead of the loads that will ask for them,
    // on several threads when there is enough work to share, and keeps the
    // results until Clear.  Programs already kept are not done again.
    void Prepare(std::vector<Bytes> storedPrograms);

    // Descrambles them one after another on the calling thread, a piece at
    // a time, and stops between pieces once stop is set; a program left
    // unfinished is not kept.  For work done behind other work that may end
    // first.
    void PrepareUnlessStopped(std::vector<Bytes> storedPrograms, const std::atomic<bool>& stop);

    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }

  private:
    struct Entry {
        Bytes stored;
        std::unique_ptr<uint8_t[]> image;  // stored.size() - 4 bytes
        bool sumMatches = false;
    };
    static Entry Make(Bytes stored);
    static std::shared_ptr<const Entry> MakeUnlessStopped(Bytes stored,
                                                          const std::atomic<bool>& stop);
    const Entry* Find(const Bytes& stored) const;

    std::vector<std::shared_ptr<const Entry>> entries_;
};

}  // namespace isp
