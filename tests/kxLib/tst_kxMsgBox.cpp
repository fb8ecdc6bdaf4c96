/*
 * Checks how kxMsgBox picks its answer and where its text goes. An answerer is asked first, then a
 * handler, then batch mode prints to the standard streams; without these a real QMessageBox opens.
 * An unseen box returns the default button of its flags, a real one the button pressed. A real box
 * blocks the caller, so those tests start a timer beforehand that finds the box from within its
 * event loop and closes it. Handler, answerer and batch mode outlive a single call, so they are
 * reset before each test function.
 */
#include "packages/kxLib/MsgBox.h"
#include "tests/kxLib/StreamCapture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace kx;

namespace {
// A copy of what the box displayed, taken while it is open, since the test gets control back only
// after it has closed.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
};

// Waits for the message box kxMsgBox opens, notes what it shows and presses a button.
void answerNextBox(Shown& shown, QMessageBox::StandardButton press)
{
    // Has to be called before kxMsgBox, which does not return while the box is open. The timer has
    // no parent and deletes itself once it has found a box. Shown is captured by reference and
    // must live until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &shown, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that it cannot fire again and answer a later box.
        timer->stop();
        timer->deleteLater();
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.modal = box->isModal();
        // Appends to the list, so a Shown used for two boxes holds the buttons of both.
        for (QAbstractButton* b : box->buttons())
            shown.buttons << b->text();
        // The click closes the box and lets kxMsgBox return. The box must have this button, or
        // button() gives a null pointer.
        box->button(press)->click();
    });
    timer->start();
}
} // namespace

