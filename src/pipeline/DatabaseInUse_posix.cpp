// Linux: open handles found in /proc, and the flock that Firebird 3 and later
// engines hold on every database file they have open (shared by Classic and
// SuperClassic, exclusive by Super), tried without waiting.
#include "pipeline/DatabaseInUse.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodex {

namespace {

// Closes a directory stream on every path.
class DirectoryStream {
public:
    explicit DirectoryStream(const char* path) : dir_(::opendir(path)) {}
    ~DirectoryStream()
    {
        if (dir_)
            ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

bool isNumber(const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

QString processName(const QByteArray& pid)
{
    QFile comm(QString::fromLatin1("/proc/" + pid + "/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QStringLiteral("pid %1").arg(QString::fromLatin1(pid));
    return QStringLiteral("pid %1 (%2)")
        .arg(QString::fromLatin1(pid), QString::fromLocal8Bit(comm.readAll().trimmed()));
}

// Whether process `pid` has the file (device, inode) open. Processes of other
// users cannot be inspected without privileges and are passed over; the
// lock test below covers the Firebird engines among them.
bool holdsFile(const QByteArray& pid, dev_t device, ino_t inode)
{
    const QByteArray fdDir = "/proc/" + pid + "/fd";
    DirectoryStream fds(fdDir.constData());
    if (!fds.get())
        return false;
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!isNumber(entry->d_name))
            continue;
        struct stat target {};
        const QByteArray link = fdDir + '/' + entry->d_name;
        if (::stat(link.constData(), &target) == 0 && target.st_dev == device && target.st_ino == inode)
            return true;
    }
    return false;
}

// True when another open file description holds a flock on the file.
bool lockedByAnother(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool locked = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        locked = errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace

QStringList DatabaseFileHolders(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat file {};
    if (::stat(native.constData(), &file) != 0)
        return {};

    QStringList holders;
    DirectoryStream processes("/proc");
    if (processes.get()) {
        while (const dirent* entry = ::readdir(processes.get())) {
            if (!isNumber(entry->d_name))
                continue;
            const QByteArray pid(entry->d_name);
            if (holdsFile(pid, file.st_dev, file.st_ino))
                holders << processName(pid);
        }
    }
    // Taken after the scan, which would otherwise find this probe's own handle.
    if (holders.isEmpty() && lockedByAnother(native))
        holders << QStringLiteral("a Firebird engine in a process this user cannot inspect (it holds the "
                                  "file's lock)");
    return holders;
}

} // namespace recodex
