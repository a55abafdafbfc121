/*
 * Builds the main window's controls from a table and names each numbered control "c" plus its id,
 * which is how the other code finds it again through findChild. BuildMainControls lays the table
 * out row by row and ties mnemonic labels to the control that follows them. It then adds a hidden
 * busy panel and the status line. Tooltips are attached by a separate call. The busy panel sits
 * outside the layouts, so PlaceBusyPanel must stretch it over everything above the status line
 * after each resize.
 */
#include "app/windows/main_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

namespace {

// Chooses the factory in MakeControl; each paired kind differs from its partner by one flag only
// (default button, blue text, read-only).
enum class Kind {
    kButton,
    kDefaultButton,
    kLabel,
    kBlueLabel,
    kEdit,
    kReadOnlyEdit,
    kRadio,
    kCheck,
    kCombo
};

// Entries with this id get no object name, so no lookup can reach them; only plain labels use it.
constexpr int kNoId = -1;

// Adjacent entries with the same row value share one horizontal layout, because BuildMainControls
// opens a new row whenever the value differs from the previous entry's.
struct ControlEntry {
    int row;  // controls of one row sit side by side
    int id;
    Kind kind;
    const char* caption;
};

// The controls in the order of the window, top to bottom. The busy panel and
// the status line follow them.
const ControlEntry kControls[] = {
    {0, kIdWizard, Kind::kButton, TrKey("■■■■設定ウィザード■■■■[&w]")},
    {0, kIdHomePage, Kind::kButton, TrKey("HPへ")},
    {1, kIdWanPortLabel, Kind::kBlueLabel, TrKey("①WAN_PORT(必須) [&1]")},
    {2, kIdWanPort, Kind::kEdit, ""},
    {2, kIdPortHelp, Kind::kButton, "&?"},
    {3, kNoId, Kind::kLabel, TrKey("②PROT(TCP or UDP) [&2]")},
    {3, kIdTcp, Kind::kRadio, "TCP"},
    {3, kIdUdp, Kind::kRadio, "UDP"},
    {4, kNoId, Kind::kLabel, TrKey("③LAN_PORT(省略可) [&3]")},
    {4, kIdLanPort, Kind::kEdit, ""},
    {5, kNoId, Kind::kLabel, TrKey("④LAN_IP [&4]")},
    {6, kIdAddressMode, Kind::kCombo, ""},
    {6, kIdLanIp, Kind::kEdit, ""},
    {7, kNoId, Kind::kLabel, TrKey("⑤COMMENT  [&5]")},
    {7, kIdComment, Kind::kEdit, ""},
    {8, kIdWanIpButton, Kind::kButton, TrKey("⑥WAN_IP [&6]→ ")},
    {8, kIdCopy, Kind::kButton, "Copy"},
    {8, kIdWanIp, Kind::kReadOnlyEdit, ""},
    {9, kIdShortcut, Kind::kCheck, TrKey("⑦ｼｮｰﾄｶｯﾄ作成 [&7]")},
    {9, kNoId, Kind::kLabel, "&Mode"},
    {9, kIdTransportMode, Kind::kCombo, ""},
    {10, kNoId, Kind::kLabel, TrKey("⑧情報 [&8]")},
    {10, kIdInfo, Kind::kReadOnlyEdit, ""},
    {11, kIdTestLabel, Kind::kBlueLabel, TrKey("⑨↓↓↓ポート開放テストもこちら⑨")},
    {12, kIdRouterInfo, Kind::kButton, TrKey("⑨ﾙｰﾀｰ情報[&9]")},
    {13, kIdOpen, Kind::kDefaultButton, TrKey("⑩Port開放[&a]")},
    {13, kIdClose, Kind::kButton, TrKey("⑪Port閉鎖[&b]")},
    {14, kIdRouterPage, Kind::kButton, TrKey("⑫ルーターをブラウザで開く[&c]")},
    {15, kIdPortMap, Kind::kButton, TrKey("⑬PortMap[&d]")},
    {16, kNoId, Kind::kLabel, TrKey("⑭機器指定(uuidやip等)")},
    {17, kIdDevice, Kind::kEdit, ""},
    {17, kIdDeviceSearch, Kind::kButton, TrKey("⑮機器検索")},
};

// MakeCombo adds all four slots, so each list must fill every slot.
struct ComboItems {
    int id;
    const char* items[4];
};

const ComboItems kComboItems[] = {
    {kIdAddressMode, {TrKey("0.固定"), "1.自動1", "2.自動2", "3.自動3"}},
    {kIdTransportMode,
     {TrKey("0.自動(1,2,3すべて)"), TrKey("1.MSNモード"), TrKey("2.通常モード1"),
      TrKey("3.通常モード2")}},
};

struct Tooltip {
    int id;
    const char* text;
};

// Applied by object name once the controls exist; an id with no matching control is skipped.
const Tooltip kTooltips[] = {
    {kIdWanPort, TrKey("開放したいポート番号(1～65535)を入力します")},
    {kIdPortHelp, TrKey("ポート番号の説明表示")},
    {kIdWizard, TrKey("設定ウィザードを実行")},
    {kIdHomePage, TrKey("Sluiceホームページへ")},
    {kIdTcp, TrKey("プロトコルを選択(TCP or UDP)※大抵はTCP")},
    {kIdUdp, TrKey("プロトコルを選択(TCP or UDP)")},
    {kIdLanPort, TrKey("LAN側ポート番号を指定(通常は①と同じもの)")},
    {kIdAddressMode, TrKey("LAN_IPの取得方法を選択")},
    {kIdLanIp, TrKey("変換先(自端末)のIPを指定")},
    {kIdComment, TrKey("ポートマッピングで情報される識別文字列を指定")},
    {kIdWanIpButton, TrKey("WAN側IPをルーターから取得")},
    {kIdWanIp, TrKey("現在のWAN側IPアドレス")},
    {kIdShortcut, TrKey("ポート開放用ショートカットを作成")},
    {kIdTransportMode, TrKey("取得モード(0以外を推奨)")},
    {kIdInfo, TrKey("各種情報")},
    {kIdRouterInfo, TrKey("UPnP経由でルーターの情報を取得")},
    {kIdOpen, TrKey("ポート開放を実行")},
    {kIdClose, TrKey("ポート閉鎖を実行")},
    {kIdRouterPage, TrKey("ルーターの画面(web)を開く")},
    {kIdPortMap, TrKey("現在登録されているポートマップ情報を表示")},
};

const char* const kBusyCaption = TrKey("処理中です");

// The width, in characters, that the address box keeps when it may be narrower than its items.
constexpr int kComboMinimumChars = 8;
// Extra pixels added to a button's caption width.
constexpr int kButtonPadding = 16;
constexpr int kMargin = 6;
constexpr int kSpacing = 3;

// Only the text colour role changes; the label keeps the rest of its palette.
QLabel* MakeLabel(const QString& caption, bool blue, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    if (blue) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        label->setPalette(palette);
    }
    return label;
}

