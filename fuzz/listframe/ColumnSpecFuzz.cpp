// Column specifications of any text applied to a column of a real grid: nothing may raise,
// crash or leave the column outside what the grid can lay out.
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/widgets/Screen.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Harness {
    Harness()
    {
        frame = std::make_unique<kx::TBaseListFrame>();
        for (const char* name : {"ID", "CODE", "NAME"})
            frame->DBGridEh1->columns()->add()->setFieldName(QString::fromLatin1(name));
    }
    std::unique_ptr<kx::TBaseListFrame> frame;
};

Harness* harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    harness = new Harness;
    // Font look-up keeps caches of its own on first use; that happens here, not in a run.
    kx::TColumnEh* column = harness->frame->DBGridEh1->columns()->items(0);
    harness->frame->ApplyColumnSpec(column, QStringLiteral("AutoWidth=1;Title=选择"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int ppis[] = {96, 120, 144, 192};
    kx::Screen::setPixelsPerInchOverride(ppis[data[0] % 4]);
    kx::TDBGridColumnsEh* columns = harness->frame->DBGridEh1->columns();
    kx::TColumnEh* column = columns->items(columns->count() - 1);
    column->setWidth(64);
    const QString spec = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                           static_cast<qsizetype>(size - 1));
    harness->frame->ApplyColumnSpec(column, spec);
    // No event loop runs here: the grid's posted updates are delivered now, not piled up.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (column->width() < 0 || column->width() > 32767 || columns->count() != 3
        || column->index() < 0 || column->index() >= columns->count())
        std::abort();
    return 0;
}
