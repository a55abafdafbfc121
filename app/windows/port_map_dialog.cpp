/*
 * Lists port mappings from a PortMapList in a flat list that allows multiple selection, with
 * buttons to delete the selected rows or close them all. Each button runs its list operation with
 * the window disabled and then rebuilds every row from the list. The view is never edited in
 * place, so after each operation it matches the list. Headings, widths and alignment come from the
 * kPortMapColumns table.
 */
#include "app/windows/port_map_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commands/port_map_list.h"
#include "app/windows/dialog_units.h"
#include "app/windows/main_controls.h"
#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

namespace {

constexpr int kIdList = 1014;
constexpr int kIdDeleteSelected = 1005;
constexpr int kIdCloseAll = 1006;
constexpr int kWidthUnits = 255;
constexpr int kHeightUnits = 119;

Qt::Alignment ColumnAlignment(int column) {
    // Every column is centred vertically, whichever horizontal side the table chooses.
    return (kPortMapColumns[column].alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QTreeWidget* MakeListView(QWidget* parent) {
    auto* view = new QTreeWidget(parent);
    view->setObjectName(ControlName(kIdList));
    // Items are only top-level, so no expand markers are drawn.
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setColumnCount(kPortMapColumnCount);
    auto* header = new QTreeWidgetItem;
    for (int column = 0; column < kPortMapColumnCount; ++column) {
        header->setText(column, ToQString(Tr(kPortMapColumns[column].heading)));
        header->setTextAlignment(column, ColumnAlignment(column));
    }
    view->setHeaderItem(header);
    // Without this, the last column would stretch over the leftover width instead of keeping its
    // table width.
    view->header()->setStretchLastSection(false);
    for (int column = 0; column < kPortMapColumnCount; ++column) {
        int width = kPortMapColumns[column].width;
        view->setColumnWidth(column, width);
        // A width of 0 in the table hides the column, although every row still fills its text.
        view->setColumnHidden(column, width == 0);
    }
    return view;
}

}  // namespace

CPortMapDlg::CPortMapDlg(PortMapList& list, QWidget* parent)
    : QDialog(parent), list_(list), view_(MakeListView(this)) {
    setWindowTitle(ToQString(kPortMapTitle));
    setFont(DialogFont());
    QPushButton* deleteSelected =
        MakeChildButton(kIdDeleteSelected, Tr(kDeleteSelectedCaption), this);
    QPushButton* closeAll = MakeChildButton(kIdCloseAll, Tr(kCloseAllCaption), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(deleteSelected);
    buttons->addWidget(closeAll);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addLayout(buttons);
    resize(DialogUnitsToPixels(font(), kWidthUnits, kHeightUnits));
    connect(deleteSelected, &QPushButton::clicked, this, [this] { OnDeleteSelected(); });
    connect(closeAll, &QPushButton::clicked, this, [this] { OnCloseAll(); });
    // Rows are filled once here, and after that only after an operation.
    ShowRows();
}

void CPortMapDlg::ShowRows() {
    view_->clear();
    for (const PortMapRow& row : list_.Rows()) {
        auto* item = new QTreeWidgetItem(view_);
        for (int column = 0; column < kPortMapColumnCount; ++column) {
            item->setText(column, ToQString(row.columns[column]));
            item->setTextAlignment(column, ColumnAlignment(column));
        }
    }
}

void CPortMapDlg::OnDeleteSelected() {
    std::vector<int> selected;
    for (QTreeWidgetItem* item : view_->selectedItems()) {
        // View positions match the positions in list_.Rows(), because ShowRows adds top-level
        // items in that order.
        selected.push_back(view_->indexOfTopLevelItem(item));
    }
    // selected is captured by reference, which works because RunDisabled calls the operation
    // before it returns.
    RunDisabled([this, &selected] { list_.DeleteSelected(selected); });
}

void CPortMapDlg::OnCloseAll() {
    RunDisabled([this] { list_.CloseAll(); });
}

template <typename Operation>
void CPortMapDlg::RunDisabled(Operation operation) {
    // Disabled while the operation runs, so no further clicks arrive. The rows are rebuilt before
    // the window is enabled again.
    setEnabled(false);
    operation();
    ShowRows();
    setEnabled(true);
}
