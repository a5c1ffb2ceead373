#include "tracks/TrackList.h"

#include <algorithm>
#include <unordered_set>

TrackList::TrackList(Order order, Selection selection, QObject *parent)
    : QAbstractListModel(parent), m_order(order), m_selection(selection),
      m_selectionModel(new QItemSelectionModel(this, this))
{}

TrackList::~TrackList() = default;

bool TrackList::lessThan(TfileInfo::TextParts a, TfileInfo::TextParts b)
{
    // Same order as QString::compare(..., Qt::CaseInsensitive), with the common
    // case of equal or ASCII characters done here: sorting 100,000 paths with
    // long shared folder prefixes is several times faster this way.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        if (x < 128 && y < 128) {
            if (x >= 'A' && x <= 'Z')
                x += 'a' - 'A';
            if (y >= 'A' && y <= 'Z')
                y += 'a' - 'A';
            if (x == y)
                continue;
            return x < y;
        }
        // Anything else is left to Qt, from the start of the character (a
        // surrogate pair is folded as a whole).
        const qsizetype from = (i > 0 && a.at(i - 1).isHighSurrogate()) ? i - 1 : i;
        const auto rest = [from](TfileInfo::TextParts t) {
            QString text;
            text.reserve(t.size() - from);
            for (qsizetype k = from; k < t.size(); ++k)
                text.append(t.at(k));
            return text;
        };
        return rest(a).compare(rest(b), Qt::CaseInsensitive) < 0;
    }
    return a.size() < b.size();
}

QString TrackList::text(int index) const
{
    const TfileInfo *track = at(index);
    return track ? track->FullName() : QString();
}

TfileInfo *TrackList::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[size_t(index)].get();
}

int TrackList::indexOf(const TfileInfo *track) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].get() == track)
            return int(i);
    }
    return -1;
}

int TrackList::insertPosition(TfileInfo::TextParts text) const
{
    if (m_order == Order::Arrival)
        return count();
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), text, [](TfileInfo::TextParts t, const TrackPtr &e) {
        return lessThan(t, e->FullNameParts());
    });
    return int(it - m_entries.begin());
}

int TrackList::add(TrackPtr track)
{
    if (!track)
        return -1;
    const int row = insertPosition(track->FullNameParts());
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(m_entries.begin() + row, std::move(track));
    endInsertRows();
    return row;
}

void TrackList::addAll(std::vector<TrackPtr> tracks)
{
    tracks.erase(std::remove(tracks.begin(), tracks.end(), nullptr), tracks.end());
    if (tracks.empty())
        return;
    if (tracks.size() == 1) {
        add(std::move(tracks.front()));
        return;
    }
    if (m_order == Order::Arrival) {
        const int first = count();
        beginInsertRows(QModelIndex(), first, first + int(tracks.size()) - 1);
        for (auto &t : tracks)
            m_entries.push_back(std::move(t));
        endInsertRows();
        return;
    }

    // Adding one by one puts each new entry after the equal ones already
    // there, so a stable sort of the newcomers merged behind equal old
    // entries gives the same order in one pass.
    const auto byText = [](const TrackPtr &a, const TrackPtr &b) {
        return lessThan(a->FullNameParts(), b->FullNameParts());
    };
    if (!std::is_sorted(tracks.begin(), tracks.end(), byText)) // batch files are usually written sorted
        std::stable_sort(tracks.begin(), tracks.end(), byText);

    // Remember the selection and the current entry by record, since the
    // merge moves rows around.
    const int current = m_selectionModel->currentIndex().row();
    const TfileInfo *currentTrack = at(current);
    std::unordered_set<const TfileInfo *> selected;
    for (int row : selectedIndexes())
        selected.insert(at(row));

    std::deque<TrackPtr> merged;
    if (m_entries.empty()) {
        merged.assign(std::make_move_iterator(tracks.begin()), std::make_move_iterator(tracks.end()));
    } else {
        std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
                   std::make_move_iterator(tracks.begin()), std::make_move_iterator(tracks.end()),
                   std::back_inserter(merged), byText);
    }

    beginResetModel();
    m_entries = std::move(merged);
    endResetModel();

    if (!selected.empty() || currentTrack) {
        QItemSelection selection;
        int currentRow = -1;
        for (int row = 0; row < count(); ++row) {
            const TfileInfo *track = m_entries[size_t(row)].get();
            if (track == currentTrack)
                currentRow = row;
            if (selected.count(track))
                selection.select(index(row), index(row));
        }
        if (currentRow >= 0)
            m_selectionModel->setCurrentIndex(index(currentRow), QItemSelectionModel::NoUpdate);
        m_selectionModel->select(selection, QItemSelectionModel::Select);
    }
}

