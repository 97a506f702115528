// The buttons that open the screen's dialogs and run its maintenance flows,
// and the Network page's card list, address boxes and link-card box.

#include "settings/wizardparawidget.h"

#include "base/texttable.h"
#include "link/network.h"
#include "settings/maintenance.h"
#include "settings/mainwindowcalls.h"
#include "settings/networkpage.h"
#include "settings/paragroups.h"
#include "settings/recordbrowser.h"
#include "store/wizardpara.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editip.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>

// Wires the settings screen's controls to their slots and carries out what the Network page, the
// parameter groups and the record list ask for. Network edits go into the edit copies gpWParaBak
// and gpNet->netCardBak; the applied gpWPara is just read, for the live wlan addresses. Picking a
// card runs SlotCmbCard, which fills the address boxes, and typing in a box goes back through
// storeAddress under the card then selected. Maintenance buttons hand their work to Maintenance
// and refresh the widgets by its result. The widgets must exist before this runs, because the
// connections and the first filling of the group list use them directly.
void WizardParaWidget::connectActions()
{
    connect(btnResetCount, &QPushButton::clicked, this, &WizardParaWidget::ResetTotal);
    connect(btnChangePwd, &QPushButton::clicked, this, &WizardParaWidget::ChangePwd);
    connect(btnExportData, &QPushButton::clicked, this, &WizardParaWidget::SlotExportData);
    connect(btnUpdateApp, &QPushButton::clicked, this, &WizardParaWidget::SlotUpdateApp);
    connect(btnCalibration, &QPushButton::clicked, this, &WizardParaWidget::SlotCalibration);
    connect(btnGroupBackup, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupBackup);
    connect(btnGroupRestore, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupRestore);
    connect(btnGroupDelete, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupDelete);
    connect(cmbGroups, qOverload<int>(&QComboBox::currentIndexChanged), this, &WizardParaWidget::SlotParaGroupChange);
    connect(listRecordDays, &QListWidget::itemClicked, this, &WizardParaWidget::UpdateRecord);
    connect(btnReorder, &QPushButton::clicked, this, &WizardParaWidget::SlotTuneCamera);
    connect(btnIOName, &QPushButton::clicked, this, &WizardParaWidget::SlotShowCustomIONameWidget);

    connect(chkCntNet, &QCheckBox::stateChanged, this, &WizardParaWidget::SlotCBoxIsUseCntNet);
    connect(cmbCard, qOverload<int>(&QComboBox::currentIndexChanged), this, &WizardParaWidget::SlotCmbCard);
    connect(cmbCard, &ComboBox::clicked, this, &WizardParaWidget::SlotClickCmbCard);
    connect(ipAddress, &EditIP::textchange, this, &WizardParaWidget::SlotIpTimelyModify);
    connect(ipMask, &EditIP::textchange, this, &WizardParaWidget::SlotMaskTimelyModify);
    connect(ipGateway, &EditIP::textchange, this, &WizardParaWidget::SlotWayTimelyModify);
    connect(chkUseCard, &QAbstractButton::pressed, this, &WizardParaWidget::SlotCntClick);
    connect(chkUseCard, &QCheckBox::stateChanged, this, &WizardParaWidget::SlotCntName);

    ParaGroupUpdateList();
}


// Dialogs

void WizardParaWidget::handOverTo(QWidget* dialog)
{
    // Without a dialog the screen stays up, instead of hiding with nothing to take its place.
    if (!dialog)
        return;
    // hide() delivers hideEvent before it returns, so the flag needs to stand just around that
    // call. hideEvent reads it and skips putting back the applied camera and volume values, which
    // would throw away the edits.
    m_hidingForDialog = true;
    hide();
    m_hidingForDialog = false;
    dialog->show();
    dialog->raise();
}

void WizardParaWidget::SlotTuneCamera()
{
    handOverTo(MainWindowCalls::cameraRenumberingDialog());
}

void WizardParaWidget::SlotShowCustomIONameWidget()
{
    handOverTo(MainWindowCalls::ioNamesDialog());
}

// Network page

