#include "base/BlockPipe.h"

#include <sys/mman.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

const std::size_t kHugePage = 2u << 20;

struct FreeBlock {
  void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

// A block aligned to and rounded up to whole pages of 2 MB, which the kernel
// is asked to back with such pages.
Block allocateBlock(std::size_t bytes) {
  std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (!memory) throw std::bad_alloc();
  madvise(memory, rounded, MADV_HUGEPAGE);
  return Block(static_cast<unsigned char*>(memory));
}

// The two buffers and whose turn each one is in.
struct Pipe {
  Block blocks[2];
  std::size_t filled[2] = {0, 0};  // bytes in each full block; 0 is the end
  bool full[2] = {false, false};   // filled and not yet emptied
  bool stopped = false;            // empty failed: fill no more
  std::mutex mutex;
  std::condition_variable changed;
};

void fillInTurn(Pipe& pipe, const FillBlock& fill) {
  for (int k = 0;; k = 1 - k) {
    {
      std::unique_lock<std::mutex> lock(pipe.mutex);
      pipe.changed.wait(lock, [&] { return !pipe.full[k] || pipe.stopped; });
      if (pipe.stopped) return;
    }
    std::size_t bytes = fill(pipe.blocks[k].get());
    {
      std::lock_guard<std::mutex> lock(pipe.mutex);
      pipe.filled[k] = bytes;
      pipe.full[k] = true;
    }
    pipe.changed.notify_all();
    if (bytes == 0) return;
  }
}

bool emptyInTurn(Pipe& pipe, const EmptyBlock& empty) {
  for (int k = 0;; k = 1 - k) {
    std::size_t bytes;
    {
      std::unique_lock<std::mutex> lock(pipe.mutex);
      pipe.changed.wait(lock, [&] { return pipe.full[k]; });
      bytes = pipe.filled[k];
    }
    if (bytes == 0) return true;
    bool emptied = empty(pipe.blocks[k].get(), bytes);
    {
      std::lock_guard<std::mutex> lock(pipe.mutex);
      pipe.full[k] = false;
      pipe.stopped = !emptied;
    }
    pipe.changed.notify_all();
    if (!emptied) return false;
  }
}

bool fillAndEmptyInTurn(unsigned char* block, const FillBlock& fill, const EmptyBlock& empty) {
  while (std::size_t bytes = fill(block)) {
    if (!empty(block, bytes)) return false;
  }
  return true;
}

}  // namespace

bool pipeBlocks(std::size_t blockBytes, const FillBlock& fill, const EmptyBlock& empty) {
  Pipe pipe;
  pipe.blocks[0] = allocateBlock(blockBytes);
  pipe.blocks[1] = allocateBlock(blockBytes);
  std::thread filler;
  try {
    filler = std::thread(fillInTurn, std::ref(pipe), std::cref(fill));
  } catch (const std::system_error&) {
    return fillAndEmptyInTurn(pipe.blocks[0].get(), fill, empty);
  }
  bool emptied = emptyInTurn(pipe, empty);
  int error = errno;  // the caller says why the writing failed
  filler.join();
  errno = error;
  return emptied;
}
