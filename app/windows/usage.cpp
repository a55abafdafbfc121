/*
 * Builds the command-line texts around one grammar string. UsageText and NoDisplayLine pass their
 * prose through Tr and append the grammar as written. UnknownSwitchLine and VersionLine are fixed
 * English with the argument or the build's version inserted.
 */
#include "app/windows/usage.h"

#include "foundation/build_settings.h"
#include "foundation/text_catalogue.h"

namespace {

// Shared by the help text, the unknown-switch line and the no-display line, so all three always
// show the same grammar. It never goes through Tr, so it reads the same in every language.
const char kGrammar[] =
    "sluice [switch] [WAN ports] [TCP|UDP] [LAN ports] [LAN IP|自動1|自動2|自動3] [comment]";

}  // namespace

std::string UsageText() {
    // Each paragraph goes through Tr on its own as one unit. The grammar and the joining line ends
    // stay outside the translated pieces, so a translation cannot drop or reorder them.
    return Tr("使い方: ") + std::string(kGrammar) + "\n\n" +
           Tr("スイッチは最初の引数です。その中の語は位置も大文字小文字も問わず探されるので、\n"
              "/open、open、-OPEN は同じで、/open_hide は二つを組み合わせます:\n"
              "  open      WANポートを LAN IP の LANポートへ割り当てます\n"
              "  close     WANポートの割り当てを削除します\n"
              "  closeall  このコンピューター宛ての割り当てをすべて削除します\n"
              "  list      ルーターの割り当てをすべて標準出力に一行ずつ出します:\n"
              "            WANポート、プロトコル、LAN IP、LANポート、有効、説明、\n"
              "            リース期間をタブで区切ります。二つ目の引数は件数です\n"
              "            (1-1000、既定は100)\n"
              "  setup     デスクトップにショートカットを作ります\n"
              "  wizard    設定ウィザードを実行します\n"
              "  hide      open、close、closeall、list と共に: ウィンドウを出しません\n"
              "  porttest  ウィンドウなしのポート開放テスト: sluice /porttest 28800 TCP\n"
              "            (または UDP)。記録は標準出力へ。外部から届けば終了コード1、\n"
              "            届かなければ2。設定/IPv6=on なら、このコンピューターの\n"
              "            グローバルIPv6アドレスでも(openで開けたピンホールを通して)\n"
              "            試し、両方届いて1\n"
              "  keep      open と同じくポートを開き、SIGTERM、SIGINT、SIGHUP まで開いたまま\n"
              "            にします: 更新し、確認し、ルーターが失ったり再起動したりした後は\n"
              "            開き直し、このコンピューターの LAN アドレスが変わると移します\n"
              "            (自動1-3)。ウィンドウは出しません。出来事ごとに標準エラー出力へ\n"
              "            一行。終わりにすべてのポートを閉じたら終了コード1、最初の開放に\n"
              "            失敗したかポートが開いたままなら2 (設定 設定/KeepLease 既定\n"
              "            3600 秒、設定/KeepCheck 60 秒)\n"
              "  debug     一時フォルダにトレース Sluice_Debug.txt を書きます\n"
              "スイッチがなければメインウィンドウを開きます(ディスプレイが必要です)。\n"
              "sluice.def が知っているサーバーのフォルダで起動すると、サーバーのポートを開き、\n"
              "サーバーを起動し、終了したらポートを閉じます(ディスプレイの有無を問いません)。\n"
              "\n"
              "ポート: 8000、範囲 8000-8005、列挙 8000,9000、またはその組み合わせ。最大10個。\n"
              "LAN IP: アドレス、または自動1、自動2、自動3 "
              "でこのコンピューターのアドレスを探します。\n"
              "\n"
              "終了コード: 1 完了、2 失敗(ルーターなし、ルーターの拒否、入力の誤り)、\n"
              "0 setup か wizard の終了、または監視中のサーバーが終了してポートを閉じた時。\n"
              "監視中のポートを閉じられなかった時も2です。\n"
              "詳しくはマニュアル sluice(1) に、ファイルと環境変数と共に書いてあります。\n") +
           "\n" +
           Tr("IPv6: keep と監視は、設定/IPv6 が off でなければ各ポートを\n"
              "このコンピューターのグローバル IPv6 アドレスにもルーターの IPv6\n"
              "ファイアウォールで開いたままにします(ピンホール、リースは設定/PinholeLease\n"
              "30-86400 秒、既定は設定/KeepLease、0 と一日を超える値は 86400)。IPv6 を\n"
              "開けない回線やルーターは一度そう書き、失敗にしません。open と close\n"
              "では設定/IPv6 の既定は off です。closeall は設定/IPv6 に関わらず、\n"
              "記録にある IPv6 の開放(ピンホールと PCP のマッピング)をすべて閉じます。\n") +
           "\n" +
           Tr("PCP/NAT-PMP: 設定/Protocol が auto(既定)なら UPnP のルーターが見つからない時、\n"
              "pcp なら常に、既定経路のゲートウェイの UDP 5351 番に PCP、だめなら NAT-PMP\n"
              "で頼みます(upnp なら頼みません)。そのマッピングは設定フォルダの\n"
              "sluice-openings.txt に記録し、後の close と closeall はそこから削除します。\n");
}

// The argument is inserted exactly as given, with no quoting or escaping. For example, "/opne"
// gives: sluice: unknown switch "/opne"; usage: sluice [switch] ... followed by a line end.
std::string UnknownSwitchLine(const std::string& argument) {
    return "sluice: unknown switch \"" + argument + "\"; usage: " + kGrammar + "\n";
}

// Wrapping the first literal in std::string is what lets the + join the build setting's text and
// the line end.
std::string VersionLine() {
    return std::string("sluice ") + SLUICE_VERSION + "\n";
}

// Only the prefix is translated; the grammar follows untranslated, as in the help text.
std::string NoDisplayLine() {
    return Tr("sluice: ウィンドウを表示するディスプレイがありません。使い方: ") +
           std::string(kGrammar) + "\n";
}
