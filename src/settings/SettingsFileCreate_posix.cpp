// POSIX: the file is created with mode 0600 from the start, so the password
// never sits in a world-readable file, not even between creation and a chmod.
#include "settings/SettingsFileCreate.h"

#include "common/Error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodex {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes the descriptor on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

void createPrivateFile(const QString& path, QByteArrayView bytes)
{
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor fd(::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemReason(errno)));
    // The umask can only take rights away; fchmod makes the mode exactly 0600.
    // A file system without POSIX modes refuses it, and the file is usable anyway.
    (void)::fchmod(fd.get(), 0600);
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, systemReason(errno)));
        }
        data += written;
        left -= written;
    }
    if (::close(fd.release()) != 0)
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, systemReason(errno)));
}

} // namespace recodex
