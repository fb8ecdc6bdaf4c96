/*
 * Tracks top-level forms through guarded pointers, so one deleted elsewhere reads as null and is
 * skipped. Forms enter through insertForm() and leave through removeForm(), which a form's
 * destructor also calls; whatever remains is deleted with the application.
 */
#include "platform/components/TApplication.h"

#include "platform/components/TForm.h"

namespace kx {
namespace {
TApplication* theInstance = nullptr;
}

TApplication::TApplication(QObject* parent) : QObject(parent)
{
    if (!theInstance)
        theInstance = this;
}

TApplication::~TApplication()
{
    // Runs while the application is still whole, because each dying form calls back into
    // removeForm().
    freeForms();
    if (theInstance == this)
        theInstance = nullptr;
}

TApplication* TApplication::instance()
{
    return theInstance;
}

void TApplication::insertForm(TForm* form)
{
    if (!form || ownsForm(form))
        return;
    forms_.append(QPointer<TForm>(form));
}

void TApplication::removeForm(TForm* form)
{
    // Dead entries are swept out in the same pass.
    forms_.removeIf([form](const QPointer<TForm>& p) { return p.isNull() || p.data() == form; });
}

bool TApplication::ownsForm(const TForm* form) const
{
    for (const QPointer<TForm>& p : forms_) {
        if (p && p.data() == form)
            return true;
    }
    return false;
}

QList<TForm*> TApplication::forms() const
{
    QList<TForm*> result;
    for (const QPointer<TForm>& p : forms_) {
        if (p)
            result.append(p.data());
    }
    return result;
}

TForm* TApplication::mainForm() const
{
    if (mainForm_)
        return mainForm_.data();
    const QList<TForm*> alive = forms();
    return alive.isEmpty() ? nullptr : alive.constFirst();
}

void TApplication::setMainForm(TForm* form) { mainForm_ = form; }

void TApplication::freeForms()
{
    // A form's destructor may free other forms; take them one at a time.
    while (!forms_.isEmpty()) {
        // Taken out before the delete, so changes to forms_ made by the form's destructor cannot
        // disturb this loop.
        QPointer<TForm> form = forms_.takeLast();
        delete form.data();
    }
}

} // namespace kx
