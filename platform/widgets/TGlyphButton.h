#pragma once

#include "platform/core/base/Event.h"

#include <QPushButton>
#include <QString>

#include "kxplatform_export.h"

namespace kx {

// A push button with a small glyph beside its caption. The glyph comes from a Qt resource
// (":/kx/glyphs/import.png" …); an optional second image is shown while the button is
// disabled. A non-zero modal result is handed to the button's form after the click handler
// has run, which closes the form when it is shown modally.
class KXPLATFORM_EXPORT TGlyphButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
public:
    explicit TGlyphButton(QWidget* parent = nullptr);

    void setGlyph(const QString& resource, const QString& disabledResource = {});
    QString glyph() const { return glyph_; }
    QString disabledGlyph() const { return disabledGlyph_; }

    int modalResult() const { return modalResult_; }
    void setModalResult(int value) { modalResult_ = value; }

    // The click handler (the design's OnClick); runs before the modal result is passed on.
    // A kx::Exception leaving it goes to handleApplicationException.
    TNotifyEvent OnClick;

private:
    void handleClick();

    QString glyph_;
    QString disabledGlyph_;
    int modalResult_ = 0;
};

} // namespace kx
