// The encoder component (TvelBladeEncDLL): one encode at a time through the
// worker it makes, the versions of the library that worker loaded, the events
// handed over to the window's thread, and cancelling and closing during an
// encode.

#include "EncoderTestSupport.h"
#include "TestAudio.h"
#include "encoder/HandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest>
#include <exception>

namespace {

// Holds back the worker's next hand-over to the window's thread, as a window
// busy elsewhere would leave it queued: once armed, the next call a worker
// posts is taken out of the queue (held() is true then, and the worker waits
// for it). release() queues it again, to be delivered after whatever the test
// did meanwhile, unless its receiver is gone by then.
class HandOverHold : public QObject
{
public:
    HandOverHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~HandOverHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    void arm() { m_armed = true; }
    bool held() const { return m_held; }
    void release()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, "deliver", Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_armed || m_held || event->type() != QEvent::MetaCall || !qobject_cast<HandOver *>(watched))
            return false;
        m_held = true;
        m_receiver = watched;
        return true;
    }

private:
    bool m_armed = false;
    bool m_held = false;
    QPointer<QObject> m_receiver;
};

} // namespace

class TestTvelBladeEncDLL : public QObject, protected EncoderFixture
{
    Q_OBJECT

private slots:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    // The versions of the current worker's library.
    void componentVersionsAndLoadState();
    void missingLibraryThenRetry();

    // Running encodes.
    void threadedEventsOnMainThread();
    void failureWithoutHandlerIsLogged();
    void cancelDuringEncode_data();
    void cancelDuringEncode();
    void secondExecuteWhileBusyDoesNothing();
    void executeFromEncodeEnd_data();
    void executeFromEncodeEnd();
    void closingDuringEncode_data();
    void closingDuringEncode();
};

void TestTvelBladeEncDLL::componentVersionsAndLoadState()
{
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    fake.configure(encoderScript());
    const QString in = path(QStringLiteral("in.raw"));
    QVERIFY(writeBytes(in, QByteArray(5000, '\x02')));

    auto encoder = component(fake.location(), true, in, path(QStringLiteral("out.mp3")));
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("N/A"));
    QCOMPARE(encoder->GetEngineVersion(), QStringLiteral("N/A"));
    QVERIFY(!encoder->GetLoadDLL());
    encoder->SetLoadDLL(true); // no worker yet: nothing happens
    QVERIFY(!encoder->GetLoadDLL());
    QVERIFY(!encoder->currentWorker());
    QVERIFY(encoder->setProperty("DLLVersion", QStringLiteral("1.0")));
    QCOMPARE(encoder->property("DLLVersion").toString(), QStringLiteral("N/A"));

    QVERIFY(encoder->setProperty("BladeOptions", QVariant::fromValue(BladeOptionSet{boCRC, boOriginal})));
    QCOMPARE(encoder->getBladeOptions().bits(), quint16(0x0042));
    QCOMPARE(BladeOptionSet::fromBits(0xffff).bits(), quint16(0x01ff));

    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The finished worker stays current, so its versions stay readable.
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("9.12"));
    QCOMPARE(encoder->property("EngineVersion").toString(), QStringLiteral("7.3"));
    QVERIFY(encoder->property("DLLLoaded").toBool());
    QString thrown;
    try {
        encoder->SetLoadDLL(true);
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, QStringLiteral("DLL Already Lodaed!"));
    encoder->SetLoadDLL(false);
    QVERIFY(!encoder->GetLoadDLL());
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("N/A"));
    encoder->SetLoadDLL(true);
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("9.12"));
}

void TestTvelBladeEncDLL::missingLibraryThenRetry()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!in.isEmpty());
    const QString missing = path(QStringLiteral("lib"));
    auto encoder = component(missing, true, in, path(QStringLiteral("out.mp3")));
    EventRecorder events;
    events.attach(*encoder);

    QString thrown;
    try {
        encoder->Execute();
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, QStringLiteral("Unable to load BLade DLL :") + missing + QStringLiteral("/BLADEENC.DLL"));
    QVERIFY(!encoder->isBusy());
    QVERIFY(!encoder->currentWorker());
    QVERIFY(events.events.isEmpty());

    // The library is put in place: the next Execute tries again.
    QVERIFY(QDir().mkpath(missing));
    QVERIFY(QFile::link(binDir() + QStringLiteral("/BLADEENC.DLL"), missing + QStringLiteral("/BLADEENC.DLL")));
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(events.count(QStringLiteral("end")), 1);
}