void WizardParaWidget::SlotCBoxIsUseCntNet(int state)
{
    cntNetShown = state != 0;
    for (const QString& name : SettingsRules::networkLinkWidgets()) {
        QWidget* w = pageWidget(name);
        if (!w)
            continue;
        // Unticking hides the link widgets on whatever page is open, but ticking shows them on the
        // Network page alone. The box is also set by loadNetworkWidgets, when another page may be
        // current, and the widgets would then appear on top of it.
        if (!cntNetShown)
            w->hide();
        else if (curPage == SettingsPage::Network)
            w->show();
    }
    update();
}

void WizardParaWidget::SlotCmbCard(int index)
{
    // An empty card list arrives as index -1 and gives an empty card name.
    const QString card = index >= 0 ? cmbCard->itemText(index) : QString();
    // Cleared before the early return, so the paint does not show the previous card's MAC when
    // there is no data.
    macText.clear();
    if (!gpNet || !gpWParaBak) {
        update();
        return;
    }
    // Works on netCardBak, the same edit copy that storeAddress writes to, not on the applied
    // snapshot.
    const NetworkPage::CardView v
        = NetworkPage::chooseCard(gpNet->netCardBak, card, WizardPara::text(gpWParaBak->cntNetCard));
    macText = v.mac;
    update();
    // Runs pending events, the repaint with the new MAC among them, before the boxes are filled.
    // Other slots may run here too; card and v are local values, so what follows still belongs to
    // the card picked at the start.
    QApplication::processEvents();
    // Without a triple the three boxes and the check box keep what they showed before.
    if (v.hasTriple) {
        ipAddress->setTextIP(v.triple[0]);
        ipMask->setTextIP(v.triple[1]);
        ipGateway->setTextIP(v.triple[2]);
        chkUseCard->setValue(v.useCard);
    }
    // For a wlan card the live address and gateway replace the stored ones just shown. The
    // comparison uses the applied link card from gpWPara, not the edited one, and the mask box
    // keeps its value.
    if (card.contains(QLatin1String("wlan")) && gpWPara) {
        const NetworkPage::WifiLive w = NetworkPage::wifiLive(card, WizardPara::text(gpWPara->cntNetCard),
                                                              NetworkPage::liveAddresses(), NetworkPage::routeOutput());
        if (w.show) {
            ipAddress->setTextIP(w.address);
            ipGateway->setTextIP(w.gateway);
        }
        update();
    }
}

void WizardParaWidget::SlotClickCmbCard() {}

// The entry numbers follow the order of CardView's triple: 0 address, 1 mask, 2 gateway.
// SlotCmbCard reads them in the same order, so the two must change together.
void WizardParaWidget::storeAddress(int entry, const QString& text)
{
    if (gpNet)
        NetworkPage::storeEdit(gpNet->netCardBak, cmbCard->currentText(), entry, text);
}

void WizardParaWidget::SlotIpTimelyModify(const QString& text)
{
    storeAddress(0, text);
}

void WizardParaWidget::SlotMaskTimelyModify(const QString& text)
{
    storeAddress(1, text);
}

void WizardParaWidget::SlotWayTimelyModify(const QString& text)
{
    storeAddress(2, text);
}

// A button emits pressed before its state changes, so the mark is in place when SlotCntName runs
// for the same click.
void WizardParaWidget::SlotCntClick()
{
    cntCardClicked = true;
}

void WizardParaWidget::SlotCntName(int state)
{
    // A state change without a press comes from code, such as setValue in SlotCmbCard. Storing it
    // would change the link card merely because another card was looked at.
    if (!cntCardClicked)
        return;
    cntCardClicked = false;
    if (gpWParaBak)
        WizardPara::setText(gpWParaBak->cntNetCard, NetworkPage::linkCardText(state, cmbCard->currentText()));
}

