#pragma once

#include <QByteArray>
#include <QString>

namespace kx::testing {

// Writes a compound file holding one stream of the given name and bytes.
void writeCompoundFile(const QString& path, const char* streamName, const QByteArray& bytes);
// The bytes of a compound file's stream; empty when there is none.
QByteArray readCompoundStream(const QString& path, const char* streamName);

// Builds a BIFF record.
QByteArray biffRecord(quint16 id, const QByteArray& data);

} // namespace kx::testing
