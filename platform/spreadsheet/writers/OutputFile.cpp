#include "platform/spreadsheet/writers/OutputFile.h"

#include "platform/core/Exception.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kx::spreadsheet {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A new file gets the permissions an ordinary new file would get; a replaced one keeps its own.
void applyPermissions(const QString& temp, const QString& target)
{
    struct stat st;
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temp).constData(), mode);
}

} // namespace

OutputFile::OutputFile(const QString& targetPath)
    : target_(QFileInfo(targetPath).absoluteFilePath())
{
    const QFileInfo info(target_);
    if (info.isDir())
        fail(QString::fromUtf8("目标是一个文件夹"));
    QTemporaryFile file(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        fail(file.errorString());
    temp_ = file.fileName();
    file.close();
}

OutputFile::~OutputFile()
{
    if (!committed_ && !temp_.isEmpty())
        QFile::remove(temp_);
}

QString OutputFile::folder() const { return QFileInfo(target_).absolutePath(); }

void OutputFile::commit()
{
    applyPermissions(temp_, target_);
    // rename() replaces the target in one step: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail(systemReason(errno));
    committed_ = true;
}

void OutputFile::fail(const QString& reason) const
{
    throw Exception(QString::fromUtf8("无法写入文件") + target_ + QString::fromUtf8("：") + reason);
}

} // namespace kx::spreadsheet
