#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// A general-purpose about box: a picture, a title, an author, a copyright
// year with a company, a postal address and a description. The caller fills
// the eleven fields in, shows the box modally and destroys it; the fields
// reach the controls when the box is shown (FormShow). "&Ok" closes it and
// keeps the keyboard focus: a click into the description hands it back.
class TfrmVelAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmVelAboutBox(QWidget *parent = nullptr);

    QString Company;
    QString Author;
    QString Copyright;
    QString AddressStreet1;
    QString AddressStreet2;
    QString AddressCity;
    QString AddressState;
    QString AddressPostalCode;
    QString AddressCountry;
    QString Title;
    QString Description;

    // The program's 32 x 32 picture, drawn for a screen of that device pixel
    // ratio (its pixmap then has 32 x 32 times the ratio pixels).
    static QPixmap programPicture(qreal devicePixelRatio = 1.0);

    QPushButton *btnOk() const { return m_btnOk; }
    QPlainTextEdit *memoDescription() const { return m_memoDescription; }

public slots:
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Fills the controls from the fields.
    virtual void FormShow();
    virtual void memoDescriptionMouseDown();

private:
    // Makes the description area as high as its text at the box's width.
    void fitDescription();

    QLabel *newLabel(const char *name, QWidget *parent, const QString &text = QString());

    QFrame *m_pnlImage;
    QLabel *m_imageAbout;
    QLabel *m_lblTitle;
    QLabel *m_lblAuthor;
    QLabel *m_lblCopyright;
    QLabel *m_lblCompany;
    QGroupBox *m_grpAddress;
    QLabel *m_lblAddressStreet1;
    QLabel *m_lblAddressStreet2;
    QLabel *m_lblAddressCity;
    QLabel *m_lblAddressState;
    QLabel *m_lblAddressCountry;
    QLabel *m_lblAddressPostalCode;
    QFrame *m_pnlDescription;
    QPlainTextEdit *m_memoDescription;
    QPushButton *m_btnOk;
};
