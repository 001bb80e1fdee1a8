/*
 * Copies a database file with the platform's copy, then reads both files back and compares them
 * byte for byte. If either step fails, the copy is removed, but only when this call created it.
 * TScratchCopy picks an unused name beside the file, clones into it, and deletes it when
 * destroyed.
 */
#include "pipeline/FileClone.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace recodex {

namespace {

// Throws when the two files differ in size or in any byte.
void requireSameBytes(const QString& from, const QString& to)
{
    QFile source(from);
    QFile copy(to);
    if (!source.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1 to compare it: %2").arg(from, source.errorString()));
    if (!copy.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1 to compare it: %2").arg(to, copy.errorString()));
    if (source.size() != copy.size())
        throw Error(QStringLiteral("the copy holds %1 bytes, the file %2").arg(copy.size()).arg(source.size()));
    // The copy is read for exactly as many bytes as the source gave, which keeps both offsets in
    // step; `at` serves only the error text.
    constexpr qint64 kBlock = qint64(1) << 20;
    QByteArray a(kBlock, Qt::Uninitialized);
    QByteArray b(kBlock, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const qint64 got = source.read(a.data(), kBlock);
        if (got < 0)
            throw Error(QStringLiteral("cannot read %1 to compare it: %2").arg(from, source.errorString()));
        // A zero-byte read means the source has ended, and since both sizes matched, the copy has
        // ended too.
        if (got == 0)
            return;
        if (copy.read(b.data(), got) != got)
            throw Error(QStringLiteral("cannot read %1 to compare it: %2").arg(to, copy.errorString()));
        if (std::memcmp(a.constData(), b.constData(), size_t(got)) != 0)
            throw Error(QStringLiteral("the copy differs from the file in the block at byte %1").arg(at));
        at += got;
    }
}

// A dangling symbolic link counts as taken, because QFileInfo::exists follows links and reports
// false for one whose target is gone.
bool existsAtAll(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

} // namespace

QString CloneKindText(TCloneKind kind)
{
    return kind == TCloneKind::SharedBlocks ? QStringLiteral("a clone sharing its blocks")
                                            : QStringLiteral("a full copy");
}

TCloneKind CloneFile(const QString& from, const QString& to)
{
    // Stays false when the target already existed, so a file that was there before is never
    // removed.
    bool created = false;
    try {
        const TCloneKind kind = platformCloneFile(from, to, created);
        requireSameBytes(from, to);
        return kind;
    } catch (const Error& e) {
        if (created)
            QFile::remove(to);
        throw Error(QStringLiteral("%1 could not be copied to %2: %3").arg(from, to, e.message()));
    }
}

TScratchCopy::TScratchCopy(const QString& file, const QString& purpose)
{
    QString candidate = file + QLatin1Char('.') + purpose;
    // If db.fdb.verify and db.fdb.verify-2 both exist, the copy is named db.fdb.verify-3.
    for (int n = 2; existsAtAll(candidate); ++n)
        candidate = file + QLatin1Char('.') + purpose + QStringLiteral("-%1").arg(n);
    CloneFile(file, candidate);
    // path_ stays empty until the clone succeeds, and the destructor removes only a non-empty
    // path.
    path_ = candidate;
}

TScratchCopy::~TScratchCopy()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
}

} // namespace recodex
