/*
 * Fills a dialog with one column of fixed, word-wrapped labels. All of it happens in the
 * constructor.
 */
#include "app/frmabout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace rx {

frmabout::frmabout(DialogHost& host) : BenchDialog(host, "frmabout", QStringLiteral("关于我们!"), 5115, 3405)
{
    auto* col = new QVBoxLayout(this);
    // Each label belongs to the dialog, which deletes it, and is returned so that the caller can
    // set it up further, as the first call does with its object name.
    auto label = [&](const QString& text, const char* style) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QLatin1String(style));
        l->setWordWrap(true);
        col->addWidget(l);
        return l;
    };
    label(QStringLiteral("RX-M智能产品MODBUS协议测试软件(V3.0)"), "color: red; font-weight: bold; font-size: 12pt;")
        ->setObjectName(QStringLiteral("Label1"));
    label(QStringLiteral("塔姆瑞克斯公司"), "color: green; font-weight: bold;");
    label(QStringLiteral("Tamrix Co., Ltd."), "color: green;");
    label(
        QStringLiteral("地址、邮编、免费热线、销售电话、技术支持电话、传真及网址：请见产品说明书或包装上的联系信息。"),
        "");
    col->addStretch();
}

} // namespace rx
