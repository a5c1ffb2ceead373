#include "widgets/StoredProperties.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMetaProperty>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace {

// The control may go before the window does; a property of a gone control
// fails, and a failing entry is skipped.
QObject *alive(const QPointer<QObject> &control)
{
    if (!control)
        throw std::runtime_error("the control is gone");
    return control.data();
}

QByteArray qtPropertyName(const QObject *control, const QString &name)
{
    const QMetaObject *meta = control->metaObject();
    QByteArray exact = name.toLatin1();
    if (meta->indexOfProperty(exact.constData()) >= 0)
        return exact;
    QByteArray lower = exact;
    if (!lower.isEmpty())
        lower[0] = char(QChar::toLower(uchar(lower[0])));
    if (meta->indexOfProperty(lower.constData()) >= 0)
        return lower;
    return QByteArray();
}

StoredProperty bind(const StoredEntry &entry, QObject *control)
{
    StoredProperty prop;
    prop.entry = entry.entry;
    prop.kind = entry.kind;
    if (!control)
        return prop;
    const QString name = entry.entry.section(QLatin1Char('.'), 1);
    const QPointer<QObject> p(control);

    if (name == QLatin1String("Checked") && qobject_cast<QAbstractButton *>(control)) {
        prop.get = [p] { return QVariant(static_cast<QAbstractButton *>(alive(p))->isChecked()); };
        prop.set = [p](const QVariant &value) { static_cast<QAbstractButton *>(alive(p))->setChecked(value.toBool()); };
    } else if (name == QLatin1String("Text") && qobject_cast<QComboBox *>(control)) {
        prop.get = [p] { return QVariant(static_cast<QComboBox *>(alive(p))->currentText()); };
        prop.set = [p](const QVariant &value) {
            auto *box = static_cast<QComboBox *>(alive(p));
            if (box->isEditable())
                box->setCurrentText(value.toString());
            else
                box->setCurrentIndex(box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        };
    } else {
        const QByteArray property = qtPropertyName(control, name);
        if (property.isEmpty())
            return prop;
        prop.get = [p, property] { return alive(p)->property(property.constData()); };
        prop.set = [p, property](const QVariant &value) {
            if (!alive(p)->setProperty(property.constData(), value))
                throw std::runtime_error("the property was refused");
        };
    }
    return prop;
}

} // namespace

std::vector<StoredProperty> bindStoredProps(QWidget *window, const QList<StoredEntry> &entries)
{
    std::vector<StoredProperty> props;
    for (const StoredEntry &entry : entries) {
        const QString name = entry.entry.section(QLatin1Char('.'), 0, 0);
        StoredProperty prop = bind(entry, window->findChild<QObject *>(name));
        if (prop.get)
            props.push_back(std::move(prop));
    }
    return props;
}
