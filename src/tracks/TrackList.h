#pragma once

#include "tracks/TfileInfo.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <deque>
#include <vector>

// One track list: an ordered sequence of (text, record) entries with a
// selection and a current entry. It is a Qt item model so a list view can show
// it directly, but it holds no window code; the selection lives in the list's
// own selection model, which the view shares.
class TrackList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Order
    {
        Sorted,
        Arrival
    };
    enum class Selection
    {
        Multiple,
        Single
    };

    TrackList(Order order, Selection selection, QObject *parent = nullptr);
    ~TrackList() override;

    Order order() const { return m_order; }
    Selection selectionMode() const { return m_selection; }
    QItemSelectionModel *selectionModel() const { return m_selectionModel; }

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QString text(int index) const;
    // The record of the entry at the index; nullptr when the index is outside the list.
    TfileInfo *at(int index) const;
    int indexOf(const TfileInfo *track) const;

    // Adds an entry at its sorted place (after entries with an equal text) or
    // at the end, and gives its index.
    int add(TrackPtr track);
    // Adds many entries at once, with the same result as adding them one by one.
    void addAll(std::vector<TrackPtr> tracks);
    // Takes the entry out without destroying its record; nullptr when the index is outside.
    TrackPtr take(int index);
    // Takes every selected entry out, from the top, and gives their records in that order.
    std::vector<TrackPtr> takeSelected();
    // Empties the list and destroys its records.
    void clear();

    // The current entry: the focused entry of a multi-selection list, the
    // selected entry of a single-selection list; -1 when there is none.
    int currentIndex() const;
    void setCurrentIndex(int index);
    bool isSelected(int index) const;
    std::vector<int> selectedIndexes() const;
    void select(int index, bool selected = true);
    void selectAll();
    void clearSelection();

    // Case-insensitive ordering of entry texts.
    static bool lessThan(TfileInfo::TextParts a, TfileInfo::TextParts b);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The entry's text; its tooltip says what became of it in its last run
    // (outcomeToolTip), and OutcomeRole gives that as a TfileInfo::Outcome.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    static constexpr int OutcomeRole = Qt::UserRole + 1;
    // "failed: REASON\nstarted ..., ended ..."; empty for a track not run.
    static QString outcomeToolTip(const TfileInfo &track);

private:
    int insertPosition(TfileInfo::TextParts text) const;

    Order m_order;
    Selection m_selection;
    QItemSelectionModel *m_selectionModel;
    // A deque, so that taking entries from the front (the queue driver takes
    // each track from the top of the Queue) moves none of the others.
    std::deque<TrackPtr> m_entries;
};
