#include "cli/RunReport.h"

#include "queue/RunStatus.h"

#include <QIODevice>

#include <algorithm>

namespace {

// A failure line names its input first; the message does not name it again
// ("failed: X: it has 3 channels", not "failed: X: Unable to encode X: it has
// 3 channels"). The window shows the whole message, which needs the name.
QString withoutInput(const QString &input, const QString &message)
{
    const QString unable = QStringLiteral("Unable to encode ") + input;
    if (message.startsWith(unable + QStringLiteral(": ")))
        return message.mid(unable.size() + 2);
    const QString uncopied = QStringLiteral("Unable to copy ") + input + QStringLiteral(": ");
    if (message.startsWith(uncopied))
        return message.mid(uncopied.size());
    if (message.startsWith(unable + QStringLiteral(" whole: ")))
        return QStringLiteral("not encoded whole: ") + message.mid(unable.size() + 8);
    if (message == QStringLiteral("Error Reading Input File : ") + input + QLatin1Char('!'))
        return QStringLiteral("Error Reading Input File");
    return message;
}

} // namespace

RunReport::RunReport(QIODevice *out, QIODevice *err, bool terminal) : m_out(out), m_err(err), m_terminal(terminal) {}

void RunReport::write(QIODevice *device, const QByteArray &bytes)
{
    if (device->write(bytes) == bytes.size() || m_lost)
        return;
    m_lost = true;
    m_lostReason = device->errorString();
    if (m_onLost)
        m_onLost();
}

void RunReport::clearProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    write(m_err, "\r\033[K");
}

void RunReport::print(QIODevice *device, const QString &line)
{
    // The progress line goes before anything else is printed.
    clearProgress();
    write(device, (line + QLatin1Char('\n')).toUtf8());
}

void RunReport::encoded(const QString &input, const QString &output)
{
    print(m_out, QStringLiteral("encoded: %1 -> %2").arg(input, output));
    ++m_encoded;
}

void RunReport::skipped(const QString &input, const QString &reason)
{
    print(m_out, QStringLiteral("skipped: %1: %2").arg(input, reason));
    ++m_skipped;
}

void RunReport::kept(const QString &input, const QString &reason)
{
    print(m_err, QStringLiteral("kept: %1: %2").arg(input, reason));
    ++m_kept;
}

void RunReport::failed(const QString &input, const QString &message)
{
    print(m_err, QStringLiteral("failed: %1: %2").arg(input, withoutInput(input, message)));
    ++m_failed;
}

void RunReport::runFailed(const QString &message)
{
    print(m_err, QStringLiteral("marlisk: ") + message);
    ++m_failed;
}

void RunReport::wouldEncode(const QString &input, const QString &output)
{
    print(m_out, QStringLiteral("would encode: %1 -> %2").arg(input, output));
    ++m_encoded;
}

void RunReport::wouldSkip(const QString &input, const QString &reason)
{
    print(m_out, QStringLiteral("would skip: %1: %2").arg(input, reason));
    ++m_skipped;
}

void RunReport::wouldFail(const QString &input, const QString &reason)
{
    print(m_err, QStringLiteral("would fail: %1: %2").arg(input, withoutInput(input, reason)));
    ++m_failed;
}

void RunReport::pruned(const QString &mp3)
{
    print(m_out, QStringLiteral("removed: ") + mp3);
    ++m_pruned;
}

void RunReport::wouldPrune(const QString &mp3)
{
    print(m_out, QStringLiteral("would remove: ") + mp3);
    ++m_pruned;
}

void RunReport::notRemoved(const QString &mp3, const QString &reason)
{
    print(m_err, QStringLiteral("not removed: %1: %2").arg(mp3, reason));
}

void RunReport::copied(const QString &source, const QString &copy)
{
    print(m_out, QStringLiteral("copied: %1 -> %2").arg(source, copy));
    ++m_copied;
}

void RunReport::wouldCopy(const QString &source, const QString &copy)
{
    print(m_out, QStringLiteral("would copy: %1 -> %2").arg(source, copy));
    ++m_copied;
}

QString RunReport::copiedText(const char *verb) const
{
    return m_copying ? QStringLiteral(", %1 %2").arg(m_copied).arg(QLatin1String(verb)) : QString();
}

QString RunReport::prunedText(const char *verb) const
{
    return m_pruning ? QStringLiteral(", %1 %2").arg(m_pruned).arg(QLatin1String(verb)) : QString();
}

void RunReport::passedOver(const QStringList &paths, bool listed)
{
    for (const QString &path : paths) {
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        ++m_passedOver[dot > 0 ? name.mid(dot).toLower() : QStringLiteral("no extension")];
        ++m_passedOverCount;
        if (listed)
            print(m_err, QStringLiteral("passed over: ") + path);
    }
}

