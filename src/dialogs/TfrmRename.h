#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a new name: "New Name:", an edit field, OK and Cancel. Centred on
// the screen, without title-bar buttons.
class TfrmRename : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRename(QWidget *parent = nullptr);

    QString newName() const;
    void setNewName(const QString &name);

    QLineEdit *edtNewName() const { return m_edtNewName; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_lblNewName;
    QLineEdit *m_edtNewName;
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
};
