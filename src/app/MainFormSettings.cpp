#include "app/MainFormSettings.h"

#include "app/RadioGroup.h"
#include "settings/MainSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSpinBox>

#include <stdexcept>

namespace {

// The control may go before the window does; a property of a gone control
// fails, and a failing entry is skipped.
template <typename T>
T *alive(const QPointer<T> &control)
{
    if (!control)
        throw std::runtime_error("the control is gone");
    return control.data();
}

StoredProperty bind(const MainSettings::Entry &entry, QObject *control)
{
    StoredProperty prop;
    prop.entry = entry.entry;
    prop.kind = entry.kind;
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        QPointer<QCheckBox> p(box);
        prop.get = [p] { return QVariant(alive(p)->isChecked()); };
        prop.set = [p](const QVariant &value) { alive(p)->setChecked(value.toBool()); };
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QPointer<QComboBox> p(combo);
        prop.get = [p] { return QVariant(alive(p)->currentText()); };
        prop.set = [p](const QVariant &value) {
            QComboBox *c = alive(p);
            if (c->isEditable())
                c->setCurrentText(value.toString());
            else
                c->setCurrentIndex(c->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        };
    } else if (auto *group = qobject_cast<RadioGroup *>(control)) {
        QPointer<RadioGroup> p(group);
        prop.get = [p] { return QVariant(alive(p)->itemIndex()); };
        prop.set = [p](const QVariant &value) { alive(p)->setItemIndex(value.toInt()); };
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        QPointer<QSpinBox> p(spin);
        prop.get = [p] { return QVariant(alive(p)->value()); };
        prop.set = [p](const QVariant &value) { alive(p)->setValue(value.toInt()); };
    }
    return prop;
}

} // namespace

std::vector<StoredProperty> bindMainStoredProps(QWidget *window)
{
    std::vector<StoredProperty> props;
    for (const MainSettings::Entry &entry : MainSettings::storedEntries()) {
        const QString name = entry.entry.section(QLatin1Char('.'), 0, 0);
        StoredProperty prop = bind(entry, window->findChild<QObject *>(name));
        if (prop.get)
            props.push_back(std::move(prop));
    }
    return props;
}
