// The locks held on a diskette image or device while it is changed, or its journal
// settled: an exclusive flock and an exclusive open-file-description lock over the whole
// file, the two kinds floppy emulators and virtual machines take on the images they have
// inserted. A lock held elsewhere is waited for a little while: another copy of this
// program holds it for the few milliseconds of its change, an emulator for as long as it
// runs, and a diskette held past the wait is not changed.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace console::fat {

// The call that takes both locks on the file open on `fd`, without waiting: 0, or the
// errno of its failure. The host's own (take_both_locks) unless a test hands in another.
using LockCall = std::function<int(int fd)>;
int take_both_locks(int fd);

// How long a lock another program holds is waited for.
inline constexpr std::chrono::milliseconds default_lock_wait{2000};

class ImageLock {
  public:
    // Locks the file open on `fd` (which must stay open while the lock is held) through
    // `call`, the host's when it is empty, asking again now and then for up to `wait` while
    // another holds it. A file another program still holds locked in either way raises 70,
    // as DOS did for a file another program had locked; a lock call that fails in any other
    // way raises its host number, its words in the hint, so nothing is ever changed
    // without both locks. The descriptor is not taken.
    ImageLock(int fd, const std::string& subject, const LockCall& call = {},
              std::chrono::milliseconds wait = default_lock_wait);
    ~ImageLock();
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

  private:
    int fd_;
};

}  // namespace console::fat
