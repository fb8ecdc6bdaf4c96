#pragma once

// What a window test case runs in: a scratch folder holding the host's INI file, a FakeSession
// behind the gateway and a handler catching the message boxes. Undone when it goes, so that no
// case sees another's.
#include "FakeSession.h"

#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace kx::test {

class WindowTestScope {
public:
    explicit WindowTestScope(MsgBoxHandler onBox)
    {
        IniFilename = dir_.filePath(QStringLiteral("kxhost.ini"));
        auto session = std::make_unique<FakeSession>();
        session_ = session.get();
        SetBackOfficeSession(std::move(session));
        boxes_.emplace(std::move(onBox));
    }
    ~WindowTestScope()
    {
        boxes_.reset();
        ClearBackOfficeSession();
    }
    WindowTestScope(const WindowTestScope&) = delete;
    WindowTestScope& operator=(const WindowTestScope&) = delete;

    bool valid() const { return dir_.isValid(); }
    // The session installed at the start; a case may install another in its place.
    FakeSession& session() const { return *session_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    FakeSession* session_ = nullptr;
    std::optional<ScopedMsgBoxHandler> boxes_;
};

} // namespace kx::test
