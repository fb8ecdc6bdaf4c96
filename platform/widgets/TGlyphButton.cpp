#include "platform/widgets/TGlyphButton.h"

#include "platform/components/TForm.h"
#include "platform/widgets/ApplicationException.h"

#include <QIcon>
#include <QPixmap>

namespace kx {

TGlyphButton::TGlyphButton(QWidget* parent) : QPushButton(parent)
{
    setIconSize(QSize(16, 16));
    connect(this, &QPushButton::clicked, this, &TGlyphButton::handleClick);
}

void TGlyphButton::setGlyph(const QString& resource, const QString& disabledResource)
{
    glyph_ = resource;
    disabledGlyph_ = disabledResource;
    QIcon icon;
    icon.addPixmap(QPixmap(resource), QIcon::Normal);
    if (!disabledResource.isEmpty())
        icon.addPixmap(QPixmap(disabledResource), QIcon::Disabled);
    setIcon(icon);
}

void TGlyphButton::handleClick()
{
    // Errors of the handler are handled here, so that they never unwind through the toolkit's
    // event delivery; what the handler did before stays done, and the result still goes to the
    // form.
    if (OnClick) {
        try {
            OnClick(this);
        } catch (const Exception& e) {
            handleApplicationException(e);
        }
    }
    if (modalResult_ == 0)
        return;
    if (TForm* form = parentForm(this))
        form->setModalResult(modalResult_);
}

} // namespace kx