TrackPtr TrackList::take(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    beginRemoveRows(QModelIndex(), index, index);
    TrackPtr track = std::move(m_entries[size_t(index)]);
    m_entries.erase(m_entries.begin() + index);
    endRemoveRows();
    return track;
}

std::vector<TrackPtr> TrackList::takeSelected()
{
    std::vector<TrackPtr> taken;
    const std::vector<int> rows = selectedIndexes();
    if (rows.empty())
        return taken;
    if (rows.size() == 1) {
        taken.push_back(take(rows.front()));
        return taken;
    }

    // Many rows at once: one pass that keeps the unselected entries in place.
    const int current = m_selectionModel->currentIndex().row();
    std::vector<bool> isTaken(m_entries.size(), false);
    for (int row : rows)
        isTaken[size_t(row)] = true;
    const TfileInfo *currentTrack = (current >= 0 && !isTaken[size_t(current)]) ? at(current) : nullptr;

    std::deque<TrackPtr> kept;
    taken.reserve(rows.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (isTaken[i])
            taken.push_back(std::move(m_entries[i]));
        else
            kept.push_back(std::move(m_entries[i]));
    }

    beginResetModel();
    m_entries = std::move(kept);
    endResetModel();
    if (currentTrack)
        m_selectionModel->setCurrentIndex(index(indexOf(currentTrack)), QItemSelectionModel::NoUpdate);
    return taken;
}

void TrackList::clear()
{
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int TrackList::currentIndex() const
{
    if (m_selection == Selection::Multiple) {
        const QModelIndex current = m_selectionModel->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    const QModelIndexList rows = m_selectionModel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TrackList::setCurrentIndex(int row)
{
    if (row < 0 || row >= count()) {
        m_selectionModel->clearCurrentIndex();
        if (m_selection == Selection::Single)
            m_selectionModel->clearSelection();
        return;
    }
    const auto flags =
        m_selection == Selection::Single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
    m_selectionModel->setCurrentIndex(index(row), flags);
}

bool TrackList::isSelected(int row) const
{
    return row >= 0 && row < count() && m_selectionModel->isSelected(index(row));
}

std::vector<int> TrackList::selectedIndexes() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange &range : m_selectionModel->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TrackList::select(int row, bool selected)
{
    if (row < 0 || row >= count())
        return;
    if (m_selection == Selection::Single) {
        if (selected)
            m_selectionModel->setCurrentIndex(index(row), QItemSelectionModel::ClearAndSelect);
        else
            m_selectionModel->select(index(row), QItemSelectionModel::Deselect);
        return;
    }
    m_selectionModel->select(index(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TrackList::selectAll()
{
    if (m_entries.empty())
        return;
    if (m_selection == Selection::Single) {
        select(0);
        return;
    }
    m_selectionModel->select(QItemSelection(index(0), index(count() - 1)), QItemSelectionModel::Select);
}

void TrackList::clearSelection()
{
    m_selectionModel->clearSelection();
}

QString TrackList::outcomeToolTip(const TfileInfo &track)
{
    // "encoded: /music/a.mp3" / "failed: REASON", then the run's times.
    const TfileInfo::Outcome outcome = track.outcome();
    if (outcome == TfileInfo::Outcome::None)
        return QString();
    QString text = TfileInfo::outcomeText(outcome) + QStringLiteral(": ");
    const bool wrote = outcome == TfileInfo::Outcome::Encoded || outcome == TfileInfo::Outcome::Kept;
    text += wrote ? track.outputPath() : track.outcomeReason();
    if (outcome == TfileInfo::Outcome::Kept)
        text += QStringLiteral("\ninput kept: ") + track.outcomeReason();
    if (!track.StartTime().isEmpty())
        text += QStringLiteral("\nstarted %1").arg(track.StartTime());
    if (!track.EndTime().isEmpty())
        text += QStringLiteral(", ended %1").arg(track.EndTime());
    return text;
}

int TrackList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TrackList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const TfileInfo &track = *m_entries[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return track.FullName();
    if (role == Qt::ToolTipRole)
        return outcomeToolTip(track);
    if (role == OutcomeRole)
        return int(track.outcome());
    return {};
}