QString RunReport::passedOverText() const
{
    if (m_passedOverCount == 0)
        return QString();
    // The most common kinds first.
    QList<std::pair<QString, int>> kinds(m_passedOver.keyValueBegin(), m_passedOver.keyValueEnd());
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[kind, count] : kinds)
        parts << QStringLiteral("%1 %2").arg(count).arg(kind);
    return QStringLiteral(", %1 passed over (%2)").arg(m_passedOverCount).arg(parts.join(QStringLiteral(", ")));
}

void RunReport::progress(const RunStatus &status)
{
    if (!status.running || !m_terminal)
        return;
    QString text =
        QStringLiteral("[%1%] %2/%3 tracks").arg(status.percent, 3).arg(status.tracksDone).arg(status.tracksInRun);
    if (status.secondsLeft >= 0)
        text += QStringLiteral(", %1 left").arg(RunStatus::timeText(status.secondsLeft));
    if (m_progressShown && text == m_lastProgress)
        return;
    m_progressShown = true;
    m_lastProgress = text;
    write(m_err, (QStringLiteral("\r\033[K") + text).toUtf8());
}

void RunReport::usageError(const QString &message)
{
    print(m_err, QStringLiteral("marlisk: ") + message);
    print(m_err, QStringLiteral("Try 'marlisk --encode --help'."));
}

void RunReport::text(const QString &text)
{
    write(m_out, text.toUtf8());
}

void RunReport::done(int tracks, const QString &seconds, bool deleteAfter, bool deletePermanently)
{
    clearProgress();
    // A track neither encoded, skipped nor reported failed (the library went
    // away under it) counts as failed.
    const int failed = std::max(m_failed, tracks - m_encoded - m_skipped);
    // Where the inputs went, after what scripts read before.
    const QString went = !deleteAfter        ? QString()
                         : deletePermanently ? QStringLiteral(", %1 deleted").arg(m_removed)
                                             : QStringLiteral(", %1 moved to the Trash").arg(m_removed);
    print(m_err, QStringLiteral("done: %1 encoded, %2 skipped, %3 kept, %4 failed in %5 s%6%7%8")
                     .arg(m_encoded)
                     .arg(m_skipped)
                     .arg(m_kept)
                     .arg(failed)
                     .arg(seconds, went, prunedText("removed") + copiedText("copied"), passedOverText()));
}

void RunReport::dryRunDone(const QString &seconds)
{
    print(m_err, QStringLiteral("dry run: %1 would be encoded, %2 skipped, %3 failed in %4 s%5%6")
                     .arg(m_encoded)
                     .arg(m_skipped)
                     .arg(m_failed)
                     .arg(seconds, prunedText("would be removed") + copiedText("would be copied"), passedOverText()));
}

void RunReport::stopped(int tracks, bool interrupted)
{
    clearProgress();
    if (interrupted) {
        print(m_err, QStringLiteral("marlisk: stopped; %1 of %2 tracks encoded").arg(m_encoded).arg(tracks));
        return;
    }
    print(m_err, QStringLiteral("marlisk: stopped: a line could not be written (%1); %2 of %3 tracks encoded")
                     .arg(m_lostReason)
                     .arg(m_encoded)
                     .arg(tracks));
}

void RunReport::watching(int folders)
{
    clearProgress();
    m_beforeWatching = {m_encoded, m_skipped, m_kept, m_failed};
    print(m_err, QStringLiteral("watching: %1 (Ctrl+C stops)")
                     .arg(folders == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(folders)));
}

void RunReport::watchStopped(bool interrupted, int notWatched)
{
    clearProgress();
    const QString why =
        interrupted ? QStringLiteral("marlisk: stopped watching; ")
                    : QStringLiteral("marlisk: stopped watching: a line could not be written (%1); ").arg(m_lostReason);
    const QString unwatched = notWatched == 0   ? QString()
                              : notWatched == 1 ? QStringLiteral(", 1 folder not watched")
                                                : QStringLiteral(", %1 folders not watched").arg(notWatched);
    print(m_err, why + QStringLiteral("%1 encoded, %2 skipped, %3 kept, %4 failed while watching%5")
                           .arg(m_encoded - m_beforeWatching.encoded)
                           .arg(m_skipped - m_beforeWatching.skipped)
                           .arg(m_kept - m_beforeWatching.kept)
                           .arg(m_failed - m_beforeWatching.failed)
                           .arg(unwatched));
}

void RunReport::note(const QString &line)
{
    print(m_err, line);
}
