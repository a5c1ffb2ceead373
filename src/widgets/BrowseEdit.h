#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A line of text with a "..." browse button beside it; what the button opens
// is the subclass's business (a file dialog, a folder chooser). F4 or
// Alt+Down in the text does what the button does.
class BrowseEdit : public QWidget
{
    Q_OBJECT
    // The text as a property, so a settings store can keep it.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_button; }

signals:
    void textChanged(const QString &text);

public slots:
    virtual void browse() = 0;

protected:
    explicit BrowseEdit(QWidget *parent = nullptr);

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
};
