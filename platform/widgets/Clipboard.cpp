/*
 * Sends copied text to one program-wide writer if set, else to the system clipboard; setWriter
 * swaps the writer.
 */
#include "platform/widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kx {
namespace {
Clipboard::Writer& installedWriter()
{
    static Clipboard::Writer writer;
    return writer;
}
} // namespace

void Clipboard::setText(const QString& text)
{
    if (const Writer& writer = installedWriter()) {
        writer(text);
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

QString Clipboard::text()
{
    // Reads bypass the writer: text that setText gave to a writer isn't fetched back from it here.
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

Clipboard::Writer Clipboard::setWriter(Writer writer)
{
    Writer previous = std::move(installedWriter());
    installedWriter() = std::move(writer);
    return previous;
}

} // namespace kx