class TestKxMsgBox : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so a test that stopped
        // at a failed check leaves none of this behind. The display name and default caption are
        // not reset here; tests that need a name set it themselves.
        setMsgBoxHandler({});
        setMsgBoxAnswerer({});
        SetMsgBoxBatchMode(false);
    }

    // A box nobody sees answers with its default button, the second with MB_DEFBUTTON2.
    void unseenBoxAnswersItsDefaultButton_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(MB_OK) << int(IDOK);
        // MB_DEFBUTTON2 has no second button to choose here, so the answer stays OK. With three
        // buttons, as in the last two rows, it means the middle one: No or Retry.
        QTest::newRow("ok, second default (there is none)") << int(MB_OK | MB_DEFBUTTON2) << int(IDOK);
        QTest::newRow("yes/no") << int(MB_YESNO | MB_ICONQUESTION) << int(IDYES);
        QTest::newRow("yes/no, no default") << int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << int(IDNO);
        QTest::newRow("ok/cancel, cancel default") << int(MB_OKCANCEL | MB_DEFBUTTON2) << int(IDCANCEL);
        QTest::newRow("yes/no/cancel, no default") << int(MB_YESNOCANCEL | MB_DEFBUTTON2) << int(IDNO);
        QTest::newRow("abort/retry/ignore, retry default") << int(MB_ABORTRETRYIGNORE | MB_DEFBUTTON2) << int(IDRETRY);
    }

    void unseenBoxAnswersItsDefaultButton()
    {
        QFETCH(int, flags);
        QFETCH(int, answer);
        // The same answer is expected in three ways: from the function itself, with a handler
        // installed and in batch mode. The handler sits in its own block because it would
        // otherwise take the box before batch mode does.
        QCOMPARE(defaultMsgBoxAnswer(flags), answer);
        {
            int calls = 0;
            ScopedMsgBoxHandler scoped([&](const QString&, const QString&, int) { ++calls; });
            QCOMPARE(kxMsgBox(QStringLiteral("q"), QStringLiteral("c"), flags), answer);
            QCOMPARE(calls, 1);
        }
        SetMsgBoxBatchMode(true);
        // Keeps the printed text out of the test's own output; nothing is read from it.
        StreamCapture capOut(STDOUT_FILENO);
        StreamCapture capErr(STDERR_FILENO);
        QCOMPARE(kxMsgBox(QStringLiteral("q"), QStringLiteral("c"), flags), answer);
    }

    void answererAnswersBeforeHandlerAndBatchMode()
    {
        SetMsgBoxBatchMode(true);
        int handled = 0;
        ScopedMsgBoxHandler handler([&](const QString&, const QString&, int) { ++handled; });
        QList<std::tuple<QString, QString, int>> asked;
        QByteArray out, err;
        {
            StreamCapture capOut(STDOUT_FILENO);
            StreamCapture capErr(STDERR_FILENO);
            ScopedMsgBoxAnswerer answerer([&](const QString& t, const QString& c, int f) {
                asked.append({t, c, f});
                // The flags make No the default button, so a Yes can only have come from the
                // answerer.
                return int(IDYES);
            });
            QCOMPARE(kxMsgBox(QStringLiteral("仍要导出吗？"), QStringLiteral("凭证导出-Sun"),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
                     int(IDYES));
            // Read while the captures still exist; they end with this block.
            out = capOut.text();
            err = capErr.text();
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0], std::make_tuple(QStringLiteral("仍要导出吗？"), QStringLiteral("凭证导出-Sun"),
                                           int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)));
        QCOMPARE(handled, 0);
        QVERIFY(out.isEmpty());
        QVERIFY(err.isEmpty());
        // An answer of 0 leaves the box to the handler.
        {
            ScopedMsgBoxAnswerer passing([](const QString&, const QString&, int) { return 0; });
            // The answerer is still installed but declines, so the handler is called and the
            // default button, here Yes, is the answer.
            QCOMPARE(kxMsgBox(QStringLiteral("?"), QStringLiteral("c"), MB_YESNO), int(IDYES));
            QCOMPARE(handled, 1);
        }
        // Gone with its scope: the handler answers again, with the default button.
        QCOMPARE(kxMsgBox(QStringLiteral("?"), QStringLiteral("c"), MB_YESNO | MB_DEFBUTTON2), int(IDNO));
        QCOMPARE(handled, 2);
    }

    void handlerReceivesTextCaptionAndFlags()
    {
        QList<std::tuple<QString, QString, int>> seen;
        ScopedMsgBoxHandler scoped([&](const QString& t, const QString& c, int f) { seen.append({t, c, f}); });
        // A handler gets everything as it was passed in: the unusual "\n\r" stays, and the empty
        // caption is not replaced by the application's name.
        QCOMPARE(kxMsgBox(QStringLiteral("导入失败\n\r第二行"), QString(), 48), int(IDOK));
        QCOMPARE(kxMsgBox(QStringLiteral("x"), QStringLiteral("调用失败"), 16), int(IDOK));
        QCOMPARE(kxMsgBox(QStringLiteral("y"), QStringLiteral("c"), MB_YESNO | MB_ICONQUESTION), int(IDYES));
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0], std::make_tuple(QStringLiteral("导入失败\n\r第二行"), QString(), 48));
        QCOMPARE(seen[1], std::make_tuple(QStringLiteral("x"), QStringLiteral("调用失败"), 16));
        QCOMPARE(std::get<2>(seen[2]), MB_YESNO | MB_ICONQUESTION);
    }

    void scopedHandlerPutsThePreviousOneBack()
    {
        int outer = 0, inner = 0;
        ScopedMsgBoxHandler a([&](const QString&, const QString&, int) { ++outer; });
        {
            ScopedMsgBoxHandler b([&](const QString&, const QString&, int) { ++inner; });
            // Only the inner handler may count this call, and only the outer one the next. If both
            // were called, outer would end at 2.
            kxMsgBox(QStringLiteral("1"));
        }
        kxMsgBox(QStringLiteral("2"));
        QCOMPARE(inner, 1);
        QCOMPARE(outer, 1);
    }

    void batchModePrintsPlainToStdoutOthersToStderr()
    {
        SetMsgBoxBatchMode(true);
        QApplication::setApplicationDisplayName(QStringLiteral("kxhost"));
        QByteArray out, err;
        {
            StreamCapture capOut(STDOUT_FILENO);
            StreamCapture capErr(STDERR_FILENO);
            // A box with flags 0 goes to stdout, those with 48 and 16 to stderr. Each prints as
            // caption, colon, blank, text and newline, and the line break inside a text is kept.
            // The third has no caption, so the display name "kxhost" stands in for it.
            kxMsgBox(QStringLiteral("导入完成"), QStringLiteral("提示"), 0);
            kxMsgBox(QStringLiteral("行一\r\n行二"), QStringLiteral("凭证导出-Sun"), 48);
            kxMsgBox(QStringLiteral("坏了"), QString(), 16);
            out = capOut.text();
            err = capErr.text();
        }
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("提示: 导入完成\n"));
        QCOMPARE(QString::fromUtf8(err),
                 QStringLiteral("凭证导出-Sun: 行一\r\n行二\nkxhost: 坏了\n"));
    }

    void handlerTakesPrecedenceOverBatchMode()
    {
        SetMsgBoxBatchMode(true);
        int calls = 0;
        ScopedMsgBoxHandler scoped([&](const QString&, const QString&, int) { ++calls; });
        QByteArray err;
        {
            StreamCapture capErr(STDERR_FILENO);
            // Flags of 16 would print to stderr in batch mode, which is why that is the stream
            // watched here.
            kxMsgBox(QStringLiteral("x"), QStringLiteral("c"), 16);
            err = capErr.text();
        }
        QCOMPARE(calls, 1);
        QVERIFY(err.isEmpty());
    }

    void realBoxShowsIconCaptionAndText_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("icon");
        QTest::newRow("plain") << 0 << int(QMessageBox::NoIcon);
        QTest::newRow("error") << 16 << int(QMessageBox::Critical);
        QTest::newRow("warning") << 48 << int(QMessageBox::Warning);
        QTest::newRow("information") << 64 << int(QMessageBox::Information);
    }

    void realBoxShowsIconCaptionAndText()
    {
        QFETCH(int, flags);
        QFETCH(int, icon);
        Shown shown;
        answerNextBox(shown, QMessageBox::Ok);
        // The box shows the "\r\n" as a plain "\n" and keeps the <b> characters as they were
        // passed.
        const int answer = kxMsgBox(QStringLiteral("文件不存在：\r\na.xlsx <b>不是HTML</b>"),
                                    QStringLiteral("凭证导出-Sun"), flags);
        QCOMPARE(answer, int(IDOK));
        QCOMPARE(shown.title, QStringLiteral("凭证导出-Sun"));
        QCOMPARE(shown.text, QStringLiteral("文件不存在：\na.xlsx <b>不是HTML</b>"));
        QCOMPARE(int(shown.icon), icon);
        QCOMPARE(shown.buttons.size(), 1);
        QVERIFY(shown.modal);
    }

    void realBoxWithEmptyCaptionShowsApplicationName()
    {
        QApplication::setApplicationDisplayName(QStringLiteral("凭证助手"));
        Shown shown;
        answerNextBox(shown, QMessageBox::Ok);
        // An empty caption falls back to the display name, but a title given to
        // SetDefaultMsgBoxCaption goes before it.
        kxMsgBox(QStringLiteral("t"), QString(), 0);
        QCOMPARE(shown.title, QStringLiteral("凭证助手"));
        QCOMPARE(DefaultMsgBoxCaption(), QStringLiteral("凭证助手"));

        // A title set for the boxes wins, and a real box shows it.
        SetDefaultMsgBoxCaption(QStringLiteral("凭证导出-Sun"));
        answerNextBox(shown, QMessageBox::Ok);
        kxMsgBox(QStringLiteral("t"), QString(), MB_ICONERROR);
        QCOMPARE(shown.title, QStringLiteral("凭证导出-Sun"));
        // Setting an empty title brings the display name back, and also keeps the title from
        // reaching later tests, as init does not clear it.
        SetDefaultMsgBoxCaption(QString());
        QCOMPARE(DefaultMsgBoxCaption(), QStringLiteral("凭证助手"));
    }

    void realBoxReturnsThePressedButton()
    {
        Shown shown;
        answerNextBox(shown, QMessageBox::No);
        QCOMPARE(kxMsgBox(QStringLiteral("继续？"), QStringLiteral("c"), MB_YESNO | MB_ICONQUESTION), int(IDNO));
        // Checked before the second box, because answerNextBox adds that box's buttons to the same
        // list.
        QCOMPARE(shown.buttons.size(), 2);
        QCOMPARE(int(shown.icon), int(QMessageBox::Question));

        answerNextBox(shown, QMessageBox::Cancel);
        QCOMPARE(kxMsgBox(QStringLiteral("?"), QStringLiteral("c"), MB_OKCANCEL), int(IDCANCEL));
    }

    // Enter presses the default button: the first, or the second with MB_DEFBUTTON2.
    void realBoxEnterPressesTheDefaultButton_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes default") << int(MB_YESNO | MB_ICONQUESTION) << int(IDYES);
        QTest::newRow("no default") << int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << int(IDNO);
        QTest::newRow("cancel default") << int(MB_OKCANCEL | MB_DEFBUTTON2) << int(IDCANCEL);
    }

    void realBoxEnterPressesTheDefaultButton()
    {
        QFETCH(int, flags);
        QFETCH(int, answer);
        QString defaultText;
        // Does not use answerNextBox, which clicks a button the test names. Here a Return key goes
        // to the box itself, so the box's own default decides the answer.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &defaultText] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer->stop();
            timer->deleteLater();
            // Noted so that the check at the end can show that the box had a default button set
            // when Return was pressed.
            if (box->defaultButton())
                defaultText = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer->start();
        QCOMPARE(kxMsgBox(QStringLiteral("有 10 行没有对应的Sun科目"), QStringLiteral("c"), flags), answer);
        QVERIFY(!defaultText.isEmpty());
    }
};

// Provides main with a QApplication, which the real boxes need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKxMsgBox)
#include "tst_kxMsgBox.moc"