QComboBox* MakeCombo(int id, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    // The window is narrow: the address box may be narrower than its longest
    // item, whose whole text the open list still shows. The transport box shows
    // its whole choice, since "0.自動(1,2,3すべて)" cut short reads as another mode.
    if (id == kIdTransportMode) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    } else {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(kComboMinimumChars);
    }
    for (const ComboItems& list : kComboItems) {
        if (list.id != id) continue;
        for (const char* item : list.items) combo->addItem(ToQString(Tr(item)));
    }
    return combo;
}

QLineEdit* MakeEdit(bool readOnly, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(readOnly);
    return edit;
}

QPushButton* MakeButton(const QString& caption, bool isDefault, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setDefault(isDefault);
    // Qt gives a text button at least 80 pixels; the small ones ("&?", "Copy")
    // only need their caption's width.
    QString shown = caption;
    // The mnemonic '&' is not drawn, so it is left out of the measurement: "&?" is measured as
    // "?".
    shown.remove(QLatin1Char('&'));
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(shown) + kButtonPadding);
    return button;
}

// Captions go through Tr even for edits and combos, whose captions are empty and unused.
QWidget* MakeControl(const ControlEntry& control, QWidget* parent) {
    QString caption = ToQString(Tr(control.caption));
    switch (control.kind) {
        case Kind::kButton:
        case Kind::kDefaultButton:
            return MakeButton(caption, control.kind == Kind::kDefaultButton, parent);
        case Kind::kLabel:
        case Kind::kBlueLabel:
            return MakeLabel(caption, control.kind == Kind::kBlueLabel, parent);
        case Kind::kEdit:
        case Kind::kReadOnlyEdit:
            return MakeEdit(control.kind == Kind::kReadOnlyEdit, parent);
        case Kind::kRadio:
            return new QRadioButton(caption, parent);
        case Kind::kCheck:
            return new QCheckBox(caption, parent);
        case Kind::kCombo:
            return MakeCombo(control.id, parent);
    }
    // Reached only for a Kind value outside the listed cases.
    return nullptr;
}

