#include "tracks/BatchFile.h"

#include "tracks/IniText.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace BatchFile {

namespace {

QString sectionName(qsizetype n)
{
    return QStringLiteral("FILE") + QString::number(n);
}

// The keys of a track's section, in the order the window writes them (and
// the reader expects them), with the value each is written from.
enum Field
{
    FullName,
    CDID,
    EncodeBitRate,
    InputFileName,
    InputPathName,
    OutputFileName,
    OutputPathName,
    FieldCount,
};

struct Key
{
    Field field;
    QLatin1StringView name;
    QString (*value)(const TfileInfo &);
};

constexpr Key keys[FieldCount] = {
    {FullName, QLatin1StringView("FullName"), [](const TfileInfo &t) { return t.FullName(); }},
    {CDID, QLatin1StringView("CDID"), [](const TfileInfo &t) { return t.CDID; }},
    {EncodeBitRate, QLatin1StringView("EncodeBitRate"),
     [](const TfileInfo &t) { return QString::number(t.EncodeBitRate); }},
    {InputFileName, QLatin1StringView("InputFileName"), [](const TfileInfo &t) { return t.InputFileName(); }},
    {InputPathName, QLatin1StringView("InputPathName"), [](const TfileInfo &t) { return t.InputPathName(); }},
    {OutputFileName, QLatin1StringView("OutputFileName"), [](const TfileInfo &t) { return t.OutputFileName(); }},
    {OutputPathName, QLatin1StringView("OutputPathName"), [](const TfileInfo &t) { return t.OutputPathName; }},
};

constexpr bool keysInFieldOrder()
{
    for (int f = 0; f < FieldCount; ++f) {
        if (keys[f].field != f)
            return false;
    }
    return true;
}
static_assert(keysInFieldOrder(), "keys[f] is the key of field f");

// Why the tracks cannot be saved as they are; empty when they can.
QString whyNotWritable(const TrackList &holding)
{
    for (int n = 0; n < holding.count(); ++n) {
        const TfileInfo *track = holding.at(n);
        for (const Key &key : keys) {
            const QString why = IniText::whyNotWritable(key.value(*track));
            if (!why.isEmpty())
                return QStringLiteral("%1 of track \"%2\" holds %3").arg(key.name, track->FullName(), why);
        }
    }
    return {};
}

// The file's text for these tracks, in the order given.
QByteArray toText(const TrackList &holding)
{
    IniText ini;
    for (int n = 0; n < holding.count(); ++n) {
        const TfileInfo *track = holding.at(n);
        IniText::Section &section = ini.addSection(sectionName(n));
        section.keys.reserve(FieldCount);
        for (const Key &key : keys)
            section.keys.push_back({key.name, key.value(*track)});
    }
    return ini.toBytes();
}

// Reading: one pass over the file's bytes, a block at a time, that builds
// each section's track as it goes, so neither the whole text nor a table of
// every name and value is held beside the tracks. The rules of each line are
// IniText's (IniText::readLine and decode); a batch file's reader asks no
// more of a section than its seven keys, the first of each name.

// The record of a section before any of its keys is read; also the track of a
// number that has no section.
TrackPtr newTrack()
{
    static const QString zero = QStringLiteral("0");
    auto track = std::make_unique<TfileInfo>();
    track->CDID = zero;
    track->EncodeBitRate = 0;
    return track;
}

// The sections of a file in the file's order: their tracks, and the number n
// of each one named FILE<n> (letter case ignored; -1 for any other name).
// Every file the window writes names its sections FILE0, FILE1, ... in turn:
// while that holds no numbers are kept, which spares a million-track file
// their memory.
class Sections
{
public:
    explicit Sections(size_t expected) { m_tracks.reserve(expected); }

    void add(TrackPtr track, qint64 number)
    {
        if (m_inTurn && number != qint64(m_tracks.size())) {
            m_inTurn = false;
            m_numbers.reserve(m_tracks.capacity());
            for (size_t i = 0; i < m_tracks.size(); ++i)
                m_numbers.push_back(qint64(i));
        }
        m_tracks.push_back(std::move(track));
        if (!m_inTurn)
            m_numbers.push_back(number);
    }
    TfileInfo *last() const { return m_tracks.empty() ? nullptr : m_tracks.back().get(); }