void TestTvelBladeEncDLL::threadedEventsOnMainThread()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    EventRecorder events;
    events.attach(*encoder);
    bool workerWaited = true;
    const EncodeProgressHandler record = encoder->getEncodeProgress();
    TvelBladeEncDLL *owner = encoder.get();
    encoder->setEncodeProgress([&, owner](QObject *sender, const QString &name, int percent) {
        record(sender, name, percent);
        // The worker waits for each handler, and names itself as Sender.
        workerWaited = workerWaited && sender == owner->currentWorker() && owner->currentWorker()->isRunning();
    });

    encoder->Execute();
    QVERIFY(encoder->isBusy());
    QVERIFY(events.events.isEmpty()); // nothing runs before this thread's event loop does
    QString failure;
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), WaitMs);
    QVERIFY2(events.failure.isEmpty(), qPrintable(events.failure));

    QVERIFY(events.allOnMainThread);
    QVERIFY(workerWaited);
    QVERIFY(events.busyDuringProgress);
    QVERIFY(events.idleAtEnd); // the end notice came before EncodeEnd
    QCOMPARE(events.events.first(), QStringLiteral("start"));
    QCOMPARE(events.events.last(), QStringLiteral("end"));
    QVERIFY(events.count(QStringLiteral("progress")) >= 5);
    QCOMPARE(events.count(QStringLiteral("progress")), events.events.size() - 2);
    for (int i = 1; i < events.percents.size(); ++i)
        QVERIFY(events.percents[i] > events.percents[i - 1]);
    QCOMPARE(events.percents.last(), 100);
    QCOMPARE(events.fileNameIn, in);
    QCOMPARE(events.fileNameOut, out);
    QCOMPARE(qint64(events.fileSize), QFileInfo(out).size());
    QVERIFY(events.fileSize > 0);
    QVERIFY(QFile::exists(in));
}

void TestTvelBladeEncDLL::failureWithoutHandlerIsLogged()
{
    const QString in = path(QStringLiteral("missing.wav"));
    auto encoder = component(QString(), true, in, path(QStringLiteral("out.mp3")));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Error Reading Input File : ") + in + '!'));
    EventRecorder events; // not attached: no EncodeFailed handler
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY(!encoder->isBusy());
}

void TestTvelBladeEncDLL::cancelDuringEncode_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestTvelBladeEncDLL::cancelDuringEncode()
{
    QFETCH(bool, threaded);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), threaded, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    const EncodeProgressHandler record = encoder->getEncodeProgress();
    TvelBladeEncDLL *owner = encoder.get();
    encoder->setEncodeProgress([record, owner](QObject *s, const QString &i, int p) {
        record(s, i, p);
        if (p >= 30)
            owner->TerminateCurrent(); // Cancel Encoding
    });
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The chunk that saw the request is the last; the stream is flushed and EncodeEnd raised.
    QCOMPARE(events.events.last(), QStringLiteral("end"));
    QVERIFY(events.percents.last() >= 30);
    QVERIFY(events.percents.last() < 100);
    QCOMPARE(events.percents.size() - 1, events.percents.indexOf(events.percents.last()));
    QVERIFY(events.percents[events.percents.size() - 2] < 30);
    // A cancelled encode leaves no MP3 (a later run would take a partial one
    // for whole), says so with a size of -1, and keeps its input.
    QCOMPARE(qint64(events.fileSize), qint64(-1));
    QVERIFY(!QFile::exists(out));
    QVERIFY(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("mp3")).isEmpty());
    QVERIFY(QFile::exists(in));
    QVERIFY(!encoder->isBusy());
}

