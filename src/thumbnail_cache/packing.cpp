#include "thumbnail_cache/packing.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>
#include <new>

namespace drafthold {

namespace {

// zlib streams are kept and reused: a stream allocates its window and
// tables (some 270 KB to pack) when made, and threads that made and dropped
// them for every entry at the same time fragmented the heap for good under
// Wine, where freed pieces are never given back.
class Streams {
 public:
  Streams() = default;
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;
  ~Streams() {
    if (packing_) deflateEnd(&pack_);
    if (unpacking_) inflateEnd(&unpack_);
  }

  z_stream* Packer() {
    if (packing_) return deflateReset(&pack_) == Z_OK ? &pack_ : nullptr;
    pack_ = {};
    packing_ = deflateInit(&pack_, Z_BEST_SPEED) == Z_OK;
    return packing_ ? &pack_ : nullptr;
  }

  // Where Pack puts what it packs before it is copied out at its size.
  std::vector<std::uint8_t>& Packed() { return packed_; }

  z_stream* Unpacker() {
    if (unpacking_) return inflateReset(&unpack_) == Z_OK ? &unpack_ : nullptr;
    unpack_ = {};
    unpacking_ = inflateInit(&unpack_) == Z_OK;
    return unpacking_ ? &unpack_ : nullptr;
  }

 private:
  z_stream pack_{}, unpack_{};
  std::vector<std::uint8_t> packed_;
  bool packing_ = false, unpacking_ = false;
};

// The streams not in use. Not a thread_local: with MinGW's emulated
// thread-local storage the storage can be freed before the object's
// destructor runs at a thread's end. Never destroyed: a thread may still
// pack while the program ends; the streams are as many as ever packed at
// once.
class Lease {
 public:
  Lease() {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      streams_ = std::move(free_.back());
      free_.pop_back();
    }
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (!streams_) return;
    std::lock_guard lock(mutex_);
    try {
      free_.push_back(std::move(streams_));
    } catch (const std::bad_alloc&) {
      // Dropped: the next lease makes new streams.
    }
  }

  // None when memory ran out.
  Streams* Get() {
    if (!streams_) streams_.reset(new (std::nothrow) Streams);
    return streams_.get();
  }

 private:
  static inline std::mutex& mutex_ = *new std::mutex;
  static inline std::vector<std::unique_ptr<Streams>>& free_ = *new std::vector<std::unique_ptr<Streams>>;
  std::unique_ptr<Streams> streams_;
};

}  // namespace

std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > ULONG_MAX / 2) return {};
  Lease lease;
  Streams* streams = lease.Get();
  z_stream* stream = streams != nullptr ? streams->Packer() : nullptr;
  if (stream == nullptr) return {};
  // Packed in pieces into the thread's buffer, then copied out at its size:
  // the result is kept for long (in memory, or waiting to be written) and
  // takes no room for the worst case.
  std::vector<std::uint8_t>& packed = streams->Packed();
  packed.clear();
  std::array<std::uint8_t, 16384> piece;
  stream->next_in = const_cast<Bytef*>(bytes.data());
  stream->avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream->next_out = piece.data();
    stream->avail_out = static_cast<uInt>(piece.size());
    status = deflate(stream, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END) return {};
    packed.insert(packed.end(), piece.data(), piece.data() + (piece.size() - stream->avail_out));
  }
  return {packed.begin(), packed.end()};
}

std::size_t PackedBound(std::size_t bytes) {
  return bytes > ULONG_MAX / 2 ? 0 : compressBound(static_cast<uLong>(bytes));
}

std::optional<std::vector<std::uint8_t>> Unpack(std::span<const std::uint8_t> packed, std::size_t expected) {
  if (packed.empty() || expected == 0 || expected > ULONG_MAX / 2 || packed.size() > PackedBound(expected))
    return std::nullopt;
  Lease lease;
  Streams* streams = lease.Get();
  z_stream* stream = streams != nullptr ? streams->Unpacker() : nullptr;
  if (stream == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes(expected);
  stream->next_in = const_cast<Bytef*>(packed.data());
  stream->avail_in = static_cast<uInt>(packed.size());
  stream->next_out = bytes.data();
  stream->avail_out = static_cast<uInt>(expected);
  // The stream must end exactly where both the packed bytes and `expected`
  // do: bytes after it, or a stream that ends early or would run past
  // `expected`, are not what was packed.
  if (inflate(stream, Z_FINISH) != Z_STREAM_END || stream->avail_out != 0 || stream->avail_in != 0)
    return std::nullopt;
  return bytes;
}

}  // namespace drafthold
