/*
 * Stores pixmaps that all have the size size_, so an index can be drawn without checking
 * dimensions. Images come in through add() or loadStrip(), which fit them to that size first, and
 * loadFiles() goes through add(). The bulk loaders block signals while they append and then emit
 * changed() once for the whole batch.
 */
#include "platform/components/TImageList.h"

#include <QPainter>

namespace kx {

TImageList::TImageList(QObject* owner) : QObject(owner) {}

void TImageList::setImageSize(const QSize& size)
{
    // Rejecting empty sizes keeps the width above zero, which the division in loadStrip() relies
    // on.
    if (size == size_ || size.isEmpty())
        return;
    size_ = size;
    images_.clear();
    emit changed();
}

QPixmap TImageList::pixmap(int index) const
{
    return index >= 0 && index < images_.size() ? images_.at(index) : QPixmap();
}

QIcon TImageList::icon(int index) const
{
    const QPixmap p = pixmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}

int TImageList::add(const QPixmap& image)
{
    QPixmap p = image;
    if (p.isNull()) {
        p = QPixmap(size_);
        p.fill(Qt::transparent);
    } else if (p.size() != size_) {
        // With a 16 x 16 list, a 32 x 16 image shrinks to 16 x 8 and is drawn at (0, 4), leaving
        // transparent bands above and below.
        p = p.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (p.size() != size_) {
            QPixmap framed(size_);
            framed.fill(Qt::transparent);
            QPainter painter(&framed);
            painter.drawPixmap((size_.width() - p.width()) / 2, (size_.height() - p.height()) / 2, p);
            painter.end();
            p = framed;
        }
    }
    images_.append(p);
    emit changed();
    return static_cast<int>(images_.size()) - 1;
}

void TImageList::clear()
{
    if (images_.isEmpty())
        return;
    images_.clear();
    emit changed();
}

int TImageList::loadStrip(const QString& path)
{
    QPixmap strip(path);
    if (strip.isNull())
        return 0;
    if (strip.height() != size_.height())
        strip = strip.scaledToHeight(size_.height(), Qt::SmoothTransformation);
    // Integer division drops an incomplete last image: a strip 40 wide at width 16 gives 2 images
    // and ignores 8 columns.
    const int n = strip.width() / size_.width();
    QSignalBlocker blocker(this);
    for (int i = 0; i < n; ++i)
        images_.append(strip.copy(i * size_.width(), 0, size_.width(), size_.height()));
    // Unblocking restores the earlier state, so signals the caller had already blocked stay
    // blocked.
    blocker.unblock();
    if (n > 0)
        emit changed();
    return n;
}

int TImageList::loadFiles(const QStringList& paths)
{
    int read = 0;
    QSignalBlocker blocker(this);
    for (const QString& path : paths) {
        const QPixmap p(path);
        if (!p.isNull())
            ++read;
        add(p);
    }
    blocker.unblock();
    if (!paths.isEmpty())
        emit changed();
    return read;
}

} // namespace kx
