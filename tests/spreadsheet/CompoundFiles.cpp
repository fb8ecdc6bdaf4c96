/*
 * Writes and reads single streams of compound files through libgsf, and frames BIFF records by
 * hand. The two file functions share no state and each starts the library itself, so they can be
 * called in any order.
 */
#include "CompoundFiles.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace kx::testing {

void writeCompoundFile(const QString& path, const char* streamName, const QByteArray& bytes)
{
    gsf_init();
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, streamName, FALSE);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.constData()));
    // The stream is closed first, then the container, then the file: closing the container still
    // writes its directory and allocation tables to the sink.
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    gsf_output_close(sink);
    g_object_unref(sink);
}

QByteArray readCompoundStream(const QString& path, const char* streamName)
{
    gsf_init();
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!input)
        return {};
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    // The container keeps its own reference to the input, so ours can go at once, also when
    // opening failed.
    g_object_unref(input);
    if (!ole)
        return {};
    GsfInput* stream = gsf_infile_child_by_name(ole, streamName);
    g_object_unref(ole);
    if (!stream)
        return {};
    QByteArray bytes(static_cast<qsizetype>(gsf_input_size(stream)), '\0');
    gsf_input_read(stream, bytes.size(), reinterpret_cast<guint8*>(bytes.data()));
    g_object_unref(stream);
    return bytes;
}

// Id and length are written low byte first: id 0x00FC with three data bytes gives FC 00 03 00 and
// then the data. Nothing is split, so the data must fit a 16-bit length.
QByteArray biffRecord(quint16 id, const QByteArray& data)
{
    QByteArray r;
    r.append(static_cast<char>(id & 0xFF));
    r.append(static_cast<char>(id >> 8));
    r.append(static_cast<char>(data.size() & 0xFF));
    r.append(static_cast<char>(data.size() >> 8));
    return r + data;
}

} // namespace kx::testing
