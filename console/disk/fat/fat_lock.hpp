// The locks held on a diskette image or device while it is changed, or its journal
// settled: an exclusive flock and an exclusive open-file-description lock over the whole
// file, the two kinds floppy emulators and virtual machines take on the images they have
// inserted. Taken without waiting: a diskette another program holds is not changed.
#pragma once

#include <functional>
#include <string>

namespace console::fat {

// The call that takes both locks on the file open on `fd`, without waiting: 0, or the
// errno of its failure. The host's own (take_both_locks) unless a test hands in another.
using LockCall = std::function<int(int fd)>;
int take_both_locks(int fd);

class ImageLock {
  public:
    // Locks the file open on `fd` (which must stay open while the lock is held) through
    // `call`, the host's when it is empty. A file another program holds locked in either
    // way raises 70, as DOS did for a file another program had locked; a lock call that
    // fails in any other way raises its host number, its words in the hint, so nothing is
    // ever changed without both locks. The descriptor is not taken.
    ImageLock(int fd, const std::string& subject, const LockCall& call = {});
    ~ImageLock();
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

  private:
    int fd_;
};

}  // namespace console::fat
