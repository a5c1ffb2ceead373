// The details panel against real track lists: what it shows for a track,
// what it caches in the record, its editable state, the write-back of its four
// boxes, bit-rate picks for the selected tracks, and the browse buttons with a
// scripted chooser in place of the dialogs.
#include "ChunkFile.h"
#include "app/TrackDetailsPanel.h"
#include "audio/TvelWAVEInfo.h"
#include "tracks/TrackLists.h"
#include "widgets/FileNameEdit.h"
#include "widgets/FolderEdit.h"

#include "TestAudio.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A PCM WAV header whose "data" chunk declares dataBytes without holding them:
// the panel only ever has the header read.
bool writeWav(const QString &path, quint32 sampleRate, quint16 channels, quint16 bits, quint32 dataBytes)
{
    const quint32 blockAlign = quint32(channels * bits / 8);
    return TestAudio::ChunkFile::riff().fmt(sampleRate, sampleRate * blockAlign).data(dataBytes, 0).write(path);
}

TrackPtr trackAt(const QString &path, qint32 bitRate = 128)
{
    TrackPtr track = MakeTrackFromFile(path);
    track->EncodeBitRate = bitRate;
    return track;
}

QString field(const TfileInfo &track, const QString &name)
{
    if (name == QLatin1String("InputFileName"))
        return track.InputFileName();
    if (name == QLatin1String("InputPathName"))
        return track.InputPathName();
    if (name == QLatin1String("OutputFileName"))
        return track.OutputFileName();
    if (name == QLatin1String("OutputPathName"))
        return track.OutputPathName;
    qFatal("unknown field");
    return QString();
}

const char *const boxNames[] = {"fledtWAVFile", "diredtWAVFile", "fledtMP3File", "diredtMP3File"};
const char *const staticTextNames[] = {"stxtWAVSample", "stxtWAVSize", "stxtWAVLength", "stxtMP3Size", "stxtMP3Length"};

// Everything the panel shows, to compare before and after an operation.
QStringList panelState(const TrackDetailsPanel &panel)
{
    QStringList state;
    for (const char *name : boxNames)
        state << panel.findChild<QWidget *>(QLatin1String(name))->findChild<QLineEdit *>()->text();
    for (const char *name : staticTextNames)
        state << panel.findChild<QLabel *>(QLatin1String(name))->text();
    state << QString::number(panel.bitRateBox()->currentIndex()) << panel.waveInfo()->getFileName();
    return state;
}

QStringList recordState(const TfileInfo &t)
{
    return {t.FullName(),
            t.InputFileName(),
            t.InputPathName(),
            t.OutputFileName(),
            t.OutputPathName,
            QString::number(t.InputFileSize),
            QString::number(t.OutputFileSize),
            QString::number(t.EncodeBitRate)};
}

// The panel on its own, with the lists of a main window and a tab the test turns.
struct Fixture
{
    TrackLists lists;
    TrackList *active = nullptr;
    TrackDetailsPanel panel{[this] { return active; }};

    Fixture() : active(lists.Holding()) {}

    TrackList *list(const QString &name) const
    {
        if (name == QLatin1String("Queue"))
            return lists.Queue();
        if (name == QLatin1String("Done"))
            return lists.Done();
        return lists.Holding();
    }
    TrackList *add(const QString &listName, TrackPtr track)
    {
        TrackList *l = list(listName);
        l->add(std::move(track));
        return l;
    }
    // What the main window does for a click on a list.
    void click(TrackList *l, int index)
    {
        active = l;
        l->setCurrentIndex(index);
        panel.SetTrackDetailsEditable(l == lists.Holding());
        panel.ShowTrackDetails(l, l->currentIndex());
    }
    QLabel *text(const char *name) const { return panel.findChild<QLabel *>(QLatin1String(name)); }
    QWidget *box(const char *name) const { return panel.findChild<QWidget *>(QLatin1String(name)); }
    QLineEdit *line(const char *name) const { return box(name)->findChild<QLineEdit *>(); }
    QString shown(const char *name) const { return text(name)->text(); }
};

} // namespace

