// The plug-in as a host sees it: loaded with dlopen, its one C export called.
#include "FakeSession.h"

#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

using namespace kx;

namespace {
using EntryProc = QObject* (*)(const char16_t*, std::int32_t, std::int32_t*);
}

// Loads the shared library once in initTestCase and keeps the address of its export in entry_ for
// the tests that follow. Each of those builds its own TApplication before calling entry_, and
// either deletes the returned window itself or leaves that to the application's destructor.
class PluginEntryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nullStatus();
    void statusSetToZero();
    void argumentsHaveNoEffect();
    void twoCallsTwoWindows();
    void applicationFreesWindows();

private:
    EntryProc entry_ = nullptr;
    QTemporaryDir dir_;
};

// A failed check in this function makes QtTest skip the other tests, so none of them calls entry_
// while it is still null.
void PluginEntryTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    IniFilename = dir_.filePath(QStringLiteral("kxhost.ini"));
    SetBackOfficeSession(std::make_unique<test::FakeSession>());
    const QString path = QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("libkxExportToSun.so"));
    // RTLD_NOW resolves functions at load, so a missing symbol fails here rather than at a later
    // call.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    entry_ = reinterpret_cast<EntryProc>(dlsym(handle, "ExpVouchersToSun"));
    QVERIFY(entry_);
}

void PluginEntryTest::nullStatus()
{
    TApplication app;
    QObject* w = entry_(u"x", 0, nullptr);
    QVERIFY(w);
    auto* form = qobject_cast<TForm*>(w);
    QVERIFY(form);
    QCOMPARE(form->caption(), QStringLiteral("凭证导出-Sun"));
    QCOMPARE(form->objectName(), QStringLiteral("FrmExpVouchersToSun"));
    QVERIFY(!form->isVisible());
    QVERIFY(app.ownsForm(form));
    delete form;
}

void PluginEntryTest::statusSetToZero()
{
    TApplication app;
    // Starts at a value other than 0, so the 0 checked below can only have been written by the
    // call.
    std::int32_t status = 77;
    QObject* w = entry_(nullptr, -5, &status);
    QVERIFY(w);
    QCOMPARE(status, 0);
    delete w;
}

void PluginEntryTest::argumentsHaveNoEffect()
{
    TApplication app;
    std::int32_t s1 = 1, s2 = 2;
    auto* a = qobject_cast<TForm*>(entry_(u"任意文本", 2147483647, &s1));
    // Written as a subtraction because 2147483648 does not fit a 32-bit int; the result is the
    // smallest std::int32_t.
    auto* b = qobject_cast<TForm*>(entry_(u"", -2147483647 - 1, &s2));
    QVERIFY(a && b);
    QCOMPARE(a->caption(), b->caption());
    QCOMPARE(a->outerWidth(), b->outerWidth());
    QCOMPARE(a->findChildren<QWidget*>().size(), b->findChildren<QWidget*>().size());
    QCOMPARE(s1, 0);
    QCOMPARE(s2, 0);
    delete a;
    delete b;
}

void PluginEntryTest::twoCallsTwoWindows()
{
    TApplication app;
    QObject* a = entry_(nullptr, 0, nullptr);
    QObject* b = entry_(nullptr, 0, nullptr);
    QVERIFY(a && b && a != b);
    QCOMPARE(app.formCount(), 2);
    delete a;
    QCOMPARE(app.formCount(), 1);
    delete b;
}

void PluginEntryTest::applicationFreesWindows()
{
    // QPointer turns null when its object is destroyed, so it can still be tested after the inner
    // scope has ended the application's life.
    QPointer<QObject> w;
    {
        TApplication app;
        w = entry_(nullptr, 0, nullptr);
        QVERIFY(w);
    }
    QVERIFY(w.isNull());
}

QTEST_MAIN(PluginEntryTest)
#include "tst_plugin_entry.moc"
