#pragma once
// The cursor a dataset reads, with who closes it made plain: a table the
// dataset opened itself is owned (closed and freed with the handle); a
// statement's result or live source table is borrowed (the statement
// closes and frees it, the dataset only lets go).
#include <memory>

#include "engine/table/DataFile.h"

namespace orrisel::engine {

class TDbCursorHandle {
public:
    TDbCursorHandle() = default;
    explicit TDbCursorHandle(std::unique_ptr<TDataFile> owned) : owned_(std::move(owned)), file_(owned_.get()) {}
    static TDbCursorHandle Borrowed(TDataFile* file) {
        TDbCursorHandle handle;
        handle.file_ = file;
        return handle;
    }

    TDataFile* get() const { return file_; }
    TDataFile* operator->() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    bool Owned() const { return owned_ != nullptr; }

    // Closes and frees an owned file; forgets a borrowed one.
    void Release() {
        if (owned_ && owned_->TableOpen()) owned_->CloseTable();
        owned_.reset();
        file_ = nullptr;
    }

private:
    std::unique_ptr<TDataFile> owned_;
    TDataFile* file_ = nullptr;
};

}  // namespace orrisel::engine