    // Track n is the first section named FILE<n>, for n up to the number of
    // sections less one; a number without a section is a track of defaults.
    std::vector<TrackPtr> placed() &&
    {
        if (m_inTurn)
            return std::move(m_tracks);
        const size_t count = m_tracks.size();
        std::vector<TrackPtr> placed(count);
        for (size_t i = 0; i < count; ++i) {
            const qint64 n = m_numbers[i];
            if (n >= 0 && quint64(n) < count && !placed[size_t(n)])
                placed[size_t(n)] = std::move(m_tracks[i]);
        }
        m_tracks.clear();
        m_tracks.shrink_to_fit();
        m_numbers.clear();
        m_numbers.shrink_to_fit();
        for (TrackPtr &track : placed) {
            if (!track)
                track = newTrack();
        }
        return placed;
    }

private:
    std::vector<TrackPtr> m_tracks;
    std::vector<qint64> m_numbers; // only once a section is out of turn
    bool m_inTurn = true;
};

// The n of "file<n>" with n written as QString::number writes it; -1 otherwise.
template <typename Char>
qint64 fileNumber(const Char *name, qsizetype size)
{
    if (size < 5 || size > 4 + 18 || name[0] != 'f' || name[1] != 'i' || name[2] != 'l' || name[3] != 'e')
        return -1;
    if (name[4] == '0' && size > 5)
        return -1;
    qint64 n = 0;
    for (qsizetype i = 4; i < size; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// The number of a section's name, matched as IniText matches names (case-
// folded); ASCII names, all a batch file writes, without making a string.
qint64 sectionNumber(QByteArrayView name)
{
    char lower[4 + 18];
    if (name.size() <= qsizetype(sizeof lower)) {
        bool ascii = true;
        for (qsizetype i = 0; i < name.size() && ascii; ++i) {
            const char c = name[i];
            ascii = uchar(c) < 0x80;
            lower[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
        }
        if (ascii)
            return fileNumber(lower, name.size());
    }
    const QString folded = IniText::decode(name).toCaseFolded();
    return fileNumber(folded.utf16(), folded.size());
}

// Which of the seven keys a key name is, letter case ignored as IniText
// ignores it; FieldCount for none. ASCII names are compared here byte by
// byte (this runs for every line of a file of millions).
Field fieldOf(QByteArrayView name, Field expected)
{
    // ASCII letters match whatever their case, and a byte of another name or
    // above 0x7F never matches a letter this way: (c | 0x20) is a lower-case
    // letter only for that letter in either case.
    const auto matches = [name](Field f) {
        const QLatin1StringView field = keys[f].name;
        if (field.size() != name.size())
            return false;
        if (std::memcmp(field.data(), name.data(), size_t(name.size())) == 0)
            return true; // as the window writes it
        for (qsizetype i = 0; i < name.size(); ++i) {
            if ((uchar(name[i]) | 0x20) != (uchar(field[i].toLatin1()) | 0x20))
                return false;
        }
        return true;
    };
    // The window writes the keys in this order: the expected one first.
    if (expected < FieldCount && matches(expected))
        return expected;
    for (int f = 0; f < FieldCount; ++f) {
        if (matches(Field(f)))
            return Field(f);
    }
    bool ascii = true;
    for (const char c : name)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii)
        return FieldCount;
    // Other names as IniText compares them, by their decoded text.
    const QString decoded = IniText::decode(name);
    for (int f = 0; f < FieldCount; ++f) {
        if (decoded.size() == keys[f].name.size() && decoded.compare(keys[f].name, Qt::CaseInsensitive) == 0)
            return Field(f);
    }
    return FieldCount;
}

// A value's bytes, kept in a buffer that is used again from section to
// section (a plain std::string: assigning to it costs less than to a
// QByteArray, which checks for sharing first).
class KeptBytes
{
public:
    void keep(QByteArrayView bytes) { m_bytes.assign(bytes.data(), size_t(bytes.size())); }
    void clear() { m_bytes.clear(); }
    QByteArrayView view() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    std::string m_bytes;
};

// Values as IniText decodes them. Tracks of one folder share its name's
// string (the input and output folders, and the same folder in the sections
// that follow), and every CDID of "0" one string: a million tracks then hold
// one copy of each folder instead of two per track.
class ValueReader
{
public:
    QString text(QByteArrayView bytes) { return IniText::decode(bytes); }

    QString folder(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return IniText::decode(bytes);
        // The last one found first: a track's output folder is mostly its
        // input folder, and the next track's folder the same again.
        if (m_folders[m_last].bytes.view() == bytes)
            return m_folders[m_last].text;
        for (size_t i = 0; i < std::size(m_folders); ++i) {
            if (m_folders[i].bytes.view() == bytes) {
                m_last = i;
                return m_folders[i].text;
            }
        }
        m_last = m_next;
        Cached &cached = m_folders[m_next];
        m_next = (m_next + 1) % std::size(m_folders);
        cached.bytes.keep(bytes);
        cached.text = IniText::decode(bytes);
        return cached.text;
    }

    QString cdid(QByteArrayView bytes)
    {
        static const QString zero = QStringLiteral("0");
        return bytes == "0" ? zero : IniText::decode(bytes);
    }

    static qint32 number(QByteArrayView bytes)
    {
        // Plain decimals of up to nine digits, all a batch file writes, are
        // read here; anything else as IniText reads it.
        if (!bytes.isEmpty() && bytes.size() <= 9) {
            qint32 n = 0;
            qsizetype i = 0;
            for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
                n = n * 10 + (bytes[i] - '0');
            if (i == bytes.size())
                return n;
        }
        return IniText::toInt(IniText::decode(bytes));
    }

private:
    struct Cached
    {
        KeptBytes bytes;
        QString text;
    };
    // The last folders read: a track's input and output folders, and those
    // of the sections around it.
    Cached m_folders[4];
    size_t m_next = 0;
    size_t m_last = 0;
};

// Every section of the file in the file's order, each with its track.
Sections readSections(QFile &file, const std::atomic<bool> *stop)
{
    // A section the window writes takes well over a hundred bytes; reserving
    // for that many spares the copies of a growing vector (pages not used are
    // never touched).
    Sections sections(size_t(std::clamp<qint64>(file.size() / 128, 16, qint64(1) << 26)));
    ValueReader values;
    TfileInfo *track = nullptr;
    unsigned seen = 0; // the fields the current section has set
    Field expected = FullName;
    // The path as added is decoded only when it is not the input's folder and
    // name joined, which the record then gives by itself: the values' bytes
    // are kept until the section ends to tell.
    KeptBytes fullName, inputFileName, inputPathName, outputFileName;
    const auto endSection = [&] {
        if (!track)
            return;
        // Likewise the MP3's name, when it is the one the input's name gives.
        if (seen & (1u << OutputFileName)) {
            const QByteArrayView output = outputFileName.view();
            if (IniText::isAscii(output) && isMp3NameFor(QLatin1StringView(output), track->InputFileName()))
                track->setOutputFileNameToMp3Name();
            else
                track->setOutputFileName(values.text(output));
        }
        if (!(seen & (1u << FullName))) {
            track->setFullName(QString()); // none in the section: an empty one
            return;
        }
        const QByteArrayView full = fullName.view();
        const QByteArrayView folder = inputPathName.view();
        const QByteArrayView name = inputFileName.view();
        const bool joined = full.size() == folder.size() + name.size() && full.startsWith(folder) &&
                            full.sliced(folder.size()) == name && IniText::isAscii(full);
        if (joined)
            track->setFullNameToInputPath();
        else
            track->setFullName(values.text(full));
    };
    const auto readLine = [&](QByteArrayView bytes) {
        const IniText::Line line = IniText::readLine(bytes);
        if (line.kind == IniText::Line::Section) {
            endSection();
            sections.add(newTrack(), sectionNumber(line.name));
            track = sections.last();
            seen = 0;
            expected = FullName;
            inputFileName.clear();
            inputPathName.clear();
            return;
        }
        if (line.kind != IniText::Line::Key || !track)
            return;
        const Field field = fieldOf(line.name, expected);
        if (field == FieldCount || (seen & (1u << field)))
            return; // the first key of a name counts
        seen |= 1u << field;
        expected = Field(field + 1);
        switch (field) {
        case FullName:
            fullName.keep(line.value);
            break;
        case CDID:
            track->CDID = values.cdid(line.value);
            break;
        case EncodeBitRate:
            track->EncodeBitRate = ValueReader::number(line.value);
            break;
        case InputFileName:
            inputFileName.keep(line.value);
            track->setInputFileName(values.text(line.value));
            break;
        case InputPathName:
            inputPathName.keep(line.value);
            track->setInputPathName(values.folder(line.value));
            break;
        case OutputFileName:
            outputFileName.keep(line.value);
            break;
        case OutputPathName:
            track->OutputPathName = values.folder(line.value);
            break;
        case FieldCount:
            break;
        }
    };

    // Blocks of the file; a line that runs past a block's end is carried to
    // the front of the next.
    constexpr qsizetype BlockSize = 1 << 20;
    QByteArray buffer(BlockSize, Qt::Uninitialized);
    qsizetype filled = 0;
    bool first = true;
    for (;;) {
        if (filled == buffer.size())
            buffer.resize(buffer.size() * 2); // a line longer than a block
        const qint64 got = file.read(buffer.data() + filled, buffer.size() - filled);
        if (stop && stop->load())
            return Sections(0);
        const bool atEnd = got <= 0; // the end, or a read error: what was read counts
        filled += std::max<qint64>(got, 0);
        QByteArrayView bytes(buffer.constData(), filled);
        if (first && (bytes.size() >= 3 || atEnd)) {
            first = false;
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes = bytes.sliced(3);
        } else if (first) {
            continue;
        }
        const char *const begin = bytes.data();
        const char *p = begin;
        const char *const end = begin + bytes.size();
        while (const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))) {
            readLine(QByteArrayView(p, newline));
            p = newline + 1;
        }
        if (atEnd) {
            if (p < end)
                readLine(QByteArrayView(p, end));
            endSection();
            return sections;
        }
        filled = end - p;
        std::memmove(buffer.data(), p, size_t(filled));
    }
}

} // namespace

