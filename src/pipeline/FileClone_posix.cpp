// POSIX (Linux): FICLONE, then copy_file_range, then read and write; fsync
// before the file is called a copy. Hand-written because QFile::copy clones
// only through FICLONE and otherwise copies through sendfile, never through
// copy_file_range, and leaves the copy unsynced.
#include "pipeline/FileClone.h"

#include "common/Error.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodex {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// copy_file_range for the whole file; false when the kernel or the file
// system cannot do it and nothing has been copied yet.
bool kernelCopy(int in, int out, off_t size)
{
    off_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min<off_t>(size - copied, 1 << 30)),
                                            0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
                return false;
            throw Error(reason(errno));
        }
        if (n == 0)
            throw Error(QStringLiteral("the file ended after %1 of %2 bytes").arg(copied).arg(size));
        copied += n;
    }
    return true;
}

void plainCopy(int in, int out)
{
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(reason(errno));
        if (got == 0)
            return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(out, buffer.data() + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error(reason(errno));
            done += n;
        }
    }
}

} // namespace

void CopyAccess(const QString& from, const QString& to)
{
    struct stat source {};
    const QByteArray target = QFile::encodeName(to);
    if (::stat(QFile::encodeName(from).constData(), &source) != 0)
        return;
    [[maybe_unused]] const int owned = ::chown(target.constData(), source.st_uid, source.st_gid);
    [[maybe_unused]] const int moded = ::chmod(target.constData(), source.st_mode & 0777);
}

TCloneKind platformCloneFile(const QString& from, const QString& to, bool& created)
{
    Descriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw Error(reason(errno));
    struct stat source {};
    if (::fstat(in.get(), &source) != 0)
        throw Error(reason(errno));
    const mode_t mode = source.st_mode & 0777;
    Descriptor out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600));
    if (out.get() < 0)
        throw Error(reason(errno));
    created = true;

    TCloneKind kind = TCloneKind::SharedBlocks;
    if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
        kind = TCloneKind::Copied;
        if (!kernelCopy(in.get(), out.get(), source.st_size))
            plainCopy(in.get(), out.get());
    }
    // The readers of the database may read its copy, and no one else: its
    // owner and group where this process may give them, then its mode.
    [[maybe_unused]] const int owned = ::fchown(out.get(), source.st_uid, source.st_gid);
    if (::fchmod(out.get(), mode) != 0 && errno != EPERM)
        throw Error(reason(errno));
    if (::fsync(out.get()) != 0)
        throw Error(reason(errno));
    if (::close(out.release()) != 0)
        throw Error(reason(errno));
    return kind;
}

} // namespace recodex
