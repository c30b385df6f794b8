/*
 * Asks the operator for an address range and, for a fast scan, a turnaround margin, and hands them
 * on as a scan request. The constructor builds the widgets and shows the port and speed in use at
 * that moment. ok() checks the inputs, turns the margin into a time limit per address, closes the
 * window and emits scanRequested(); the scan itself is not run here. Bad input leaves the window
 * open for correction.
 */
#include "discovery/frmSearch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "discovery/discovery.h"
#include "link/modulestate.h"
#include "link/serialcontrol.h"
#include "link/settingstext.h"

namespace rx {

frmSearch::frmSearch(DialogHost& host) : BenchDialog(host, "frmSearch", QStringLiteral("搜索"), 4005, 3195)
{
    auto* col = new QVBoxLayout(this);
    auto* noteFrame = new QGroupBox(this);
    auto* note = new QLabel(
        QStringLiteral("搜索联网的模块,如果要改变串口和波特率,按取消键返回演示程序窗口，进行重新设置!"), noteFrame);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #804000;"));
    (new QVBoxLayout(noteFrame))->addWidget(note);
    col->addWidget(noteFrame);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(QStringLiteral("串  口："), this));
    Label2[2] = new QLabel(this);
    Label2[2]->setObjectName(QStringLiteral("Label2(2)"));
    Label2[2]->setStyleSheet(QStringLiteral("color: blue;"));
    portRow->addWidget(Label2[2]);
    portRow->addStretch();
    portRow->addWidget(new QLabel(QStringLiteral("波特率："), this));
    Label2[3] = new QLabel(this);
    Label2[3]->setObjectName(QStringLiteral("Label2(3)"));
    Label2[3]->setStyleSheet(QStringLiteral("color: blue;"));
    portRow->addWidget(Label2[3]);
    col->addLayout(portRow);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("搜索地址范围从"), this));
    Text2 = new QLineEdit(QStringLiteral("0"), this);
    Text2->setObjectName(QStringLiteral("Text2"));
    rangeRow->addWidget(Text2);
    rangeRow->addWidget(new QLabel(QStringLiteral("到"), this));
    Text1 = new QLineEdit(QStringLiteral("255"), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    rangeRow->addWidget(Text1);
    col->addLayout(rangeRow);

    // The fast scan waits for each address only as long as its answer takes on the line, plus
    // the margin the modules need to turn round.
    auto* fastRow = new QHBoxLayout;
    CheFast = new QCheckBox(QStringLiteral("快速搜索"), this);
    CheFast->setObjectName(QStringLiteral("CheFast"));
    fastRow->addWidget(CheFast);
    fastRow->addStretch();
    // Label, field and unit share one parent widget, so a single setEnabled() switches them
    // together.
    auto* margin = new QWidget(this); // "余量 [20] ms", usable while the box is ticked
    auto* marginRow = new QHBoxLayout(margin);
    marginRow->setContentsMargins(0, 0, 0, 0);
    auto* marginLabel = new QLabel(QStringLiteral("余量"), margin);
    marginRow->addWidget(marginLabel);
    Text3 = new QLineEdit(QString::number(kFastScanMarginDefaultMs), margin);
    Text3->setObjectName(QStringLiteral("Text3"));
    // The validator restrains typing but still lets the field be left empty, so ok() has to check
    // the text again.
    Text3->setValidator(new QIntValidator(0, kFastScanMarginMaxMs, Text3));
    Text3->setMaxLength(3);
    Text3->setAlignment(Qt::AlignRight);
    // Room for four digits in the current font plus 12 pixels, one digit more than can be typed.
    Text3->setFixedWidth(Text3->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    marginLabel->setBuddy(Text3);
    marginRow->addWidget(Text3);
    marginRow->addWidget(new QLabel(QStringLiteral("ms"), margin));
    // toggled() fires only on a change, so the state that matches the unticked box must be set by
    // hand.
    margin->setEnabled(false);
    connect(CheFast, &QCheckBox::toggled, margin, &QWidget::setEnabled);
    fastRow->addWidget(margin);
    col->addLayout(fastRow);

    col->addLayout(buttonRow(&OK, "OK", QStringLiteral("确定"), &Cancel, "Cancel"));
    connect(OK, &QPushButton::clicked, this, &frmSearch::ok);

    Label2[2]->setText(QString::number(m_host.port().commPort()));
    Label2[3]->setText(speedText(m_host.port().settings()));
}

void frmSearch::ok()
{
    // The field names run against the reading order: Text1 holds the end of the range and Text2
    // its start.
    const int last = leadingNumber(Text1->text());
    const int first = leadingNumber(Text2->text());
    // Addresses are one byte; a range that runs backwards would never end.
    if (!validScanRange(first, last)) {
        m_host.messages().inform(QStringLiteral("输入提示！"),
                                 QStringLiteral("搜索地址范围应在0到255之间，且起始地址不能大于结束地址！"));
        return;
    }
    // 0 tells the receiver that no fast limit was asked for. It cannot be confused with a computed
    // limit, which is never below kFastScanFloorMs.
    int fastLimitMs = 0;
    if (CheFast->isChecked()) {
        const std::optional<int> margin = fastScanMargin(Text3->text());
        // This tests for a missing value, not for zero: a margin of 0 is accepted and leaves just
        // the wire time, raised to the floor if it is shorter.
        if (!margin) {
            m_host.messages().inform(QStringLiteral("输入提示！"),
                                     QStringLiteral("余量应在0到%1毫秒之间！").arg(kFastScanMarginMaxMs));
            Text3->setFocus();
            return;
        }
        // The port settings are read at the moment of OK, so the limit follows the present speed
        // and character format even if they differ from the labels above.
        fastLimitMs = fastScanLimitMs(m_host.port().portSettings(), *margin);
    }
    close();
    // The values were copied into locals before close(), so nothing is read from the widgets once
    // the window has been told to close.
    emit scanRequested(first, last, fastLimitMs);
}

} // namespace rx
