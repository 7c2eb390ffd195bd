/*
 * Implements the sliding window as a circular 32 KB buffer that also keeps the history repeats
 * copy from. Each time the buffer fills, and whenever Flush is called, its new bytes are handed to
 * the codec output. Copy stops as soon as the declared size is reached.
 */
#include "zip/OutputWindow.h"

namespace orrisel::zip {

void TOutputWindow::Put(std::uint8_t byte) {
    window_[pos_++] = byte;
    ++produced_;
    // When the window wraps, it is flushed and writing starts again at 0. The old bytes stay in
    // the buffer as history for Copy.
    if (pos_ == Size) {
        Flush();
        pos_ = 0;
        written_ = 0;
    }
}

void TOutputWindow::Copy(std::size_t distance, std::size_t length) {
    for (; length > 0 && !Full(); --length) {
        const std::uint8_t byte =
            distance > produced_ ? 0 : window_[(pos_ + Size - distance) % Size];
        Put(byte);
    }
}

void TOutputWindow::Flush() {
    // Only bytes after written_ are handed on, so an explicit Flush followed by the wrap's flush
    // never writes anything twice.
    if (pos_ > written_) out_.Write(window_.data() + written_, pos_ - written_);
    written_ = pos_;
}

}  // namespace orrisel::zip
