// Passes blocks of bytes from one thread to another through two buffers:
// while a helper thread fills one, the calling thread empties the other.
// Saving a chart is half turning pixels into bytes and half copying those
// bytes into the file's pages; on two cores the halves overlap, so that
// saving takes about as long as the writing alone. The buffers live in
// pages of 2 MB where the kernel allows it: on a virtual machine each first
// touch of a 4 KB page can cost over 10 microseconds.
#pragma once

#include <cstddef>
#include <functional>

// Fills the block, of the size given to pipeBlocks, and returns the bytes
// filled; 0 when there is nothing left.
using FillBlock = std::function<std::size_t(unsigned char* block)>;

// Empties the first bytes of the block; false stops the pipe.
using EmptyBlock = std::function<bool(const unsigned char* block, std::size_t bytes)>;

// Runs fill on a helper thread and empty on this one, block after block in
// order, until fill returns 0 or empty returns false, and returns false in
// the latter case; errno stays as empty left it. Where no thread can be
// started, both run on this thread in turn.
bool pipeBlocks(std::size_t blockBytes, const FillBlock& fill, const EmptyBlock& empty);
