#pragma once

#include "platform/automation/OleVariant.h"

#include <QString>
#include <functional>

#include "kxplatform_export.h"

namespace kx {

// Creates an automation object by its class name (without regard to case). Each call starts
// a fresh instance of the server. "Excel.application" is served by our own spreadsheet
// server; an unknown class name raises kx::Exception naming it.
KXPLATFORM_EXPORT OleVariant CreateOleObject(const QString& className);

// A factory for the objects of one class name.
using OleServerFactory = std::function<OleVariant()>;

// Registers a server for a class name for the guard's lifetime, in place of the one there
// was (tests answer automation with it, e.g. a server that fails on a chosen call).
class KXPLATFORM_EXPORT ScopedOleServer {
public:
    ScopedOleServer(const QString& className, OleServerFactory factory);
    ~ScopedOleServer();
    ScopedOleServer(const ScopedOleServer&) = delete;
    ScopedOleServer& operator=(const ScopedOleServer&) = delete;

private:
    QString key_;
    OleServerFactory previous_;
};

} // namespace kx