void TestTvelBladeEncDLL::secondExecuteWhileBusyDoesNothing()
{
    const QString first = tone(QStringLiteral("first.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0);
    const QString second = tone(QStringLiteral("second.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto encoder = component(QString(), true, first, path(QStringLiteral("first.mp3")));
    EventRecorder events;
    events.attach(*encoder);

    encoder->Execute();
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    encoder->setFileIn(second);
    encoder->setFileOut(path(QStringLiteral("second.mp3")));
    encoder->Execute(); // ignored: busy
    QCOMPARE(encoder->currentWorker(), worker.data());
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), WaitMs);
    QCOMPARE(events.count(QStringLiteral("start")), 1);
    QCOMPARE(events.fileNameIn, first);
    QVERIFY(!QFile::exists(path(QStringLiteral("second.mp3"))));

    // The settings written meanwhile serve the next Execute.
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(events.fileNameIn, second);
    QVERIFY(QFile::exists(path(QStringLiteral("second.mp3"))));
    // The replaced worker is released once its thread has finished.
    QTRY_VERIFY(worker.isNull());
}

void TestTvelBladeEncDLL::executeFromEncodeEnd_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestTvelBladeEncDLL::executeFromEncodeEnd()
{
    QFETCH(bool, threaded);
    QStringList inputs;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        inputs << tone(QString::fromLatin1(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.6);
        QVERIFY(!inputs.last().isEmpty());
    }
    auto encoder = component(QString(), threaded, inputs[0], path(QStringLiteral("a.mp3")));
    TvelBladeEncDLL *owner = encoder.get();
    QStringList order;
    QList<QPointer<TvelBladeEncDLLThread>> workers;
    bool newWorkerEachTime = true;
    encoder->setEncodeStart([&, owner](QObject *sender, const QString &in, const QString &) {
        order << QStringLiteral("start ") + QFileInfo(in).fileName();
        // The previous worker is still alive here (it made this one inside its EncodeEnd).
        newWorkerEachTime = newWorkerEachTime && sender == owner->currentWorker() &&
                            (workers.isEmpty() || workers.last().data() != sender);
        workers << QPointer<TvelBladeEncDLLThread>(qobject_cast<TvelBladeEncDLLThread *>(sender));
    });
    encoder->setEncodeEnd([&, owner](QObject *, const QString &in, qint32) {
        order << QStringLiteral("end ") + QFileInfo(in).fileName();
        // The queue driver starts the next track from here.
        const int next = int(inputs.indexOf(in)) + 1;
        if (next < inputs.size()) {
            owner->setFileIn(inputs[next]);
            owner->setFileOut(path(QFileInfo(inputs[next]).completeBaseName() + QStringLiteral(".mp3")));
            owner->Execute();
        }
    });
    encoder->Execute();
    if (threaded)
        QTRY_VERIFY_WITH_TIMEOUT(order.size() == 6, WaitMs);
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("start a.wav,end a.wav,start b.wav,end b.wav,start "
                                                          "c.wav,end c.wav"));
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        QVERIFY(TestAudio::decodeMp3(path(QString::fromLatin1(name))).ok);
    QCOMPARE(workers.size(), 3);
    QVERIFY(newWorkerEachTime);
    QVERIFY(workers[2]);
    QTRY_VERIFY_WITH_TIMEOUT(!encoder->isBusy() && workers[2]->isRunning() == false, WaitMs);
    // The replaced workers are released once they have finished; the last stays current.
    QTRY_VERIFY(workers[0].isNull() && workers[1].isNull());
    QCOMPARE(encoder->currentWorker(), workers[2].data());
}

void TestTvelBladeEncDLL::closingDuringEncode_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("viaShutdown");

    // The worker waits for the window's thread at EncodeStart; the component goes.
    QTest::newRow("EncodeStart pending, destroyed") << "start" << false;
    // The worker waits with a progress event while the window closes.
    QTest::newRow("progress pending, destroyed") << "progress" << false;
    QTest::newRow("progress pending, Shutdown") << "progress" << true;
    // The window closes from inside a handler (a nested event loop).
    QTest::newRow("Shutdown inside a progress handler") << "inside" << true;
}

void TestTvelBladeEncDLL::closingDuringEncode()
{
    QFETCH(QString, when);
    QFETCH(bool, viaShutdown);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4.0);
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    TvelBladeEncDLL *owner = encoder.get();
    HandOverHold hold;
    if (when == QLatin1String("inside")) {
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        encoder->setEncodeProgress([record, owner](QObject *s, const QString &i, int p) {
            record(s, i, p);
            owner->Shutdown();
        });
    }
    if (when == QLatin1String("progress")) {
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        encoder->setEncodeProgress([record, &hold](QObject *s, const QString &i, int p) {
            record(s, i, p);
            hold.arm();
        });
    }

    encoder->Execute();
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    if (when != QLatin1String("start"))
        QTRY_VERIFY_WITH_TIMEOUT(events.count(QStringLiteral("progress")) >= 1, WaitMs);
    if (when == QLatin1String("progress")) {
        // The worker encodes its next chunk and waits to report it.
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), WaitMs);
    }
    const QStringList seen = events.events;

    if (viaShutdown) {
        encoder->Shutdown();
        QVERIFY(worker->isFinished());
        encoder->Execute(); // a closed component starts nothing
        QCOMPARE(encoder->currentWorker(), worker.data());
    } else {
        encoder.reset();
        QVERIFY(worker.isNull());
    }
    // Nothing more reaches the handlers, whatever was still queued: the
    // worker has been joined, so everything it handed over is in the queue.
    hold.release();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(events.events, seen);
    QVERIFY(!events.events.contains(QLatin1String("end")));
    QCOMPARE(fileHash(in), inputBefore); // a stopped encode never deletes its input
    if (when == QLatin1String("start"))
        QVERIFY(!QFile::exists(out));
}
QTEST_GUILESS_MAIN(TestTvelBladeEncDLL)
#include "tst_tvelbladeencdll.moc"
