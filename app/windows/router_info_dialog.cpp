/*
 * Serves as the view for the RouterInfo logic. Through the overridden view calls, the logic writes
 * the report, reads and shows the port, enables or disables the test buttons and drives one
 * one-shot timer. The window in turn forwards button clicks, timeouts and close requests to the
 * logic. logic_.OnInit comes last in the constructor, when every control and connection exists.
 */
#include "app/windows/router_info_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/windows/dialog_units.h"
#include "app/windows/main_controls.h"
#include "app/windows/message_output.h"
#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

namespace {

const char* const kTitle = TrKey("ルーター情報");
const char* const kTcpCaption = TrKey("⑲ポート開放テスト(外部からの接続チェック) [&c]");
const char* const kUdpCaption = TrKey("⑳ポート開放テスト(UDPの場合)");
const char kMessageTitle[] = "Sluice";
constexpr int kFontPoints = 9;
constexpr int kIdReport = 1000;
constexpr int kIdPort = 1001;
constexpr int kIdTcpTest = 1005;
constexpr int kIdUdpTest = 1006;
constexpr int kWidthUnits = 229;
constexpr int kHeightUnits = 273;
constexpr int kPortChars = 6;

}  // namespace

CRouterInfoDlg::CRouterInfoDlg(RouterInfo& logic, MessageOutput& messages, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      messages_(messages),
      report_(new QPlainTextEdit(this)),
      port_(new QLineEdit(this)),
      tcp_(MakeChildButton(kIdTcpTest, Tr(kTcpCaption), this)),
      udp_(MakeChildButton(kIdUdpTest, Tr(kUdpCaption), this)),
      timer_(new QTimer(this)) {
    setWindowTitle(ToQString(Tr(kTitle)));
    setFont(FixedPitchFont(kFontPoints));
    report_->setObjectName(ControlName(kIdReport));
    report_->setReadOnly(true);
    port_->setObjectName(ControlName(kIdPort));
    // Room for twelve '0' widths, six characters doubled; if '0' is 7 px wide, the limit is 7 × 6
    // × 2 = 84 px.
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kPortChars *
                           2);
    auto* tcpRow = new QHBoxLayout;
    // The TCP button takes the spare width, and the port box stays narrow.
    tcpRow->addWidget(tcp_, 1);
    tcpRow->addWidget(port_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(report_, 1);
    layout->addLayout(tcpRow);
    layout->addWidget(udp_);
    resize(DialogUnitsToPixels(font(), kWidthUnits, kHeightUnits));
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { logic_.OnTimer(); });
    connect(tcp_, &QPushButton::clicked, this, [this] { logic_.OnTcpTest(); });
    connect(udp_, &QPushButton::clicked, this, [this] { logic_.OnUdpTest(); });
    // Called last, so the logic can already use every control, the timer and the connections.
    logic_.OnInit(*this);
}

void CRouterInfoDlg::reject() {
    // The logic decides whether to close; false keeps the window open.
    if (logic_.OnClose()) QDialog::reject();
}

void CRouterInfoDlg::ShowReport(const std::string& text) {
    report_->setPlainText(ToDisplayText(text));
    // Moving the cursor to the end scrolls to the newest lines.
    report_->moveCursor(QTextCursor::End);
}

std::string CRouterInfoDlg::ReadPort() {
    return FromQString(port_->text());
}

void CRouterInfoDlg::ShowPort(const std::string& text) {
    port_->setText(ToQString(text));
}

void CRouterInfoDlg::ShowMessage(const std::string& text) {
    messages_.Show(text, kMessageTitle);
}

void CRouterInfoDlg::EnableTests(bool enable) {
    tcp_->setEnabled(enable);
    udp_->setEnabled(enable);
}

void CRouterInfoDlg::StartTimer(int ms) {
    timer_->start(ms);
}

void CRouterInfoDlg::CloseWindow() {
    timer_->stop();
    // The timer is stopped so a pending timeout cannot reach the logic after closing. accept does
    // not pass through reject, so logic_.OnClose is not asked again.
    accept();
}
