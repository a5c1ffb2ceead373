#include "app/InformationPane.h"

#include "widgets/Hint.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const BladeEncAddress = "https://lame.sourceforge.io/";
const char *const AuthorAddress = "mailto:marlisk@example.org";

// The note keeps its own line breaks (and the blanks before two of them).
const char *const NoteText = "The Grid for the Files To Encode\n"
                             "supports drag and drop from the\n"
                             "file explorer. But the files must \n"
                             "end in '.WAV' or '.AIF' for drag \n"
                             "and drop to work.";

} // namespace

InformationPane::InformationPane(QWidget *parent) : QGroupBox(QStringLiteral("Information"), parent)
{
    setObjectName(QStringLiteral("grpbxInformation"));

    m_popbtnInfo = new QToolButton;
    m_popbtnInfo->setObjectName(QStringLiteral("popbtnInfo"));
    m_popbtnInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_popbtnInfo->setIconSize(QSize(32, 32));
    m_popbtnInfo->setAutoRaise(true);
    m_popbtnInfo->setAccessibleName(QStringLiteral("Quick information"));
    setHint(m_popbtnInfo, QStringLiteral("About Marlisk"));

    auto link = [](const QString &name, const QString &caption, const QString &address) {
        auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), caption));
        label->setObjectName(name);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
        setHint(label, address);
        return label;
    };
    auto *lblFrontendFor = new QLabel(QStringLiteral("Frontend for"));
    lblFrontendFor->setObjectName(QStringLiteral("lblInfo1"));
    auto *lblWrittenBy = new QLabel(QStringLiteral("Written By"));
    lblWrittenBy->setObjectName(QStringLiteral("lblInfo2"));
    QLabel *bladeEnc =
        link(QStringLiteral("mdURLLabelBladeEnc"), QStringLiteral("BladeEnc"), QString::fromLatin1(BladeEncAddress));
    QLabel *author = link(QStringLiteral("mdURLLabelAuthor"), authorCaption(), QString::fromLatin1(AuthorAddress));
    // The mail address is the hint, without its scheme.
    setHint(author, QString::fromLatin1(AuthorAddress).mid(int(qstrlen("mailto:"))));
    auto *lblInfo3 = new QLabel(QStringLiteral("MP3 encoding by libmp3lame"));
    lblInfo3->setObjectName(QStringLiteral("lblInfo3"));

    auto *labels = new QGridLayout;
    labels->setHorizontalSpacing(6);
    labels->setVerticalSpacing(2);
    labels->addWidget(lblFrontendFor, 0, 0);
    labels->addWidget(bladeEnc, 0, 1);
    labels->addWidget(lblWrittenBy, 1, 0);
    labels->addWidget(author, 1, 1);
    labels->addWidget(lblInfo3, 2, 0, 1, 2);
    labels->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(m_popbtnInfo, 0, Qt::AlignTop);
    top->addLayout(labels, 1);

    auto *pnlNote = new QFrame;
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *lblNoteTitle = new QLabel(QStringLiteral("Note:"));
    lblNoteTitle->setObjectName(QStringLiteral("lblNoteTitle"));
    QFont bold = lblNoteTitle->font();
    bold.setBold(true);
    lblNoteTitle->setFont(bold);
    auto *lblNote = new QLabel(QString::fromLatin1(NoteText));
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setTextFormat(Qt::PlainText);
    auto *noteLayout = new QHBoxLayout(pnlNote);
    noteLayout->setContentsMargins(6, 4, 6, 4);
    noteLayout->addWidget(lblNoteTitle, 0, Qt::AlignTop);
    noteLayout->addWidget(lblNote, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addWidget(pnlNote);
}

QString InformationPane::authorCaption()
{
    return QStringLiteral("The Marlisk Team");
}
