#pragma once

#include <QGroupBox>

class QToolButton;

// The information group grpbxInformation below the file lists: the button
// popbtnInfo ("About Marlisk"), the two link labels with what the program is
// a front end for and who wrote it, and the sunken note on drag and drop.
// The links open in the desktop's browser and mail program by themselves;
// the window connects the button.
class InformationPane : public QGroupBox
{
    Q_OBJECT

public:
    explicit InformationPane(QWidget *parent = nullptr);

    QToolButton *popbtnInfo() const { return m_popbtnInfo; }

    // Who wrote the program, as the author's link and the about box show it.
    static QString authorCaption();

private:
    QToolButton *m_popbtnInfo = nullptr;
};