// A label whose caption has a mnemonic moves the focus to the control after it.
void SetBuddy(QWidget* previous, QWidget* control) {
    // Only the widget just before in table order is checked, even across rows: "④LAN_IP [&4]" ends
    // row 5, and its buddy is the address combo that starts row 6.
    auto* label = qobject_cast<QLabel*>(previous);
    if (label && label->text().contains(QLatin1Char('&'))) label->setBuddy(control);
}

// Made hidden and kept out of the layouts, so it takes no space until ShowBusyPanel places and
// shows it.
QPushButton* MakeBusyPanel(QWidget* parent) {
    auto* panel = new QPushButton(ToQString(Tr(kBusyCaption)), parent);
    panel->setObjectName(ControlName(kIdBusyPanel));
    panel->setFocusPolicy(Qt::NoFocus);
    // The window is disabled while the panel is up; the panel still reads
    // as it would on an enabled window.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     palette.color(QPalette::Active, QPalette::ButtonText));
    panel->setPalette(palette);
    panel->hide();
    return panel;
}

}  // namespace

// For example, id 1012 gives "c1012"; every lookup below depends on this exact format.
QString ControlName(int id) {
    return QStringLiteral("c%1").arg(id);
}

QPushButton* MakeChildButton(int id, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(ToQString(caption), parent);
    button->setObjectName(ControlName(id));
    // With autoDefault off, Enter does not press this button just because it has focus.
    button->setAutoDefault(false);
    return button;
}

void BuildMainControls(QDialog* dialog) {
    auto* rows = new QVBoxLayout(dialog);
    rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    rows->setSpacing(kSpacing);
    QHBoxLayout* row = nullptr;
    // -1 is below every row number, so the first entry always opens a row.
    int rowNumber = -1;
    QWidget* previous = nullptr;
    for (const ControlEntry& control : kControls) {
        if (control.row != rowNumber) {
            row = new QHBoxLayout;
            row->setSpacing(kSpacing);
            rows->addLayout(row);
            rowNumber = control.row;
        }
        QWidget* widget = MakeControl(control, dialog);
        if (control.id != kNoId) widget->setObjectName(ControlName(control.id));
        // previous may belong to the row before, which lets a label that ends one row serve a
        // control that starts the next.
        if (previous) SetBuddy(previous, widget);
        row->addWidget(widget);
        previous = widget;
    }
    // The stretch takes the spare height, so the rows stay at the top and the status line at the
    // bottom.
    rows->addStretch();
    // The panel is not added to any layout; PlaceBusyPanel gives it its geometry.
    MakeBusyPanel(dialog);
    QLineEdit* status = MakeEdit(true, dialog);
    status->setObjectName(ControlName(kIdStatusLine));
    rows->addWidget(status);
}

// Kept apart from BuildMainControls; CSluiceDlg calls it only for interactive runs.
void AttachMainTooltips(QDialog* dialog) {
    for (const Tooltip& tip : kTooltips) {
        auto* control = dialog->findChild<QWidget*>(ControlName(tip.id));
        if (control) control->setToolTip(ToQString(Tr(tip.text)));
    }
}

// Makes the panel full width from the top edge down to the status line's top, so the status line
// stays visible below it. If either control is missing, the call does nothing.
void PlaceBusyPanel(QDialog* dialog) {
    QLineEdit* status = EditControl(dialog, kIdStatusLine);
    QPushButton* panel = BusyPanel(dialog);
    if (!status || !panel) return;
    panel->setGeometry(0, 0, dialog->width(), status->y());
}

// These lookups return null when no child of the asked type has that name, as when EditControl is
// given a button's id.
QLineEdit* EditControl(const QWidget* dialog, int id) {
    return dialog->findChild<QLineEdit*>(ControlName(id));
}

QComboBox* ComboControl(const QWidget* dialog, int id) {
    return dialog->findChild<QComboBox*>(ControlName(id));
}

QAbstractButton* ButtonControl(const QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(ControlName(id));
}

QPushButton* BusyPanel(const QWidget* dialog) {
    return dialog->findChild<QPushButton*>(ControlName(kIdBusyPanel));
}
