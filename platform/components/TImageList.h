#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include "kxplatform_export.h"

namespace kx {

// A list of small images (16 x 16 by default) addressed by index, shared by actions and menus.
class KXPLATFORM_EXPORT TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner = nullptr);

    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    QSize imageSize() const { return size_; }
    // Changing the size clears the list.
    void setImageSize(const QSize& size);

    int count() const { return images_.size(); }
    // The image at index; a null pixmap / icon for an index out of range.
    QPixmap pixmap(int index) const;
    QIcon icon(int index) const;

    // Appends an image (scaled to the list's size when it differs); returns its index.
    int add(const QPixmap& image);
    void clear();

    // Cuts a horizontal strip (a resource such as ":/kx/images/strip.png" or a file) into
    // images of the list's width and appends them; returns the number appended, 0 when the
    // strip cannot be read.
    int loadStrip(const QString& path);
    // Appends one image per file, in order; a file that cannot be read adds an empty
    // (transparent) image so that later indices stay in place. Returns the number read.
    int loadFiles(const QStringList& paths);

signals:
    void changed();

private:
    QSize size_ {16, 16};
    QList<QPixmap> images_;
};

} // namespace kx
