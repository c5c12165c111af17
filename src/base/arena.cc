#include "base/arena.h"

#include <cstdint>
#include <cstdlib>

#include "base/pointer_pair.h"

namespace promsplit {

struct Arena::Block {
  Block* next;
  size_t size;  // usable bytes after the header
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

Arena::Arena(size_t first_block_size) : first_block_size_(first_block_size) {}

Arena::~Arena() {
  while (blocks_) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

size_t Arena::Blocks() const {
  size_t n = 0;
  for (const Block* b = blocks_; b != nullptr; b = b->next) ++n;
  return n;
}

void Arena::NewBlock(size_t min_size) {
  // Blocks double with the amount already used, so the number of blocks
  // stays logarithmic in the size of the call.
  size_t size = first_block_size_;
  if (used_before_ + static_cast<size_t>(ptr_ - begin_) > size) size = BytesUsed();
  if (size < min_size) size = min_size;
  void* mem = std::malloc(sizeof(Block) + size);
  if (mem == nullptr) throw std::bad_alloc();
  // Nodes keep their children packed (PointerPair): a block they could not
  // reference is as good as none.
  if (!BlockFitsPackedAddresses(reinterpret_cast<uintptr_t>(mem) + sizeof(Block) + size)) {
    std::free(mem);
    throw std::bad_alloc();
  }
  Block* b = static_cast<Block*>(mem);
  b->next = blocks_;
  b->size = size;
  used_before_ += static_cast<size_t>(ptr_ - begin_);
  blocks_ = b;
  begin_ = ptr_ = b->data();
  end_ = begin_ + size;
}

void* Arena::AllocateSlow(size_t n, size_t align) {
  NewBlock(n + align);
  return Allocate(n, align);
}

void Arena::Reset() {
  // Most calls fit in the first block: it stays, emptied.
  if (blocks_ != nullptr && blocks_->next == nullptr && blocks_->size == first_block_size_) {
    used_before_ = 0;
    ptr_ = begin_;
    return;
  }
  ResetBlocks();
}

void Arena::ResetBlocks() {
  if (blocks_ == nullptr) return;
  // Keep only the oldest block, and only if it has the default size.
  Block* keep = nullptr;
  while (blocks_) {
    Block* next = blocks_->next;
    if (next == nullptr && blocks_->size == first_block_size_) {
      keep = blocks_;
    } else {
      std::free(blocks_);
    }
    blocks_ = next;
  }
  used_before_ = 0;
  blocks_ = keep;
  if (keep) {
    keep->next = nullptr;
    begin_ = ptr_ = keep->data();
    end_ = begin_ + keep->size;
  } else {
    begin_ = ptr_ = end_ = nullptr;
  }
}

}  // namespace promsplit
