#include "tracks/InputIntake.h"

#include "tracks/AudioTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace {

QByteArray firstBytes(const QString &path, qint64 count)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(count) : QByteArray();
}

// Two libsndfile formats shared-mime-info files under a wider type: NIST
// SPHERE's header is plain text, and Amiga 8SVX/16SV sound is an IFF form like
// any other. Their marks are checked here by hand, only for those two types.
bool isAudioUnderWiderType(const QString &path, const QMimeType &type)
{
    if (type.inherits(QStringLiteral("text/plain")))
        return firstBytes(path, 8) == "NIST_1A\n";
    if (type.inherits(QStringLiteral("application/x-iff"))) {
        const QByteArray head = firstBytes(path, 12);
        return head.size() == 12 && head.startsWith("FORM") && (head.endsWith("8SVX") || head.endsWith("16SV"));
    }
    return false;
}

bool isAudioType(const QMimeType &type)
{
    if (type.name().startsWith(QLatin1String("audio/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (ancestor.startsWith(QLatin1String("audio/")))
            return true;
    }
    return false;
}

// "a JPEG image", "an SVG image", "an MS Word document", "a plain text document":
// the article as the comment is spoken, an initialism by its first letter's name.
QString withArticle(const QString &comment)
{
    const QString firstWord = comment.section(QLatin1Char(' '), 0, 0);
    const bool initialism = firstWord.size() > 1 && firstWord == firstWord.toUpper() && firstWord.at(0).isLetter();
    const QChar first = comment.isEmpty() ? QChar() : comment.at(0).toUpper();
    const QString vowelSounds = initialism ? QStringLiteral("AEFHILMNORSX") : QStringLiteral("AEIOU");
    const bool an = !first.isNull() && vowelSounds.contains(first);
    return (an ? QStringLiteral("an ") : QStringLiteral("a ")) + comment;
}

InputIntake refused(InputKind kind, const QString &reason)
{
    return InputIntake{kind, reason, -1};
}

} // namespace

QString nameNotUtf8Reason()
{
    return QStringLiteral("its name is not valid UTF-8; rename it to encode it");
}

bool nameSurvivesDecoding(const QByteArray &encodedName)
{
    return QFile::encodeName(QFile::decodeName(encodedName)) == encodedName;
}

QString shownName(const QByteArray &encodedName)
{
    // By hand: QStringDecoder puts U+FFFD in place of bad bytes, and the point
    // here is to show which bytes they were.
    QString shown;
    qsizetype i = 0;
    while (i < encodedName.size()) {
        qsizetype length = 0;
        for (qsizetype n = 1; n <= 4 && i + n <= encodedName.size(); ++n) {
            const QByteArray piece = encodedName.mid(i, n);
            if (QString::fromUtf8(piece).toUtf8() == piece) {
                length = n;
                break;
            }
        }
        if (length > 0) {
            shown += QString::fromUtf8(encodedName.mid(i, length));
            i += length;
        } else {
            shown += QStringLiteral("\\x") +
                     QString::number(uchar(encodedName.at(i)), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

InputIntake intakeOf(const QString &path)
{
    const InputIntake beforeContent = intakeBeforeContent(path);
    if (!beforeContent.isTrack())
        return beforeContent;
    InputIntake intake = intakeOfContent(path);
    if (intake.isTrack())
        intake.size = beforeContent.size;
    return intake;
}

InputIntake intakeBeforeContent(const QString &path)
{
    // Before anything else: the file at the substituted name may well exist,
    // and it is not the one the user meant.
    if (path.contains(QChar::ReplacementCharacter))
        return refused(InputKind::Refused, nameNotUtf8Reason());

    const QFileInfo info(path);
    // The file's type first: one look through links tells whether anything is
    // there as well. A link that leads nowhere counts as missing too.
    if (info.isDir())
        return refused(InputKind::NotAFile, QStringLiteral("it is a folder"));
    if (!info.exists())
        return refused(InputKind::Missing, QStringLiteral("it does not exist"));
    if (!info.isFile())
        return refused(InputKind::NotAFile, QStringLiteral("it is not a regular file"));
    if (!info.isReadable())
        return refused(InputKind::Unreadable, QStringLiteral("it cannot be read"));
    if (info.size() == 0)
        return refused(InputKind::Refused, QStringLiteral("it is empty"));
    // Batch files are INI text with no mark of their own; their name says what they are.
    if (info.suffix().compare(QLatin1String("mkb"), Qt::CaseInsensitive) == 0)
        return refused(InputKind::BatchFile, QStringLiteral("it is a batch file, not audio"));
    return InputIntake{InputKind::Audio, QString(), info.size()};
}

InputIntake intakeOfContent(const QString &path)
{
    // By content only: a text file named *.wav is not audio, a WAV named *.bin is.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFileInfo(path), QMimeDatabase::MatchContent);
    if (AudioTypes::isUnreadSubtype(type))
        return refused(InputKind::Refused,
                       QStringLiteral("it is %1, which the encoder cannot read").arg(type.comment()));
    // Formats libsndfile reads that shared-mime-info has no magic for (W64,
    // CAF, IRCAM, VOC as libsndfile writes it, MAT, PAF, ...) come out as
    // application/octet-stream: those are Raw, and the encoder still reads
    // them through libsndfile.
    if (AudioTypes::isEncoderAudio(type) || isAudioUnderWiderType(path, type))
        return InputIntake{InputKind::Audio, QString()};
    if (type.isDefault())
        return InputIntake{InputKind::Raw, QString()};
    // Encoding an MP3 again only loses quality; with delete-after it would
    // replace the user's MP3 by a worse one.
    if (type.inherits(QStringLiteral("audio/mpeg")))
        return refused(InputKind::Refused, QStringLiteral("it is %1 already").arg(type.comment()));
    if (isAudioType(type))
        return refused(InputKind::Refused,
                       QStringLiteral("it is %1, which the encoder cannot read").arg(type.comment()));
    return refused(InputKind::Refused, QStringLiteral("it is %1, not audio").arg(withArticle(type.comment())));
}
