#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A group box of radio buttons, one per item, top to bottom. ItemIndex is the
// checked item, -1 for none. Whenever it changes, by a click or by
// setItemIndex, Click is emitted, so a restored value runs the group's click
// handler as a click would.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)

public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int itemIndex() const { return m_itemIndex; }
    // Below -1 gives -1 (no item checked), beyond the last item the last.
    void setItemIndex(int index);

    int count() const { return int(m_buttons.size()); }
    QRadioButton *button(int index) const { return m_buttons.value(index); }

signals:
    void Click();

private:
    void buttonClicked(int index);

    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
    int m_itemIndex = -1;
};