void WizardParaWidget::InitCntNetWidget()
{
    {
        // clear() and the first addItem change the current index and would run SlotCmbCard on a
        // half-filled list. The signals stay blocked in this scope, and the slot is called once by
        // hand below.
        const QSignalBlocker block(cmbCard);
        cmbCard->clear();
        if (gpNet) {
            for (auto it = gpNet->netCardBak.interfaces.cbegin(); it != gpNet->netCardBak.interfaces.cend(); ++it)
                cmbCard->addItem(it.key());
        }
        cmbCard->setCurrentIndex(cmbCard->count() > 0 ? 0 : -1);
    }
    // Also called with -1 when there are no cards, which clears the MAC.
    SlotCmbCard(cmbCard->currentIndex());
    editHostName->setText(gpNet ? gpNet->netCardBak.hostName : QString());
    if (gpWParaBak) {
        setComboValue(cmbVideoType, gpWParaBak->videoType);
        setComboValue(cmbVideoFps, gpWParaBak->videoFpsIndex);
    }
}

// Maintenance

void WizardParaWidget::ResetTotal()
{
    Maintenance::resetCount();
}

void WizardParaWidget::ChangePwd()
{
    if (!gpWParaBak)
        return;
    const int entry = Maintenance::changePassword(editNewPwd->text(), editConfirmPwd->text(), *gpWParaBak);
    WarnBox::warn(LanStr(entry));
    // Entry 279 alone empties the two boxes; after any other message the typed text stays in them.
    if (entry == 279) {
        editNewPwd->clear();
        editConfirmPwd->clear();
    }
}

void WizardParaWidget::SlotExportData()
{
    Maintenance::exportData(this);
}

void WizardParaWidget::SlotUpdateApp()
{
    Maintenance::updateApp(this);
}

void WizardParaWidget::SlotCalibration()
{
    Maintenance::calibrate(chooseCaliNumWidget, this);
}

void WizardParaWidget::ParaGroupUpdateList()
{
    // Keeps SlotParaGroupChange from running during the rebuild, so the name in editGroupName is
    // not overwritten.
    const QSignalBlocker block(cmbGroups);
    cmbGroups->clear();
    const QStringList groups = ParaGroups::list();
    for (int i = 0; i < groups.size(); ++i)
        cmbGroups->addItem(groups[i], i);
}

void WizardParaWidget::SlotParaGroupChange(int)
{
    editGroupName->setText(cmbGroups->currentText());
}

void WizardParaWidget::SlotParaGroupBackup()
{
    // The names come from the combo as it stands, and the list is read again only when the backup
    // reports success.
    QStringList existing;
    for (int i = 0; i < cmbGroups->count(); ++i)
        existing << cmbGroups->itemText(i);
    if (Maintenance::backupGroup(this, editGroupName->text(), existing))
        ParaGroupUpdateList();
}

void WizardParaWidget::SlotParaGroupRestore()
{
    Maintenance::restoreGroup(this, cmbGroups->currentText());
}

void WizardParaWidget::SlotParaGroupDelete()
{
    if (Maintenance::deleteGroup(this, cmbGroups->currentText()))
        cmbGroups->removeItem(cmbGroups->currentIndex());
}

void WizardParaWidget::UpdateRecord(QListWidgetItem* item)
{
    // The old model goes first, and the view falls back to an empty one when its model is
    // destroyed. Nulling the pointer keeps a later call from deleting it twice if this one returns
    // early.
    delete recordModel;
    recordModel = nullptr;
    if (!item)
        return;
    recordModel = RecordBrowser::model(listRecordDays->currentRow(), item->text(), MainWindowCalls::recordArchiveDir(),
                                       MainWindowCalls::recordDatabase(), this);
    if (!recordModel)
        return;
    tableRecord->setModel(recordModel);
    tableRecord->verticalHeader()->hide();
    // Set after setModel, because a view without a model has no columns to size.
    const std::array<int, 3> widths = RecordBrowser::columnWidths(Skin::isLarge());
    for (int c = 0; c < 3; ++c)
        tableRecord->setColumnWidth(c, widths[c]);
    // The operation text fills the rest of the row and wraps: a long line
    // is read whole, not cut off.
    tableRecord->horizontalHeader()->setStretchLastSection(true);
    tableRecord->setWordWrap(true);
    // Last, because the row heights follow from the column widths and the wrapping set above.
    tableRecord->resizeRowsToContents();
}
