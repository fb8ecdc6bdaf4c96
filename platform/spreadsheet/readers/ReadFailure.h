#pragma once

#include <QByteArray>
#include <QString>

namespace kx::spreadsheet {

// Why a file could not be opened or read, from errno, in the user's words (the system's own
// texts are English).
QString readFailureReason(int error);

// Raises kx::Exception "无法读取文件“name”：reason" (the file's name, cut when long).
[[noreturn]] void failReading(const QString& path, const QString& reason);

// The whole file; a failure to open or read it raises as failReading does.
QByteArray readWholeFile(const QString& path);

} // namespace kx::spreadsheet
