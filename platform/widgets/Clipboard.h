#pragma once

#include "platform/core/base/ScopedHandler.h"

#include <QString>
#include <functional>

#include "kxplatform_export.h"

namespace kx {

// Plain text to and from the system clipboard. Tests may put a writer in place to see what a
// control copies; without one the text goes to QGuiApplication::clipboard().
class KXPLATFORM_EXPORT Clipboard {
public:
    using Writer = std::function<void(const QString& text)>;

    static void setText(const QString& text);
    static QString text();

    // Installs a writer (an empty one restores the system clipboard); returns the previous.
    static Writer setWriter(Writer writer);
};

using ScopedClipboardWriter = ScopedHandler<Clipboard::Writer, &Clipboard::setWriter>;

} // namespace kx
