#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "kxplatform_export.h"

namespace kx {

class TForm;

// The application object: owns the top-level forms handed to it and frees those still alive
// when it is destroyed. A form freed earlier (by the host) simply leaves the list.
// The first application object created is the process's instance().
class KXPLATFORM_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(QObject* parent = nullptr);
    ~TApplication() override;

    static TApplication* instance();

    // Takes ownership of a form (TForm's constructor calls this for a form owned by the
    // application). Adding a form twice has no effect.
    void insertForm(TForm* form);
    // Gives up ownership without freeing the form.
    void removeForm(TForm* form);
    bool ownsForm(const TForm* form) const;
    // The forms alive and owned, in the order they were handed over.
    QList<TForm*> forms() const;
    int formCount() const { return forms().size(); }

    // The application's main window: the form chosen with setMainForm while it lives, else
    // the first owned form still alive; null when there is none.
    TForm* mainForm() const;
    void setMainForm(TForm* form);

    // Frees every owned form (newest first), as the destructor does.
    void freeForms();

private:
    QList<QPointer<TForm>> forms_;
    QPointer<TForm> mainForm_;
};

} // namespace kx