void SaveBatchFile(const QString &path, const TrackList &holding)
{
    // A value that would not read back as it is (a name holding a line break
    // would read back as another path) refuses the whole save before the file
    // is touched.
    const QString why = whyNotWritable(holding);
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("Unable to write to %1: %2").arg(path, why).toStdString());

    // The new text goes to a temporary file beside the target, which is
    // renamed over it only when complete: a failed save leaves the old file whole.
    QSaveFile file(path);
    const QByteArray text = toText(holding);
    // Flushed before commit: Qt commits a file whose buffered tail could not be
    // written (a full disk), which would replace the old file with a cut one.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() || !file.commit())
        throw std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString());
}

std::vector<TrackPtr> ReadBatchFile(const QString &path, const std::atomic<bool> *stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return readSections(file, stop).placed();
    } catch (...) {
        return {}; // nothing read: the tracks are placed only once every section is known
    }
}

bool HoldsTracks(const QString &path, const TrackList &holding)
{
    // Each track as the seven values a save writes, compared as a sorted
    // whole: a file another program wrote may list them in another order.
    const auto saved = [](const TfileInfo &t) {
        return QStringList{
            t.FullName(),       t.CDID,          QString::number(t.EncodeBitRate), t.InputFileName(), t.InputPathName(),
            t.OutputFileName(), t.OutputPathName}
            .join(QChar(0));
    };
    const std::vector<TrackPtr> inFile = ReadBatchFile(path);
    if (inFile.size() != size_t(holding.count()))
        return false;
    QStringList fileTracks;
    QStringList listTracks;
    fileTracks.reserve(qsizetype(inFile.size()));
    listTracks.reserve(holding.count());
    for (const TrackPtr &track : inFile)
        fileTracks << saved(*track);
    for (int n = 0; n < holding.count(); ++n)
        listTracks << saved(*holding.at(n));
    fileTracks.sort();
    listTracks.sort();
    return fileTracks == listTracks;
}

} // namespace BatchFile