class TestTrackDetails : public QObject
{
    Q_OBJECT

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString tenSecondWav() const { return path(QStringLiteral("ten.wav")); }
    QString aiff() const { return path(QStringLiteral("take.aif")); }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(writeWav(tenSecondWav(), 44100, 2, 16, 1764000));
        QVERIFY(writeWav(path(QStringLiteral("mono.wav")), 22050, 1, 8, 66150));
        // Written by libsndfile, as a real one: 16 bits, 22.05 kHz, mono, 3 s.
        QVERIFY(TestAudio::writeTone(aiff(), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, 3.0, 440.0));
    }

    void controlsAtStart()
    {
        Fixture f;
        const QPalette app = QApplication::palette();
        for (const char *name : boxNames) {
            QVERIFY2(f.box(name), name);
            QVERIFY(f.line(name)->text().isEmpty());
            QVERIFY(f.box(name)->isEnabled());
            QCOMPARE(f.line(name)->palette().color(QPalette::Base), app.color(QPalette::Base));
        }
        QVERIFY(qobject_cast<FileNameEdit *>(f.box("fledtWAVFile")));
        QVERIFY(qobject_cast<FolderEdit *>(f.box("diredtWAVFile")));
        QVERIFY(qobject_cast<FileNameEdit *>(f.box("fledtMP3File")));
        QVERIFY(qobject_cast<FolderEdit *>(f.box("diredtMP3File")));
        for (const char *name : staticTextNames) {
            QLabel *text = f.text(name);
            QVERIFY2(text, name);
            QCOMPARE(text->text(), QStringLiteral("0"));
            QVERIFY(text->alignment() & Qt::AlignRight);
            QCOMPARE(text->frameShadow(), QFrame::Sunken);
            QVERIFY(text->frameShape() != QFrame::NoFrame);
        }

        QComboBox *rates = f.panel.bitRateBox();
        QCOMPARE(rates->objectName(), QStringLiteral("cbxMP3BitRate"));
        QVERIFY(!rates->isEditable());
        QStringList items;
        for (int i = 0; i < rates->count(); ++i)
            items << rates->itemText(i);
        QCOMPARE(items, QStringList({"032", "040", "048", "056", "064", "080", "096", "112", "128", "160", "192", "224",
                                     "256", "320"}));
        QCOMPARE(rates->currentIndex(), -1);

        QCOMPARE(f.panel.findChild<QGroupBox *>("grpbxWAVInfo")->title(), QStringLiteral("Input File Info"));
        QCOMPARE(f.panel.findChild<QGroupBox *>("grpbxMP3Info")->title(), QStringLiteral("MP3 Info"));
        QCOMPARE(f.panel.waveInfo()->getMP3EncRate(), 128);
    }

    void captionsAndHints_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("hint");
        QTest::newRow("wav name") << "lblWAVName"
                                  << "File:"
                                  << "fledtWAVFile"
                                  << "Input File To Be Encoded";
        QTest::newRow("wav folder") << "lblWAVLocation"
                                    << "Location:"
                                    << "diredtWAVFile"
                                    << "Directory of Input File";
        QTest::newRow("wav sample") << "lblWAVSampleRate"
                                    << "Sample:"
                                    << "stxtWAVSample"
                                    << "Sample Size";
        QTest::newRow("wav size") << "lblWAVSize"
                                  << "Size:"
                                  << "stxtWAVSize"
                                  << "File Size";
        QTest::newRow("wav length") << "lblWAVLength"
                                    << "Length:"
                                    << "stxtWAVLength"
                                    << "Length Of WAV File";
        QTest::newRow("wav secs") << "lblWAVSecs"
                                  << "secs."
                                  << ""
                                  << "";
        QTest::newRow("mp3 name") << "lblMP3Name"
                                  << "File:"
                                  << "fledtMP3File"
                                  << "MP3 File Name";
        QTest::newRow("mp3 folder") << "lblMP3Location"
                                    << "Location:"
                                    << "diredtMP3File"
                                    << "Directory To Save MP3 File";
        QTest::newRow("mp3 rate") << "lblMP3BitRate"
                                  << "BitRate:"
                                  << "cbxMP3BitRate"
                                  << "Encoder Bit Rate For This MP3";
        QTest::newRow("mp3 size") << "lblMP3Size"
                                  << "Size:"
                                  << "stxtMP3Size"
                                  << "MP3 File Size";
        QTest::newRow("mp3 length") << "lblMP3Length"
                                    << "Length:"
                                    << "stxtMP3Length"
                                    << "Mp3 Length";
        QTest::newRow("mp3 secs") << "lblMP3Secs"
                                  << "secs."
                                  << ""
                                  << "";
    }

    void captionsAndHints()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, control);
        QFETCH(QString, hint);
        Fixture f;
        QLabel *lbl = f.panel.findChild<QLabel *>(label);
        QVERIFY(lbl);
        QCOMPARE(lbl->text(), caption);
        if (control.isEmpty())
            return;
        QWidget *widget = f.panel.findChild<QWidget *>(control);
        QVERIFY(widget);
        // A hint without "|" is both the tooltip and the status-bar text, also on the box's inner line.
        QList<QWidget *> carriers = widget->findChildren<QWidget *>();
        carriers << widget;
        for (QWidget *w : carriers) {
            QCOMPARE(w->toolTip(), hint);
            QCOMPARE(w->statusTip(), hint);
        }
    }

    void browseDialogSetUp_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("input") << "fledtWAVFile" << false << QStringList({"WAV files (*.wav)", "AIFF Files (*.aif)"})
                               << "wav";
        QTest::newRow("mp3") << "fledtMP3File" << true << QStringList({"MP3 files (*.mp3)"}) << "mp3";
    }

    void browseDialogSetUp()
    {
        QFETCH(QString, box);
        QFETCH(bool, save);
        QFETCH(QStringList, filters);
        QFETCH(QString, suffix);
        Fixture f;
        auto *edit = f.panel.findChild<FileNameEdit *>(box);
        QVERIFY(edit);
        const FileNameEdit::Request request = edit->request();
        QCOMPARE(request.kind == FileNameEdit::DialogKind::Save, save);
        QCOMPARE(request.filter, filters.join(";;"));
        QCOMPARE(request.defaultSuffix, suffix);

        // The real chooser's dialog, set up but never shown.
        QFileDialog dialog;
        FileNameEdit::prepareDialog(dialog, request);
        QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog.fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog.nameFilters(), filters);
        QCOMPARE(dialog.defaultSuffix(), suffix);
    }

    void qtFilter_data()
    {
        QTest::addColumn<QString>("pipe");
        QTest::addColumn<QString>("qt");
        QTest::newRow("described patterns") << "WAV files (*.wav)|*.wav|AIFF Files (*.aif)|*.aif"
                                            << "WAV files (*.wav);;AIFF Files (*.aif)";
        QTest::newRow("bare description") << "Text|*.txt"
                                          << "Text (*.txt)";
        QTest::newRow("pattern list") << "Audio|*.wav;*.aif"
                                      << "Audio (*.wav *.aif)";
    }

    void qtFilter()
    {
        QFETCH(QString, pipe);
        QFETCH(QString, qt);
        QCOMPARE(FileNameEdit::qtFilter(pipe), qt);
    }

    void editableState_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<bool>("editable");
        QTest::newRow("Holding") << "Holding" << true;
        QTest::newRow("Queue") << "Queue" << false;
        QTest::newRow("Done") << "Done" << false;
    }

    void editableState()
    {
        QFETCH(QString, listName);
        QFETCH(bool, editable);
        Fixture f;
        TrackList *l = f.add(listName, trackAt(tenSecondWav()));
        // Start from the other state, so the show has something to change.
        f.panel.SetTrackDetailsEditable(!editable);
        const QColor rateBase = f.panel.bitRateBox()->palette().color(QPalette::Base);

        f.click(l, 0);

        const QColor expected = QApplication::palette().color(editable ? QPalette::Base : QPalette::Button);
        QVERIFY(QApplication::palette().color(QPalette::Base) != QApplication::palette().color(QPalette::Button));
        for (const char *name : boxNames) {
            QCOMPARE(f.box(name)->isEnabled(), editable);
            QCOMPARE(f.line(name)->isEnabled(), editable);
            QCOMPARE(f.box(name)->palette().color(QPalette::Base), expected);
            QCOMPARE(f.line(name)->palette().color(QPalette::Base), expected);
        }
        QVERIFY(f.panel.bitRateBox()->isEnabled());
        QCOMPARE(f.panel.bitRateBox()->palette().color(QPalette::Base), rateBase);
        for (const char *name : staticTextNames)
            QVERIFY(f.text(name)->isEnabled());
        QCOMPARE(f.line("fledtWAVFile")->text(), QStringLiteral("ten.wav"));
    }

    void showsWaveFacts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<QStringList>("figures"); // sample, size, length, MP3 size, MP3 length
        QTest::addColumn<QString>("rateText");
        QTest::newRow("44.1 kHz stereo 10 s at 128")
            << "ten.wav" << 128 << QStringList({"44100", "1764000", "10", "160", "10"}) << "128";
        QTest::newRow("22.05 kHz mono 3 s at 32")
            << "mono.wav" << 32 << QStringList({"22050", "66150", "3", "12", "3"}) << "032";
    }

    void showsWaveFacts()
    {
        QFETCH(QString, file);
        QFETCH(int, bitRate);
        QFETCH(QStringList, figures);
        QFETCH(QString, rateText);
        Fixture f;
        TrackList *l = f.add("Holding", trackAt(path(file), bitRate));
        TfileInfo *track = l->at(0);
        const TfileInfo before = *track;

        f.click(l, 0);

        const QStringList shown{f.shown("stxtWAVSample"), f.shown("stxtWAVSize"), f.shown("stxtWAVLength"),
                                f.shown("stxtMP3Size"), f.shown("stxtMP3Length")};
        QCOMPARE(shown, figures);
        QCOMPARE(f.line("fledtWAVFile")->text(), file);
        QCOMPARE(f.line("diredtWAVFile")->text(), m_dir->path() + '/');
        QCOMPARE(f.line("fledtMP3File")->text(), QFileInfo(file).completeBaseName() + ".mp3");
        QCOMPARE(f.line("diredtMP3File")->text(), m_dir->path() + '/');
        QCOMPARE(f.panel.bitRateBox()->currentText(), rateText);
        QCOMPARE(f.panel.waveInfo()->getFileName(), path(file));
        QCOMPARE(f.panel.waveInfo()->getMP3EncRate(), bitRate);

        // The two sizes are cached in the record; nothing else of it changes.
        QCOMPARE(QString::number(track->InputFileSize), figures.at(1));
        QCOMPARE(QString::number(track->OutputFileSize), figures.at(3));
        TfileInfo expected = before;
        expected.InputFileSize = track->InputFileSize;
        expected.OutputFileSize = track->OutputFileSize;
        QCOMPARE(recordState(*track), recordState(expected));
    }

    void bitRateSelection_data()
    {
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("64 selects 064") << 64 << 4;
        QTest::newRow("32 selects 032") << 32 << 0;
        QTest::newRow("320 selects 320") << 320 << 13;
        QTest::newRow("8 gives 008, no item") << 8 << -1;
        QTest::newRow("1000, no item") << 1000 << -1;
        QTest::newRow("100, no item") << 100 << -1;
        QTest::newRow("0, no item") << 0 << -1;
        QTest::newRow("negative, no item") << -64 << -1;
    }

    void bitRateSelection()
    {
        QFETCH(int, bitRate);
        QFETCH(int, expectedIndex);
        Fixture f;
        f.add("Holding", trackAt(path("a.wav"), 128));
        TrackList *l = f.add("Holding", trackAt(path("b.wav"), bitRate));
        l->selectAll();
        f.click(l, 0);
        QCOMPARE(f.panel.bitRateBox()->currentText(), QStringLiteral("128"));

        f.click(l, 1);

        QCOMPARE(f.panel.bitRateBox()->currentIndex(), expectedIndex);
        // Selecting the text is no pick: no selected track takes it.
        QCOMPARE(l->at(0)->EncodeBitRate, 128);
        QCOMPARE(l->at(1)->EncodeBitRate, bitRate);
    }

    void pickBitRate_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("pick"); // empty: the box shows no text
        QTest::addColumn<int>("expected");
        QTest::newRow("Holding, three of four selected, 320")
            << "Holding" << 4 << QList<int>({0, 2, 3}) << "320" << 320;
        QTest::newRow("Queue, 032") << "Queue" << 3 << QList<int>({1}) << "032" << 32;
        QTest::newRow("Done, 064") << "Done" << 2 << QList<int>({1}) << "064" << 64;
        QTest::newRow("Holding, no text gives 128") << "Holding" << 3 << QList<int>({0, 1}) << "" << 128;
    }

    void pickBitRate()
    {
        QFETCH(QString, listName);
        QFETCH(int, count);
        QFETCH(QList<int>, selected);
        QFETCH(QString, pick);
        QFETCH(int, expected);
        Fixture f;
        TrackList *l = nullptr;
        for (int i = 0; i < count; ++i)
            l = f.add(listName, trackAt(tenSecondWav(), 256));
        for (int row : selected)
            l->select(row);
        f.click(l, selected.first());
        QCOMPARE(f.shown("stxtMP3Size"), QStringLiteral("320"));

        // What the user's pick does: the box takes the item and says it was activated.
        QComboBox *rates = f.panel.bitRateBox();
        const int index = rates->findText(pick);
        QCOMPARE(index < 0, pick.isEmpty());
        rates->setCurrentIndex(index);
        emit rates->activated(index);

        for (int row = 0; row < count; ++row)
            QCOMPARE(l->at(row)->EncodeBitRate, selected.contains(row) ? expected : 256);
        // The figures stay those of the old rate until the track is shown again.
        QCOMPARE(f.shown("stxtMP3Size"), QStringLiteral("320"));
        QCOMPARE(l->at(selected.first())->OutputFileSize, 320);

        f.panel.ShowActiveTrackDetails();
        QCOMPARE(f.shown("stxtMP3Size"), QString::number(expected * 10 / 8));
    }

    void pickFollowsActiveList()
    {
        // The tab shown decides which list's selection takes the pick.
        Fixture f;
        f.add("Holding", trackAt(tenSecondWav()));
        f.lists.Holding()->select(0);
        TrackList *done = f.add("Done", trackAt(tenSecondWav()));
        f.click(done, 0);
        QComboBox *rates = f.panel.bitRateBox();
        rates->setCurrentIndex(rates->findText("192"));
        emit rates->activated(rates->currentIndex());
        QCOMPARE(done->at(0)->EncodeBitRate, 192);
        QCOMPARE(f.lists.Holding()->at(0)->EncodeBitRate, 128);
    }

    void typingStoresText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::newRow("input folder without separator") << "diredtWAVFile"
                                                        << "InputPathName"
                                                        << "/music/new";
        QTest::newRow("input name with blanks") << "fledtWAVFile"
                                                << "InputFileName"
                                                << " Take 2.wav ";
        QTest::newRow("mp3 name without extension") << "fledtMP3File"
                                                    << "OutputFileName"
                                                    << "Live";
        QTest::newRow("mp3 folder, relative") << "diredtMP3File"
                                              << "OutputPathName"
                                              << "out";
    }

    void typingStoresText()
    {
        QFETCH(QString, box);
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        Fixture f;
        TrackList *l = f.add("Holding", trackAt(tenSecondWav()));
        f.click(l, 0);
        TfileInfo *track = l->at(0);
        const QStringList before = recordState(*track);
        const QStringList shownBefore = panelState(f.panel);

        QLineEdit *line = f.line(box.toLatin1().constData());
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, typed);

        QCOMPARE(field(*track, fieldName), typed);
        // Only that field changes: the entry's text stays, nothing is read or derived anew.
        QStringList after = recordState(*track);
        QStringList expected = before;
        const int at =
            QStringList({"", "InputFileName", "InputPathName", "OutputFileName", "OutputPathName"}).indexOf(fieldName);
        expected[at] = typed;
        QCOMPARE(after, expected);
        QCOMPARE(l->text(0), tenSecondWav());
        const QStringList shownAfter = panelState(f.panel);
        QCOMPARE(shownAfter.mid(4), shownBefore.mid(4));
    }

    void showingOtherListKeepsCurrentTrack()
    {
        // Filling the boxes for a track that is not the active list's current
        // one must not write that track's names into the current one.
        Fixture f;
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav()));
        f.click(holding, 0);
        TrackList *done = f.add("Done", trackAt(path("other/Finished.wav")));
        const QStringList current = recordState(*holding->at(0));

        f.panel.ShowTrackDetails(done, 0);

        QCOMPARE(f.line("fledtWAVFile")->text(), QStringLiteral("Finished.wav"));
        QCOMPARE(recordState(*holding->at(0)), current);
        QCOMPARE(done->at(0)->InputFileName(), QStringLiteral("Finished.wav"));
    }

    void typingAfterTrackLeftEditsNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("removed") << "remove";
        QTest::newRow("enqueued") << "enqueue";
        QTest::newRow("list cleared") << "clear";
        QTest::newRow("current moved without being shown") << "move";
    }

    void typingAfterTrackLeftEditsNothing()
    {
        // The panel shows the middle track; then it leaves Holding (or the
        // focus moves on) and the current entry is a neighbour the panel does
        // not show. What the user types then must edit no track.
        QFETCH(QString, operation);
        Fixture f;
        TrackList *holding = f.lists.Holding();
        for (const char *name : {"a.wav", "b.wav", "c.wav"})
            f.add("Holding", trackAt(path(QLatin1String(name))));
        f.click(holding, 1);
        QCOMPARE(f.line("fledtMP3File")->text(), QStringLiteral("b.mp3"));

        if (operation == QLatin1String("remove")) {
            holding->take(1);
        } else if (operation == QLatin1String("enqueue")) {
            holding->select(1);
            f.lists.EnqueueSelected();
        } else if (operation == QLatin1String("clear")) {
            f.lists.ClearHolding();
        } else {
            holding->setCurrentIndex(2);
        }

        QLineEdit *line = f.line("fledtMP3File");
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("typed"));
        QCOMPARE(line->text(), QStringLiteral("typed"));
        for (TrackList *l : {holding, f.lists.Queue(), f.lists.Done()}) {
            for (int i = 0; i < l->count(); ++i)
                QVERIFY2(l->at(i)->OutputFileName() != QLatin1String("typed"), qPrintable(l->text(i)));
        }

        // Once the list's current track is shown, typing edits that one.
        if (holding->currentIndex() < 0)
            return;
        TfileInfo *current = holding->at(holding->currentIndex());
        f.panel.ShowActiveTrackDetails();
        QCOMPARE(line->text(), current->OutputFileName());
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("typed"));
        QCOMPARE(current->OutputFileName(), QStringLiteral("typed"));
    }

    // Formats other than WAV show their own facts (from libsndfile), not
    // those of the WAV shown before.
    void aiffShowsItsOwnFacts()
    {
        Fixture f;
        f.add("Holding", trackAt(tenSecondWav()));
        TrackList *l = f.add("Holding", trackAt(aiff(), 256));
        const int aiffRow = l->text(0) == aiff() ? 0 : 1;
        f.click(l, 1 - aiffRow);
        f.click(l, aiffRow);

        QCOMPARE(f.line("fledtWAVFile")->text(), QStringLiteral("take.aif"));
        QCOMPARE(f.shown("stxtWAVSample"), QStringLiteral("22050"));
        QCOMPARE(f.shown("stxtWAVSize"), QStringLiteral("132300"));
        QCOMPARE(f.shown("stxtWAVLength"), QStringLiteral("3"));
        QCOMPARE(f.shown("stxtMP3Size"), QStringLiteral("96"));
        QCOMPARE(f.shown("stxtMP3Length"), QStringLiteral("3"));
        QCOMPARE(f.panel.bitRateBox()->currentText(), QStringLiteral("256"));
        QCOMPARE(l->at(aiffRow)->InputFileSize, 132300);
        QCOMPARE(l->at(aiffRow)->OutputFileSize, 96);
    }

    // The input's own title and artist, read with its facts the first time the
    // track is shown and kept in its record; a track without one hides its row.
    void showsInputTitleAndArtist()
    {
        const QString tagged = path(QStringLiteral("tagged.wav"));
        const QString titled = path(QStringLiteral("titled.aif"));
        const auto tone = [](const QString &file, int container) {
            return TestAudio::writeTone(file, container | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440.0);
        };
        QVERIFY(tone(tagged, SF_FORMAT_WAV));
        QVERIFY(
            TestAudio::appendChunk(tagged, "LIST", TestAudio::infoList({{"INAM", "Café ∞"}, {"IART", "Bj\xf6rk"}})));
        QVERIFY(tone(titled, SF_FORMAT_AIFF));
        QVERIFY(TestAudio::appendChunk(titled, "NAME", "Take One"));

        Fixture f;
        f.add("Holding", trackAt(tagged));
        f.add("Holding", trackAt(titled));
        TrackList *l = f.add("Holding", trackAt(tenSecondWav()));
        const auto row = [l](const QString &file) {
            for (int i = 0; i < l->count(); ++i) {
                if (l->text(i) == file)
                    return i;
            }
            return -1;
        };
        const auto rowShown = [&f](const char *label, const char *text) {
            return !f.text(label)->isHidden() && !f.text(text)->isHidden();
        };
        QVERIFY(!rowShown("lblWAVTitle", "stxtWAVTitle"));
        QVERIFY(!rowShown("lblWAVArtist", "stxtWAVArtist"));
        QCOMPARE(f.shown("lblWAVTitle"), QStringLiteral("Title:"));
        QCOMPARE(f.shown("lblWAVArtist"), QStringLiteral("Artist:"));

        f.click(l, row(tagged));
        QVERIFY(rowShown("lblWAVTitle", "stxtWAVTitle"));
        QVERIFY(rowShown("lblWAVArtist", "stxtWAVArtist"));
        QCOMPARE(f.shown("stxtWAVTitle"), QStringLiteral("Café ∞"));
        QCOMPARE(f.shown("stxtWAVArtist"), QStringLiteral("Björk"));
        // Text from a file is never taken for markup.
        QCOMPARE(f.text("stxtWAVTitle")->textFormat(), Qt::PlainText);
        QCOMPARE(f.text("stxtWAVArtist")->textFormat(), Qt::PlainText);

        f.click(l, row(titled));
        QVERIFY(rowShown("lblWAVTitle", "stxtWAVTitle"));
        QCOMPARE(f.shown("stxtWAVTitle"), QStringLiteral("Take One"));
        QVERIFY(!rowShown("lblWAVArtist", "stxtWAVArtist"));

        f.click(l, row(tenSecondWav()));
        QVERIFY(!rowShown("lblWAVTitle", "stxtWAVTitle"));
        QVERIFY(!rowShown("lblWAVArtist", "stxtWAVArtist"));

        // Read once: a later click shows the record's texts without opening the
        // file again, even when it has since lost its tags.
        QVERIFY(QFile::remove(tagged));
        QVERIFY(tone(tagged, SF_FORMAT_WAV));
        f.click(l, row(tagged));
        QCOMPARE(f.shown("stxtWAVTitle"), QStringLiteral("Café ∞"));
        QCOMPARE(l->at(row(tagged))->InputArtist(), QStringLiteral("Björk"));
    }

    void showOutsideListChangesNothing_data()
    {
        QTest::addColumn<QString>("listName"); // "none" for no list at all
        QTest::addColumn<int>("index");
        QTest::newRow("empty list") << "Queue" << 0;
        QTest::newRow("index -1") << "Holding" << -1;
        QTest::newRow("index past the end") << "Holding" << 2;
        QTest::newRow("far past the end") << "Holding" << 1000;
        QTest::newRow("no list") << "none" << 0;
    }

    void showOutsideListChangesNothing()
    {
        QFETCH(QString, listName);
        QFETCH(int, index);
        Fixture f;
        f.add("Holding", trackAt(path("mono.wav"), 32));
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav()));
        f.click(holding, 0);
        const QStringList shown = panelState(f.panel);
        const QStringList first = recordState(*holding->at(0));
        const QStringList second = recordState(*holding->at(1));

        f.panel.ShowTrackDetails(listName == "none" ? nullptr : f.list(listName), index);

        QCOMPARE(panelState(f.panel), shown);
        QCOMPARE(recordState(*holding->at(0)), first);
        QCOMPARE(recordState(*holding->at(1)), second);
    }

    void showActiveWithoutCurrentChangesNothing()
    {
        Fixture f;
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav()));
        f.click(holding, 0);
        const QStringList shown = panelState(f.panel);
        f.active = f.lists.Queue();
        f.panel.ShowActiveTrackDetails();
        f.add("Done", trackAt(path("mono.wav")));
        f.active = f.lists.Done(); // a track, but none current
        f.panel.ShowActiveTrackDetails();
        QCOMPARE(panelState(f.panel), shown);
    }

    // No track shown, after New or once the track shown has left its list and
    // the list in view has none current: every field is empty, the bit rate
    // and the mode too, whatever the quality.
    void noTrackClearsEveryField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("at start") << "start";
        QTest::newRow("File New") << "new";
        QTest::newRow("track shown removed, none current") << "removed";
        // A run takes the track shown out of the Queue: nothing shows the
        // list again, and the panel clears by itself.
        QTest::newRow("track shown taken away, nothing else") << "taken";
    }

    void noTrackClearsEveryField()
    {
        QFETCH(QString, how);
        Fixture f;
        EncodeQuality vbr;
        vbr.mode = EncodeQuality::Vbr;
        f.panel.setQuality(vbr);
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav(), 192));
        if (how != QLatin1String("start")) {
            f.click(holding, 0);
            QCOMPARE(f.shown("stxtMP3Mode"), QStringLiteral("VBR -V 2"));
            QCOMPARE(f.panel.bitRateBox()->currentText(), QStringLiteral("192"));
        }
        if (how == QLatin1String("new")) {
            f.panel.ShowNoTrack();
        } else if (how == QLatin1String("removed")) {
            const TrackPtr gone = holding->take(0);
            QCOMPARE(holding->currentIndex(), -1);
            f.panel.ShowActiveTrackDetails();
        } else if (how == QLatin1String("taken")) {
            const TrackPtr gone = holding->take(0);
            QCoreApplication::processEvents();
        }

        for (const char *name : boxNames)
            QVERIFY2(f.line(name)->text().isEmpty(), name);
        for (const char *name : staticTextNames)
            QCOMPARE(f.shown(name), QStringLiteral("0"));
        QCOMPARE(f.panel.bitRateBox()->currentIndex(), -1);
        QCOMPARE(f.shown("stxtMP3Mode"), QString());
        // A quality chosen now shows no mode either.
        EncodeQuality abr;
        abr.mode = EncodeQuality::Abr;
        f.panel.setQuality(abr);
        QCOMPARE(f.shown("stxtMP3Mode"), QString());
    }

    // The MP3 size follows the mode: the track's rate for CBR, the average
    // for ABR, and for VBR a guess from its level's typical rate, marked as
    // one. The record keeps the figure shown.
    void mp3SizeFollowsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("vbrQuality");
        QTest::addColumn<int>("abrBitRate");
        QTest::addColumn<int>("maxBitRate");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("cached");
        // Ten seconds: kbit/s x 10 / 8 kilobytes.
        QTest::newRow("CBR at the track's 128") << int(EncodeQuality::Cbr) << 2.0 << 192 << 0 << "160" << 160;
        QTest::newRow("ABR 192") << int(EncodeQuality::Abr) << 2.0 << 192 << 0 << "240" << 240;
        QTest::newRow("ABR 96") << int(EncodeQuality::Abr) << 2.0 << 96 << 0 << "120" << 120;
        QTest::newRow("VBR -V 2, about 190") << int(EncodeQuality::Vbr) << 2.0 << 192 << 0 << "\u2248 237" << 237;
        QTest::newRow("VBR -V 4.5, half way from 165 to 130")
            << int(EncodeQuality::Vbr) << 4.5 << 192 << 0 << "\u2248 185" << 185;
        QTest::newRow("VBR -V 9.999, about 65") << int(EncodeQuality::Vbr) << 9.999 << 192 << 0 << "\u2248 81" << 81;
        QTest::newRow("VBR -V 0 held to 160") << int(EncodeQuality::Vbr) << 0.0 << 192 << 160 << "\u2248 200" << 200;
    }

    void mp3SizeFollowsMode()
    {
        QFETCH(int, mode);
        QFETCH(double, vbrQuality);
        QFETCH(int, abrBitRate);
        QFETCH(int, maxBitRate);
        QFETCH(QString, size);
        QFETCH(int, cached);
        EncodeQuality quality;
        quality.mode = EncodeQuality::Mode(mode);
        quality.vbrQuality = vbrQuality;
        quality.abrBitRate = quint16(abrBitRate);
        quality.maxBitRate = quint16(maxBitRate);

        Fixture f;
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav(), 128));
        f.panel.setQuality(quality);
        f.click(holding, 0);
        QCOMPARE(f.shown("stxtMP3Size"), size);
        QCOMPARE(holding->at(0)->OutputFileSize, cached);
        QCOMPARE(f.shown("stxtMP3Length"), QStringLiteral("10"));

        // Back to CBR with the track still shown: the size at its own rate at once.
        f.panel.setQuality(EncodeQuality());
        QCOMPARE(f.shown("stxtMP3Size"), QStringLiteral("160"));
        f.panel.setQuality(quality);
        QCOMPARE(f.shown("stxtMP3Size"), size);
    }

    // A screen reader hears each figure by its own caption and value, not by
    // the caption of the group around it.
    void figuresNamedByTheirCaptions()
    {
        Fixture f;
        TrackList *holding = f.add("Holding", trackAt(tenSecondWav(), 128));
        const auto name = [&f](const char *figure) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(f.text(figure));
            return face ? face->text(QAccessible::Name) : QStringLiteral("no interface");
        };
        QCOMPARE(name("stxtWAVSample"), QStringLiteral("Sample: 0"));
        f.click(holding, 0);
        const QList<std::pair<const char *, const char *>> expected{
            {"stxtWAVSample", "Sample: 44100"}, {"stxtWAVSize", "Size: 1764000"},
            {"stxtWAVLength", "Length: 10"},    {"stxtMP3Size", "Size: 160"},
            {"stxtMP3Length", "Length: 10"},    {"stxtMP3Mode", "Mode: CBR 128 kbit/s"},
        };
        for (const auto &[figure, spoken] : expected)
            QCOMPARE(name(figure), QString::fromUtf8(spoken));
    }

    void browsePick_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("chosen"); // empty: cancelled
        QTest::addColumn<QString>("stored"); // empty: the record keeps its value
        QTest::addColumn<QString>("folderField");
        QTest::addColumn<QString>("folderStored"); // a picked file also sets the folder box beside it
        QTest::newRow("input with a blank") << "fledtWAVFile"
                                            << "InputFileName"
                                            << "/My Music/Song Two.wav"
                                            << "Song Two.wav"
                                            << "InputPathName"
                                            << "/My Music/";
        QTest::newRow("input without blank") << "fledtWAVFile"
                                             << "InputFileName"
                                             << "/music/a.wav"
                                             << "a.wav"
                                             << "InputPathName"
                                             << "/music/";
        QTest::newRow("mp3 with a blank") << "fledtMP3File"
                                          << "OutputFileName"
                                          << "/out dir/x.mp3"
                                          << "x.mp3"
                                          << "OutputPathName"
                                          << "/out dir/";
        QTest::newRow("input cancelled") << "fledtWAVFile"
                                         << "InputFileName"
                                         << ""
                                         << ""
                                         << "InputPathName"
                                         << "";
        QTest::newRow("input folder") << "diredtWAVFile"
                                      << "InputPathName"
                                      << "/music/in"
                                      << "/music/in/"
                                      << ""
                                      << "";
        QTest::newRow("mp3 folder with a blank") << "diredtMP3File"
                                                 << "OutputPathName"
                                                 << "/out dir/"
                                                 << "/out dir/"
                                                 << ""
                                                 << "";
        QTest::newRow("mp3 folder cancelled") << "diredtMP3File"
                                              << "OutputPathName"
                                              << ""
                                              << ""
                                              << ""
                                              << "";
    }

    void browsePick()
    {
        QFETCH(QString, box);
        QFETCH(QString, fieldName);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(QString, folderField);
        QFETCH(QString, folderStored);
        Fixture f;
        TrackList *l = f.add("Holding", trackAt(tenSecondWav()));
        f.click(l, 0);
        TfileInfo *track = l->at(0);
        const QString before = field(*track, fieldName);
        const QString folderBefore = folderField.isEmpty() ? QString() : field(*track, folderField);

        QString startedAt;
        int asked = 0;
        QToolButton *button = nullptr;
        if (auto *fileBox = f.panel.findChild<FileNameEdit *>(box)) {
            fileBox->setChooser([&](QWidget *, const FileNameEdit::Request &request) {
                ++asked;
                startedAt = request.startPath;
                return chosen;
            });
            button = fileBox->browseButton();
        } else {
            auto *folderBox = f.panel.findChild<FolderEdit *>(box);
            QVERIFY(folderBox);
            folderBox->setChooser([&](QWidget *, const QString &, const QString &start) {
                ++asked;
                startedAt = start;
                return chosen;
            });
            button = folderBox->browseButton();
        }
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(asked, 1);
        // A file box starts in the folder beside it, at the file it names.
        const QString start = box.startsWith("fledtWAV")   ? tenSecondWav()
                              : box.startsWith("fledtMP3") ? path("ten.mp3")
                                                           : m_dir->path() + '/';
        QCOMPARE(startedAt, start);
        const QString expected = stored.isEmpty() ? before : stored;
        QCOMPARE(f.line(box.toLatin1().constData())->text(), expected);
        QCOMPARE(field(*track, fieldName), expected);
        if (!folderField.isEmpty())
            QCOMPARE(field(*track, folderField), folderStored.isEmpty() ? folderBefore : folderStored);
        QCOMPARE(track->FullName(), tenSecondWav());
    }
};

QTEST_MAIN(TestTrackDetails)
#include "tst_trackdetails.moc"
