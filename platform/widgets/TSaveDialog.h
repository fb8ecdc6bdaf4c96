#pragma once

#include "platform/core/base/ScopedHandler.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "kxplatform_export.h"

class QWidget;

namespace kx {

// Options of the file dialogs, as the component library names them.
enum TOpenOption {
    ofOverwritePrompt = 0x1, // ask before an existing file is replaced
    ofHideReadOnly = 0x2,
    ofPathMustExist = 0x4,
    ofNoChangeDir = 0x8,
};
using TOpenOptions = int;

// The settings a save dialog is shown with, as an answerer sees them.
struct KXPLATFORM_EXPORT SaveDialogRequest {
    QString title;
    QString filter; // "desc|pattern|desc|pattern"
    int filterIndex = 1; // 1-based, as the component library counts
    QString defaultExt; // "*.xls", ".xls" or "xls"
    TOpenOptions options = 0;
    QString fileName; // the name proposed
    QString initialDir;
};

struct KXPLATFORM_EXPORT SaveDialogAnswer {
    QString fileName;
    int filterIndex = 0; // 1-based; 0 keeps the request's
};

// The save-file dialog. Execute shows it (a Qt file dialog) and returns whether a name was
// accepted; the accepted name is then in fileName(). When the name carries no extension of the
// chosen filter, the filter's extension (or DefaultExt) is appended, as the system dialog does.
//
// Seam: an answerer installed with setAnswerer sees the request and answers a name or
// std::nullopt (cancel) instead of a dialog being shown. Tests use it, batch mode answers
// with its output file.
class KXPLATFORM_EXPORT TSaveDialog : public QObject {
    Q_OBJECT
public:
    using Answerer = std::function<std::optional<SaveDialogAnswer>(const SaveDialogRequest&)>;

    explicit TSaveDialog(QObject* owner = nullptr);

    QString filter() const { return request_.filter; }
    void setFilter(const QString& value) { request_.filter = value; }
    int filterIndex() const { return request_.filterIndex; }
    void setFilterIndex(int value) { request_.filterIndex = value; }
    QString defaultExt() const { return request_.defaultExt; }
    void setDefaultExt(const QString& value) { request_.defaultExt = value; }
    QString title() const { return request_.title; }
    void setTitle(const QString& value) { request_.title = value; }
    TOpenOptions options() const { return request_.options; }
    void setOptions(TOpenOptions value) { request_.options = value; }
    QString fileName() const { return request_.fileName; }
    void setFileName(const QString& value) { request_.fileName = value; }
    QString initialDir() const { return request_.initialDir; }
    void setInitialDir(const QString& value) { request_.initialDir = value; }
    const SaveDialogRequest& request() const { return request_; }

    bool execute(QWidget* parent = nullptr);

    // Applies the extension rule to a name chosen with filter filterIndex (1-based).
    static QString completeFileName(const QString& chosen, const QString& filter, int filterIndex,
                                    const QString& defaultExt);

    // Installs (or with an empty function removes) the answerer; returns the previous one.
    static Answerer setAnswerer(Answerer answerer);
    static const Answerer& answerer();

private:
    SaveDialogRequest request_;
};

// Installs an answerer for the lifetime of the scope and restores the previous one after.
using ScopedSaveDialogAnswerer = ScopedHandler<TSaveDialog::Answerer, &TSaveDialog::setAnswerer>;

} // namespace kx
